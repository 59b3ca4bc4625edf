// Port and printer typing by name, with the driver's registry extensions, and the port claim of
// this generation (which claims nothing).
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/baselib.h"
#include "baselib/link.h"
#include "internal.h"
#include "platform/os/export-guard.h"
#include "platform/os/registry.h"
#include "portsupport/shared.h"

namespace baselib {
namespace {

using namespace platform::os;

// The name is held as it looks after trimming, without number or colon; an entry such as "LPT1"
// could never match.
struct PortName {
    const char* name;
    DWORD portClass;
};

// Searched in this order; the first match wins.
constexpr PortName kPortNames[] = {
    {"LPT", LEGACY_PORT_CLASS_PARALLEL},
    {"VQ1USB", LEGACY_PORT_CLASS_USB},
    {"USB", LEGACY_PORT_CLASS_USB},
    {"VeRER", LEGACY_PORT_CLASS_USB},
    {"VQ1USB", LEGACY_PORT_CLASS_USB},
    {"PRNUSB", LEGACY_PORT_CLASS_USB_TO_PARALLEL},
    {"LPTUSB", LEGACY_PORT_CLASS_USB_TO_PARALLEL},
    {"USBLPT", LEGACY_PORT_CLASS_USB_TO_PARALLEL},
    {"NC1USB", LEGACY_PORT_CLASS_USB},
};

// type and subtype end up in the high and low 16 bits of one DWORD, so each has to stay below
// 65536. The largest type here, 60001, fits.
struct PrinterModel {
    const char* name;
    DWORD type;
    DWORD subtype;
};

// The printers the driver supports: the maker's models, and other firms' models the driver
// serves, written as manufacturer|model|resolution.
constexpr PrinterModel kPrinterModels[] = {
    {"Veririd Arvel MFP 4200", 60001, 1}, {"Veririd Arvel MFP 4210", 60001, 2},
    {"Veririd Arvel MFP 5200", 60002, 1}, {"Veririd Emmert", 60003, 110},
    {"Veririd Fosset", 60003, 111},       {"Veririd Bressel", 60004, 100},
    {"Veririd Corlane 3100", 1100, 60},   {"Veririd Corlane 3300", 1100, 61},
    {"Veririd Dunmore 20", 310, 260},     {"Jorvath|LX 500|600", 3, 1},
    {"Jorvath|LX 700|1200", 3, 2},        {"Halvik|PageLine 8|600", 12, 5},
};

// The name of the port without its trailing colons and decimal digits.
std::string_view withoutTrailingNumber(std::string_view port) {
    while (!port.empty() &&
           (port.back() == ':' || std::isdigit(static_cast<unsigned char>(port.back()))))
        port.remove_suffix(1);
    return port;
}

// The sizes are compared first, which bounds strncasecmp to both views. That matters because a
// trimmed port name is not followed by a NUL at its end. It also rules out prefix matches, so
// "USBX" is not "USB".
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The subkeys of Software\Veririd\<driver of the printer>\<list>, with their values read; nothing
// when no printer is given or its driver is unknown. Keys are only read.
template <typename Entry, typename Read>
std::vector<Entry> driverExtensions(const char* printer, const char* list, Read read) {
    std::vector<Entry> entries;
    // An absent printer ends here, before any driver lookup, so such calls are answered from the
    // built-in tables alone.
    if (!printer || !*printer)
        return entries;
    auto key = portsupport::shared::softwareSettingsKey(detail::kCompany, printer, nullptr, list);
    if (!key)
        return entries;
    // read gets the subkey's name and its full key and returns nothing for a subkey to pass over.
    // The entries keep the order in which the registry lists the subkeys, and the callers take the
    // first match.
    for (const std::string& name : registry::subkeys(Hive::LocalMachine, *key))
        if (auto entry = read(name, *key + "\\" + name))
            entries.push_back(std::move(*entry));
    return entries;
}

// A value that is absent and one that does not read as a DWORD give the same empty result, so
// callers treat both as not set.
std::optional<DWORD> dwordValue(const std::string& key, const char* name) {
    auto value = registry::getValue(Hive::LocalMachine, key, name);
    return value ? value->asDword() : std::nullopt;
}

} // namespace

BOOL deviceTypeCheck(const char* printer, const char* port, DWORD* portClass) {
    if (!portClass) {
        setLastError(kErrorInvalidParameter);
        return FALSE;
    }
    *portClass = LEGACY_PORT_CLASS_UNKNOWN;
    // No port is an answer, not an error: the class stays 0, the last error is cleared and the
    // result is TRUE.
    if (!port) {
        setLastError(0);
        return TRUE;
    }
    const std::string_view full(port);
    const std::string_view name = withoutTrailingNumber(full);
    // A name of digits and colons only has nothing left to look up. Returning here also keeps the
    // registry from being read for it.
    if (name.empty()) {
        setLastError(0);
        return TRUE;
    }
    // The built-in names come first, so a driver's AddPort subkey cannot change the class of "USB"
    // or "LPT"; it can only add names.
    for (const PortName& entry : kPortNames)
        if (sameName(name, entry.name)) {
            *portClass = entry.portClass;
            setLastError(0);
            return TRUE;
        }
    struct Added {
        std::string name;
        DWORD portClass;
    };
    const auto added = driverExtensions<Added>(
        printer, "AddPort", [](const std::string& subkey, const std::string& key) {
            // A subkey without a readable Type1 is dropped here, so the search goes on as if it
            // did not exist.
            auto type = dwordValue(key, "Type1");
            return type ? std::optional<Added>(Added{subkey, *type}) : std::nullopt;
        });
    for (const Added& entry : added)
        if (sameName(name, entry.name)) {
            *portClass = entry.portClass;
            setLastError(0);
            return TRUE;
        }
    if (std::count(full.begin(), full.end(), '.') == 3)
        *portClass = LEGACY_PORT_CLASS_NETWORK;
    setLastError(0);
    return TRUE;
}

DWORD regOpenPort(const char* /*port*/, DWORD /*flag*/) {
    return 0;
}

DWORD unregOpenPort(const char* /*port*/, DWORD /*flag*/) {
    return 0;
}

} // namespace baselib

using platform::os::guarded;
using platform::os::kNoMemoryError;

SUITE_API BOOL DeviceTypeCheck(const char* printer, const char* port, DWORD* portClass) {
    return guarded<BOOL>(kNoMemoryError, FALSE,
                         [&] { return baselib::deviceTypeCheck(printer, port, portClass); });
}

SUITE_API BOOL PrinterTypeCheck(const char* printer, const char* model, DWORD* type) {
    return guarded<BOOL>(kNoMemoryError, FALSE, [&]() -> BOOL {
        using namespace platform::os;
        if (!type) {
            setLastError(kErrorInvalidParameter);
            return FALSE;
        }
        *type = 0;
        // With type already set to 0, a null model counts as a model that matches nothing, and the
        // call still succeeds.
        if (!model) {
            setLastError(0);
            return TRUE;
        }
        // For type 3 and subtype 2 this gives 0x00030002. The mask matters for registry values: a
        // Type2 of 0x10003 is cut to 3 and so cannot spill into the type half.
        auto result = [](DWORD t, DWORD sub) { return (t << 16) | (sub & 0xFFFFu); };
        // The whole string has to match, case aside. Unlike a port name, a model is not trimmed,
        // since its trailing digits tell models apart: "Veririd Arvel MFP 4200" and "4210" have
        // different subtypes.
        for (const auto& row : baselib::kPrinterModels)
            if (baselib::sameName(model, row.name)) {
                *type = result(row.type, row.subtype);
                setLastError(0);
                return TRUE;
            }
        struct Added {
            std::string name;
            DWORD type, subtype;
        };
        const auto added = baselib::driverExtensions<Added>(
            printer, "AddPrinter", [](const std::string& subkey, const std::string& key) {
                auto t = baselib::dwordValue(key, "Type1");
                auto sub = baselib::dwordValue(key, "Type2");
                // Both values are required. A subkey with Type1 alone is dropped rather than given
                // a subtype of 0.
                return t && sub ? std::optional<Added>(Added{subkey, *t, *sub}) : std::nullopt;
            });
        for (const Added& row : added)
            if (baselib::sameName(model, row.name)) {
                *type = result(row.type, row.subtype);
                // Leaving the loop is enough, because a match and a miss share the same ending:
                // last error 0 and TRUE.
                break;
            }
        setLastError(0);
        return TRUE;
    });
}

SUITE_API DWORD RegOpenPort(const char* port, DWORD flag) {
    return baselib::regOpenPort(port, flag);
}

SUITE_API DWORD UnregOpenPort(const char* port, DWORD flag) {
    return baselib::unregOpenPort(port, flag);
}
