// The device ID reader: the cases of discovery (keys as written) and network discovery (keys
// without case or blanks), side by side where the two differ.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/devnode/device-id.h"

namespace {

using platform::devnode::DeviceIdFields;
using platform::devnode::DeviceIdKeys;
using platform::devnode::parseDeviceId;

// Manufacturer, model, description, serial; nullptr where no item names the field.
struct Want {
    const char* fields[4];
};

std::string shown(const std::optional<std::string>& field) {
    return field ? "\"" + *field + "\"" : "none";
}

void expectFields(const DeviceIdFields& got, const Want& want, const std::string& what) {
    const std::optional<std::string>* fields[] = {&got.manufacturer, &got.model, &got.description,
                                                  &got.serial};
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::string> expected =
            want.fields[i] ? std::optional<std::string>(want.fields[i]) : std::nullopt;
        EXPECT_EQ(shown(*fields[i]), shown(expected)) << what << ", field " << i;
    }
}

TEST(DeviceId, FieldsByKeyMatching) {
    struct Case {
        const char* id;
        Want exact;
        std::optional<Want> lenient; // when it differs from exact
    } cases[] = {
        {"MFG:Veririd;CMD:PJL;MDL:Arvel 4200;CLS:PRINTER;DES:Veririd Arvel;",
         {"Veririd", "Arvel 4200", "Veririd Arvel", nullptr}},
        {"MFG:X;MDL:Y;DES:Z;", {"X", "Y", "Z", nullptr}},
        // The first item of a kind wins, whichever of its key names it uses.
        {"MANUFACTURER:Veririd;MODEL:A;MDL:B;CLS:PRINTER;", {"Veririd", "A", nullptr, nullptr}},
        {"MANUFACTURE:M;DESCRIPTION:D;DES:E", {"M", nullptr, "D", nullptr}},
        {"SN:A1;SERN:B2;", {nullptr, nullptr, nullptr, "A1"}},
        {"SERIALNUMBER:B2", {nullptr, nullptr, nullptr, "B2"}},
        // An empty first value still wins (discovery then reports no model).
        {"MDL:;MDL:B;", {nullptr, "", nullptr, nullptr}},
        // The key ends at the first ':'; values are kept as written; no ';' after the last item.
        {"DES:Toner: low;MDL: Arvel 4200 ", {nullptr, " Arvel 4200 ", "Toner: low", nullptr}},
        // Items without ':', an empty key and a bare key name are no field.
        {"no items here;;:;MDL", {nullptr, nullptr, nullptr, nullptr}},
        {"", {nullptr, nullptr, nullptr, nullptr}},
        // Keys in other capitals or with blanks around them count only when lenient.
        {"MFG:X;mdl:lower;DES:Z;", {"X", nullptr, "Z", nullptr}, Want{"X", "lower", "Z", nullptr}},
        {" manufacturer :X;model:A;MDL:B;Description:D",
         {nullptr, "B", nullptr, nullptr},
         Want{"X", "A", "D", nullptr}},
        {"\tMfg\t:T;sn:1", {nullptr, nullptr, nullptr, nullptr}, Want{"T", nullptr, nullptr, "1"}},
    };
    for (const Case& c : cases) {
        expectFields(parseDeviceId(c.id, DeviceIdKeys::Exact), c.exact,
                     std::string("exact: ") + c.id);
        expectFields(parseDeviceId(c.id, DeviceIdKeys::Lenient), c.lenient.value_or(c.exact),
                     std::string("lenient: ") + c.id);
    }
}

// Discovery takes each value into a 260-byte field: 259 bytes and its NUL.
TEST(DeviceId, ValuesAreCutToTheLimit) {
    const std::string longModel(300, 'm');
    const DeviceIdFields f =
        parseDeviceId("MDL:" + longModel + ";MFG:X;", DeviceIdKeys::Exact, 259);
    EXPECT_EQ(f.model, longModel.substr(0, 259));
    EXPECT_EQ(f.manufacturer, "X");
    EXPECT_EQ(parseDeviceId("MDL:" + longModel, DeviceIdKeys::Exact).model, longModel);
}

} // namespace
