// PIN list conversions. The Arvel, Bressel and Dalvey families write a function's state as
// "Enable" or "Disable" in 6, 7 and 5 columns; the Corrin and Garnock families as "ON", "OFF"
// and, for colour columns, "MONO", in 11 and 13 columns, optionally under a value legend in
// place of the header. A row's values are mapped by position: dropped where the target lacks a
// column, filled where it adds one, and their state words changed.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "catalogue.h"
#include "conversions.h"
#include "csv-text.h"

namespace tabrix {
namespace {

// A cell of the device's PIN list that marks a reserved identifier; it is no value.
constexpr std::string_view kOrderId = "ORDER_ID";

enum class Words {
    EnableDisable,     // ON to Enable; OFF and MONO to Disable
    UpperOnOff,        // upper case, then ENABLE to ON and DISABLE to OFF
    UpperOnOffButFirst // the same, but value 1 is not turned to upper case
};

std::string toEnableDisable(std::string_view value) {
    if (value == "ON") {
        return "Enable";
    }
    if (value == "OFF" || value == "MONO") {
        return "Disable";
    }
    return std::string(value);
}

std::string toOnOff(std::string_view value) {
    if (value == "ENABLE" || value == "Enable") {
        return "ON";
    }
    if (value == "DISABLE" || value == "Disable") {
        return "OFF";
    }
    return std::string(value);
}

// The values of a row after its first field: up to the first empty one, "ORDER_ID" cells left
// out.
std::vector<std::string> readValues(Fields& fields) {
    std::vector<std::string> values;
    while (fields.more()) {
        std::string value = fields.next();
        if (value == kOrderId) {
            continue;
        }
        if (value.empty()) {
            break;
        }
        values.push_back(std::move(value));
    }
    return values;
}

// Which values of a row are taken, by value number (from 1 after the first field).
struct Keep {
    std::size_t upTo;                   // only values 1 to upTo (0: every value)
    std::array<std::size_t, 2> dropped; // value numbers left out (0: none)
};

constexpr Keep kEvery = {0, {}};
constexpr Keep upTo(std::size_t n, std::size_t dropped = 0) {
    return {n, {dropped, 0}};
}
constexpr Keep allBut(std::size_t a, std::size_t b = 0) {
    return {0, {a, b}};
}

// A Color Printing value put after value 1 when the row has at least `needs` values.
struct ColorFill {
    std::string_view value; // "": none
    std::size_t needs;
};

// How the rows of one input layout become rows of the output layout.
struct PinPlan {
    PinFamily family;
    Layout input;
    Layout output;
    Keep keep;
    Words words;
    ColorFill color;
    std::string_view usb; // the Scan To USB Memory value appended ("": none)
};

using enum Layout;
using enum PinFamily;
using enum Words;
constexpr PinPlan kPlans[] = {
    // Arvel: 6 columns; the Color Printing a 5-column row lacks goes before its value 2.
    {Arvel, PinList11, PinList6, upTo(5), EnableDisable, {}, ""},
    {Arvel, PinList5, PinList6, kEvery, EnableDisable, {"Disable", 2}, ""},
    {Arvel, PinDeviceList4, PinList6, kEvery, EnableDisable, {"Disable", 2}, ""},
    {Arvel, PinList7, PinList6, upTo(5), EnableDisable, {}, ""},
    {Arvel, PinDeviceList6, PinList6, allBut(5), EnableDisable, {}, ""},
    // Bressel: 7 columns.
    {Bressel, PinList11, PinList7, upTo(6), EnableDisable, {}, ""},
    {Bressel, PinList5, PinList7, kEvery, EnableDisable, {"Disable", 2}, "Disable"},
    {Bressel, PinDeviceList4, PinList7, kEvery, EnableDisable, {"Disable", 2}, "Disable"},
    {Bressel, PinList6, PinList7, kEvery, EnableDisable, {}, "Disable"},
    {Bressel, PinDeviceList5, PinList7, kEvery, EnableDisable, {}, "Disable"},
    // Dalvey: 5 columns.
    {Dalvey, PinList11, PinList5, upTo(5, 2), EnableDisable, {}, ""},
    {Dalvey, PinList7, PinList5, upTo(5, 2), EnableDisable, {}, ""},
    {Dalvey, PinDeviceList6, PinList5, allBut(2, 5), EnableDisable, {}, ""},
    {Dalvey, PinList6, PinList5, allBut(2), EnableDisable, {}, ""},
    {Dalvey, PinDeviceList5, PinList5, allBut(2), EnableDisable, {}, ""},
    // Corrin: the first step to 7 columns, before the step from 7 to 11.
    {Corrin, PinList5, PinList7, kEvery, UpperOnOffButFirst, {"OFF", 1}, "OFF"},
    {Corrin, PinList6, PinList7, kEvery, UpperOnOff, {}, "OFF"},
};

// The first Corrin step reads fields of up to 15 characters, every other one up to 255.
std::size_t fieldLimit(const PinPlan& plan) {
    return plan.family == Corrin ? kShortFieldLimit : kFieldLimit;
}

std::string mapValue(const PinPlan& plan, std::string_view value, std::size_t number) {
    switch (plan.words) {
    case EnableDisable:
        return toEnableDisable(value);
    case UpperOnOffButFirst:
        if (number == 1) {
            return toOnOff(value);
        }
        [[fallthrough]];
    case UpperOnOff:
        break;
    }
    return toOnOff(upperCase(value));
}

bool kept(const Keep& keep, std::size_t number) {
    return (keep.upTo == 0 || number <= keep.upTo) &&
           std::find(keep.dropped.begin(), keep.dropped.end(), number) == keep.dropped.end();
}

std::string convertRows(const PinPlan& plan, std::string_view text) {
    std::string out(header(plan.output));
    out += kCrLf;
    forEachRow(text, [&](std::string_view line) {
        Fields fields(line, fieldLimit(plan));
        std::vector<std::string> row{fields.next()};
        const std::vector<std::string> values = readValues(fields);
        const bool colorFill = !plan.color.value.empty() && values.size() >= plan.color.needs;
        for (std::size_t number = 1; number <= values.size(); ++number) {
            if (kept(plan.keep, number)) {
                row.push_back(mapValue(plan, values[number - 1], number));
            }
            if (number == 1 && colorFill) {
                row.emplace_back(plan.color.value);
            }
        }
        if (!plan.usb.empty()) {
            row.emplace_back(plan.usb);
        }
        appendFields(out, row);
        out += kCrLf;
    });
    return out;
}

const PinPlan& corrinPlan(Layout input) {
    return *std::find_if(std::begin(kPlans), std::end(kPlans), [&](const PinPlan& plan) {
        return plan.family == Corrin && plan.input == input;
    });
}

// The output header of a list that begins with the list header, or (the legend form) holds the
// legend in line 1: the wider list header, or line 1 up to its legend followed by the wider
// legend, then CR LF. Nothing for another line 1.
std::optional<std::string> widerHeader(std::string_view line1, Layout list, Layout widerList,
                                       Layout legend, Layout widerLegend) {
    std::string head;
    if (beginsWith(line1, list)) {
        head = header(widerList);
    } else if (holds(line1, legend)) {
        head = std::string(line1.substr(0, line1.find(header(legend)))) +
               std::string(header(widerLegend));
    } else {
        return std::nullopt;
    }
    return head + std::string(kCrLf);
}

} // namespace

Converted convertPinForFamily(PinFamily family, std::string_view text) {
    const std::string line1 = firstLine(text);
    for (const PinPlan& plan : kPlans) {
        if (plan.family == family && isExactly(line1, plan.input)) {
            return convertRows(plan, text);
        }
    }
    return std::nullopt;
}

Converted convertPin5To7(std::string_view text) {
    if (!beginsWith(firstLine(text), PinList5)) {
        return std::nullopt;
    }
    return convertRows(corrinPlan(PinList5), text);
}

Converted convertPin6To7(std::string_view text) {
    if (!beginsWith(firstLine(text), PinList6)) {
        return std::nullopt;
    }
    return convertRows(corrinPlan(PinList6), text);
}

Converted convertPin7To11(std::string_view text) {
    const std::string line1 = firstLine(text);
    if (beginsWith(line1, PinList11) || holds(line1, PinLegend10)) {
        return std::string(text);
    }
    const std::optional<std::string> head =
        widerHeader(line1, PinList7, PinList11, PinLegend6, PinLegend10);
    if (!head) {
        return std::nullopt;
    }
    std::string out = *head;
    // Rows are converted while their PIN number is decimal; from the first that is not, every
    // line is copied as it is.
    bool copying = false;
    forEachRow(text, [&](std::string_view line) {
        if (!copying) {
            Fields fields(line, kFieldLimit);
            std::vector<std::string> row{fields.next()};
            copying = !isDecimal(row[0]);
            if (!copying) {
                const std::vector<std::string> values = readValues(fields);
                for (const std::string& value : values) {
                    row.push_back(toOnOff(value));
                }
                const std::string print = values.size() >= 1 ? toOnOff(values[0]) : "";
                const std::string color = values.size() >= 2 ? toOnOff(values[1]) : "";
                // PC Print, PC Print(Color), Scan To Print, Scan To Print(Color): as printing
                // and colour printing, though scanning to print has no mono colour mode.
                row.insert(row.end(), {print, color, print, color == "MONO" ? "OFF" : color});
                appendFields(out, row);
                out += kCrLf;
                return;
            }
        }
        out += line;
        out += kCrLf;
    });
    return out;
}

Converted convertPin12To13(std::string_view text) {
    const std::string line1 = firstLine(text);
    if (beginsWith(line1, PinList13) || !beginsWith(line1, PinList12)) {
        return std::nullopt;
    }
    std::string out(header(PinList13));
    out += kCrLf;
    forEachRowOrFormFeed(text, out, [&](std::string_view line) {
        Fields fields(line, kLongFieldLimit);
        std::vector<std::string> row{fields.next()};
        if (row[0].empty()) {
            return;
        }
        // PIN Number, Print(Copy), Color Printing, Scan To Email, Scan To Network PC, then the
        // Fax Setting this layout lacks, then the rest as it is.
        for (std::string& value : readFields(fields, 4)) {
            row.push_back(std::move(value));
        }
        row.emplace_back("OFF");
        appendFields(out, row);
        std::string_view rest = fields.rest();
        if (rest.ends_with(',')) {
            rest.remove_suffix(1);
        }
        if (!rest.empty()) {
            out += ',';
            out += rest;
        }
        out += kCrLf;
    });
    return out;
}

Converted convertPin11To13(std::string_view text) {
    const std::string line1 = firstLine(text);
    if (beginsWith(line1, PinList13) || holds(line1, PinLegend12)) {
        return std::nullopt;
    }
    const std::optional<std::string> head =
        widerHeader(line1, PinList11, PinList13, PinLegend10, PinLegend12);
    if (!head) {
        return std::nullopt;
    }
    std::string out = *head;
    forEachRowOrFormFeed(text, out, [&](std::string_view line) {
        // USB Memory To Print, USB Memory To Print(Color).
        appendExtendedLine(out, line, "OFF,OFF");
    });
    return out;
}

} // namespace tabrix
