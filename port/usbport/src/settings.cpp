// The USB settings of a printer: DWORD values under
// HKLM "Software\Veririd\<driver>\VQUSBACC\1.0\Settings", <driver> being the printer's driver
// name or "Common" without a printer.
#include <cstdio>

#include "platform/os/registry.h"
#include "usb-handle.h"

namespace usbport {
namespace {

using platform::os::Hive;
namespace registry = platform::os::registry;

constexpr const char* kPrinterKey = "System\\CurrentControlSet\\Control\\Print\\Printers\\";

// keyExists matters only for the class block size: a present key that lacks TransferBlockSize
// gives 4096 even on Windows XP, while a missing key gives 131072 there.
Settings defaults(int kind, bool windowsXp, bool keyExists) {
    Settings s;
    s.pipeDirection = 0;
    s.readRetryTimeout = 5000;
    s.deviceIdReadTimeout = 1000;
    s.statusCheckTimeout = 1000;
    s.descriptorReadTimeout = 1000;
    s.busyCheck = 1;
    if (kind == kKindMaker) {
        s.transferBlockSize = 524288;
        s.writeRetryTimeout = 180000;
        s.readIntervalTimeout = 200;
    } else {
        // Only a missing key gives the larger block on Windows XP.
        s.transferBlockSize = (windowsXp && !keyExists) ? 131072 : 4096;
        s.writeRetryTimeout = 1000;
        s.readIntervalTimeout = 1000;
    }
    return s;
}

} // namespace

std::string settingsKey(const char* printer) {
    std::string driver = "Common";
    if (printer && *printer) {
        auto value = registry::getValue(Hive::LocalMachine, std::string(kPrinterKey) + printer,
                                        "Printer Driver");
        auto name = value ? value->asString() : std::nullopt;
        // A named printer without a driver name yields an empty key and does not fall back to
        // Common; readSettings treats that like a missing key.
        if (!name || name->empty())
            return {};
        driver = *name;
    }
    return "Software\\Veririd\\" + driver + "\\VQUSBACC\\1.0\\Settings";
}

Settings readSettings(const char* printer, int kind, bool windowsXp) {
    std::string key = settingsKey(printer);
    if (key.empty() || !registry::keyExists(Hive::LocalMachine, key))
        return defaults(kind, windowsXp, false);
    // Starts from the defaults for an existing key, so each value found below replaces one field
    // and the rest keep their defaults.
    Settings s = defaults(kind, windowsXp, true);
    // The entries point into s, so the loop writes straight into the result.
    struct Entry {
        const char* name;
        DWORD* value;
    } entries[] = {
        {"PipeDirection", &s.pipeDirection},
        {"TransferBlockSize", &s.transferBlockSize},
        {"WriteRetryTimeout", &s.writeRetryTimeout},
        {"ReadRetryTimeout", &s.readRetryTimeout},
        {"ReadIntervalTimeout", &s.readIntervalTimeout},
        {"DeviceIDReadTimeout", &s.deviceIdReadTimeout},
        {"StatusCheckTimeout", &s.statusCheckTimeout},
        {"DescriptorReadTimeout", &s.descriptorReadTimeout},
        {"BusyCheck", &s.busyCheck},
    };
    for (const Entry& e : entries) {
        auto value = registry::getValue(Hive::LocalMachine, key, e.name);
        // A value that is absent or not a DWORD leaves the default in place. A stored number is
        // taken without a range check; only the block size is tested afterwards, where 0 for a
        // class device becomes 4096.
        if (auto dword = value ? value->asDword() : std::nullopt)
            *e.value = *dword;
    }
    // A block size of 0 would never move a byte.
    if (s.transferBlockSize == 0)
        s.transferBlockSize = defaults(kind, windowsXp, true).transferBlockSize;
    return s;
}

} // namespace usbport
