// The exports: which conversion each target family makes of which text, and the caller-buffer
// contract they share.
#include <climits>
#include <cstring>
#include <span>

#include "catalogue.h"
#include "conversions.h"
#include "csv-text.h"
#include "platform/os/export-guard.h"
#include "tabrix/tabrix.h"

namespace tabrix {
namespace {

// One row of an export's dispatch: the first row whose test line 1 passes converts the text.
struct Route {
    bool (*matches)(std::string_view line1);
    Converted (*convert)(std::string_view text);
    // With no output buffer the export answers the length needed (else 0).
    bool answersLengthWithoutBuffer;
};

struct Result {
    Converted text;
    bool answersLengthWithoutBuffer = false;
};

Result route(std::span<const Route> routes, std::string_view text) {
    const std::string line1 = firstLine(text);
    for (const Route& row : routes) {
        if (row.matches(line1)) {
            return {row.convert(text), row.answersLengthWithoutBuffer};
        }
    }
    return {};
}

bool always(std::string_view) {
    return true;
}

bool isAddressBook(std::string_view line1) {
    return beginsWith(line1, kAddressBook);
}

Converted unchanged(std::string_view text) {
    return std::string(text);
}

// ---- Arvel, Bressel, Dalvey: line 1 compared exactly --------------------------------------------

bool isProfile25(std::string_view line1) {
    return isExactly(line1, Layout::ProfileUser25) || isExactly(line1, Layout::ProfileDevice25);
}

bool isProfile21(std::string_view line1) {
    return isExactly(line1, Layout::ProfileUser21) || isExactly(line1, Layout::ProfileDevice21);
}

// The PIN rows of these tables: the family's plan for the layout of line 1, if it has one.
constexpr Route kArvel[] = {
    {isProfile25, convertProfile25To21, false},
    {always, [](std::string_view t) { return convertPinForFamily(PinFamily::Arvel, t); }, false},
};

constexpr Route kBressel[] = {
    {isProfile25, convertProfile25To21, false},
    {always, [](std::string_view t) { return convertPinForFamily(PinFamily::Bressel, t); }, false},
};

constexpr Route kDalvey[] = {
    {isProfile21, convertProfile21To25, false},
    {always, [](std::string_view t) { return convertPinForFamily(PinFamily::Dalvey, t); }, false},
};

// ---- Corrin and Garnock: the beginning of line 1 ------------------------------------------------

Converted then7To11(Converted first) {
    return first ? convertPin7To11(*first) : std::nullopt;
}

constexpr Route kCorrin[] = {
    {isAddressBook, convertAddressBook, true},
    // 7 columns (so also 11 and 13) or the legend form.
    {[](std::string_view l) {
         return beginsWith(l, Layout::PinList7) || holds(l, Layout::PinLegend6);
     },
     convertPin7To11, true},
    {[](std::string_view l) { return beginsWith(l, Layout::PinList6); },
     [](std::string_view t) { return then7To11(convertPin6To7(t)); }, true},
    {[](std::string_view l) { return beginsWith(l, Layout::PinList5); },
     [](std::string_view t) { return then7To11(convertPin5To7(t)); }, true},
    // 35 columns (so also 36 and 46).
    {[](std::string_view l) { return beginsWith(l, kProfile35); }, convertProfile35To36, true},
};

// Garnock takes what Corrin does not give it ready through the Corrin conversion first: to 11
// PIN columns (or the 10-item legend) and then to 13, or to 36 profile columns and then to 46.
Converted throughCorrin(std::string_view text) {
    const Converted corrin = route(kCorrin, text).text;
    if (!corrin) {
        return std::nullopt;
    }
    const std::string line1 = firstLine(*corrin);
    if (beginsWith(line1, Layout::PinList11) || holds(line1, Layout::PinLegend10)) {
        return convertPin11To13(*corrin);
    }
    if (beginsWith(line1, kProfile36)) {
        return convertProfile36To46(*corrin);
    }
    return std::nullopt;
}

constexpr Route kGarnock[] = {
    {isAddressBook, convertAddressBook, true},
    // Already in a Garnock layout.
    {[](std::string_view l) {
         return beginsWith(l, Layout::PinList13) || holds(l, Layout::PinLegend12) ||
                beginsWith(l, kProfile46) || beginsWith(l, kProfilePinyin);
     },
     unchanged, false},
    {[](std::string_view l) { return beginsWith(l, Layout::PinList12); }, convertPin12To13, false},
    {always, throughCorrin, false},
};

constexpr Route kEmailFaxCommon[] = {
    {isAddressBook, convertAddressBook, true},
};

// The caller-buffer contract of every export (see tabrix.h).
int deliver(std::span<const Route> routes, const char* text, int length, char* out,
            UINT* outSize) noexcept {
    // An unreadable row, or no memory for the result, fails the call.
    return platform::os::guarded<int>(platform::os::kResultOnly, 0, [&]() -> int {
        if (!text || length <= 0 || !outSize) {
            return 0;
        }
        std::string_view input(text, static_cast<std::size_t>(length));
        if (input.back() == '\0') {
            input.remove_suffix(1);
        }
        if (input.find('\0') != std::string_view::npos) {
            return 0;
        }
        const Result result = route(routes, input);
        if (!result.text || result.text->empty() || result.text->size() > INT_MAX) {
            return 0;
        }
        const std::string& converted = *result.text;
        if (out && *outSize >= converted.size()) {
            std::memset(out, 0, *outSize);
            std::memcpy(out, converted.data(), converted.size());
            return static_cast<int>(converted.size());
        }
        *outSize = static_cast<UINT>(converted.size());
        return !out && result.answersLengthWithoutBuffer ? static_cast<int>(converted.size()) : 0;
    });
}

} // namespace
} // namespace tabrix

using tabrix::deliver;

SUITE_API int ConvertToArvel(const char* text, int length, char* out, UINT* outSize) {
    return deliver(tabrix::kArvel, text, length, out, outSize);
}

SUITE_API int ConvertToBressel(const char* text, int length, char* out, UINT* outSize) {
    return deliver(tabrix::kBressel, text, length, out, outSize);
}

SUITE_API int ConvertToDalvey(const char* text, int length, char* out, UINT* outSize) {
    return deliver(tabrix::kDalvey, text, length, out, outSize);
}

SUITE_API int ConvertToEmmert(const char* text, int length, char* out, UINT* outSize) {
    return ConvertToDalvey(text, length, out, outSize);
}

SUITE_API int ConvertToFosset(const char* text, int length, char* out, UINT* outSize) {
    return ConvertToDalvey(text, length, out, outSize);
}

SUITE_API int ConvertToCorrin(const char* text, int length, char* out, UINT* outSize) {
    return deliver(tabrix::kCorrin, text, length, out, outSize);
}

SUITE_API int ConvertToGarnock(const char* text, int length, char* out, UINT* outSize) {
    return deliver(tabrix::kGarnock, text, length, out, outSize);
}

SUITE_API int ConvertEmailFaxCommon(const char* text, int length, char* out, UINT* outSize) {
    return deliver(tabrix::kEmailFaxCommon, text, length, out, outSize);
}
