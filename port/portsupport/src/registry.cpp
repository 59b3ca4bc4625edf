// Printer and software settings in the machine's registry store, and the printer's driver name
// from the spooler: the registry code portsupport and the legacy driver-support library share.
#include <cstring>

#include "internal.h"
#include "platform/os/registry.h"
#include "platform/spooler/spooler.h"
#include "portsupport/common.h"
#include "portsupport/global-memory.h"
#include "portsupport/shared.h"

namespace {

using namespace platform::os;

// Registry value types as callers pass them.
constexpr DWORD kRegSz = 1, kRegExpandSz = 2, kRegDword = 4, kRegMultiSz = 7;

// The trailing backslash lets printerSettingsKey append the printer name directly.
constexpr const char* kPrintersKey = "System\\CurrentControlSet\\Control\\Print\\Printers\\";

// A name that goes into a key path as one component.
bool isKeyComponent(std::string_view name) {
    // A backslash separates the levels of a key path, so a name holding one would lead to a
    // different key than the caller's single component. An empty name would leave a level without
    // a name.
    return !name.empty() && name.find('\\') == std::string_view::npos;
}

std::string printerSettingsKey(const char* printer) {
    return std::string(kPrintersKey) + printer + "\\PrinterDriverData";
}

// Converts the caller's bytes to the form the store keeps. Terminating NULs of texts are dropped
// here and put back by callerBytes on reading, so the two functions must change together. Null
// data counts as no bytes, whatever size says.
RegistryValue toRegistryValue(DWORD type, const void* data, DWORD size) {
    const char* bytes = static_cast<const char*>(data);
    std::string_view raw(bytes ? bytes : "", bytes ? size : 0);
    switch (type) {
    case kRegSz:
    case kRegExpandSz:
        // The text ends at its first NUL; without one, find gives npos and substr keeps all size
        // bytes. Both text types go through this one call, so the difference between them is not
        // kept.
        return RegistryValue::string(raw.substr(0, raw.find('\0')));
    case kRegDword: {
        uint32_t v = 0;
        // Bytes beyond the fourth are ignored. Fewer than four would leave the rest of v zero, but
        // writeRegistryValue refuses such a size before it gets here.
        std::memcpy(&v, raw.data(), std::min<std::size_t>(raw.size(), 4));
        return RegistryValue::dword(v);
    }
    case kRegMultiSz: {
        RegistryValue value;
        value.type = ValueType::MultiString;
        std::string_view text = raw;
        // Only NULs at the end go; those between the strings stay as separators. The five bytes
        // "a\0b\0\0" are stored as the three bytes "a\0b", and callerBytes returns five again.
        while (!text.empty() && text.back() == '\0')
            text.remove_suffix(1);
        value.bytes = std::string(text);
        return value;
    }
    default: {
        // Any other type keeps its number and its bytes as given.
        RegistryValue value = RegistryValue::binary(raw);
        value.type = static_cast<ValueType>(type);
        return value;
    }
    }
}

// The value's bytes as the caller's buffer receives them: texts end with their NUL, multi-texts
// with a second one.
std::string callerBytes(const RegistryValue& value) {
    switch (value.type) {
    case ValueType::String:
        return value.bytes + std::string(1, '\0');
    case ValueType::MultiString:
        return value.bytes + std::string(2, '\0');
    default:
        return value.bytes;
    }
}

// Reads a value into data (size in and out). A buffer too small gets nothing and the size needed
// (kErrorMoreData); a null buffer asks for the size only.
BOOL readRegistryValue(const std::string& key, const char* valueName, void* data, DWORD* size) {
    // The size pointer is required even for a size query, because the answer is written through
    // it.
    if (!size) {
        setLastError(kErrorInvalidParameter);
        return FALSE;
    }
    // A missing key and a missing value give the caller the same error, kErrorFileNotFound.
    if (!registry::keyExists(Hive::LocalMachine, key)) {
        setLastError(kErrorFileNotFound);
        return FALSE;
    }
    auto value = registry::getValue(Hive::LocalMachine, key, valueName ? valueName : "");
    if (!value) {
        setLastError(kErrorFileNotFound);
        return FALSE;
    }
    const std::string bytes = callerBytes(*value);
    // The caller's capacity has to be saved before *size is overwritten with the size needed. For
    // the text "abc" that is 4, counting the NUL: with room for 3 the call fails, *size becomes 4
    // and data stays untouched.
    const DWORD room = *size;
    *size = static_cast<DWORD>(bytes.size());
    if (!data) {
        setLastError(0);
        return TRUE;
    }
    if (bytes.size() > room) {
        setLastError(kErrorMoreData);
        return FALSE;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    setLastError(0);
    return TRUE;
}

BOOL writeRegistryValue(const std::string& key, const char* valueName, DWORD type, const void* data,
                        DWORD size) {
    // Null data is accepted only with size 0, which writes an empty value for the text types.
    if (!data && size != 0) {
        setLastError(kErrorInvalidParameter);
        return FALSE;
    }
    if (type == kRegDword && size < 4) {
        setLastError(kErrorInvalidParameter);
        return FALSE;
    }
    if (!registry::setValue(Hive::LocalMachine, key, valueName ? valueName : "",
                            toRegistryValue(type, data, size))) {
        // An error that is already recorded is kept; kErrorAccessDenied is reported only when
        // there is none.
        if (lastError() == 0)
            setLastError(kErrorAccessDenied);
        return FALSE;
    }
    setLastError(0);
    return TRUE;
}

} // namespace

namespace portsupport::shared {

// Builds the key below Software from company, driver and up to two further levels. With company
// "Co" and no printer, key1 "A" alone gives Software\Co\Common\A\0.0, key1 "A" with key2 "B" gives
// Software\Co\Common\A\B, and key2 "B" alone gives Software\Co\Common\B. On failure the last error
// is set and nothing is returned.
std::optional<std::string> softwareSettingsKey(std::string_view company, const char* printer,
                                               const char* key1, const char* key2) {
    std::string driver = "Common";
    if (printer) {
        char* name = nullptr;
        // GetOriginalDriverName returns its error code instead of recording it, so it is recorded
        // here for the callers, which report just FALSE.
        const DWORD error = GetOriginalDriverName(printer, &name);
        if (error != 0) {
            setLastError(error);
            return std::nullopt;
        }
        driver = name;
        // The name is a global memory block that now belongs to this function; it is released once
        // driver holds a copy.
        portsupport::gmem::globalFree(name);
    }
    std::string key = "Software\\" + std::string(company) + "\\" + driver;
    // Each component is checked by itself, because in the joined key a backslash inside a name
    // looks like a separator. The result is collected in ok and judged once at the end.
    bool ok = isKeyComponent(company) && isKeyComponent(driver);
    if (key1) {
        const std::string second = key2 ? key2 : "0.0";
        ok = ok && isKeyComponent(key1) && isKeyComponent(second);
        key += std::string("\\") + key1 + "\\" + second;
    } else if (key2) {
        ok = ok && isKeyComponent(key2);
        key += std::string("\\") + key2;
    }
    if (!ok) {
        setLastError(kErrorInvalidName);
        return std::nullopt;
    }
    return key;
}

BOOL readSoftwareSetting(std::string_view company, const char* printer, const char* key1,
                         const char* key2, const char* valueName, void* data, DWORD* size) {
    auto key = softwareSettingsKey(company, printer, key1, key2);
    return key ? readRegistryValue(*key, valueName, data, size) : FALSE;
}

BOOL writeSoftwareSetting(std::string_view company, const char* printer, const char* key1,
                          const char* key2, const char* valueName, DWORD type, const void* data,
                          DWORD size) {
    auto key = softwareSettingsKey(company, printer, key1, key2);
    return key ? writeRegistryValue(*key, valueName, type, data, size) : FALSE;
}

} // namespace portsupport::shared

using namespace portsupport::detail;
using namespace portsupport::shared;

SUITE_API BOOL GetPrinterDataFromRegistory(const char* printer, const char* valueName, void* data,
                                           DWORD* size) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        // The name is checked before it becomes part of the key path, so a null pointer never
        // reaches printerSettingsKey.
        if (!printer || !isKeyComponent(printer)) {
            setLastError(kErrorInvalidPrinterName);
            return FALSE;
        }
        return readRegistryValue(printerSettingsKey(printer), valueName, data, size);
    });
}

SUITE_API BOOL SetPrinterDataToRegistory(const char* printer, const char* valueName, DWORD type,
                                         const void* data, DWORD size) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!printer || !isKeyComponent(printer)) {
            setLastError(kErrorInvalidPrinterName);
            return FALSE;
        }
        return writeRegistryValue(printerSettingsKey(printer), valueName, type, data, size);
    });
}

// Returns 0 or an error code. On success *driver is a global memory block the caller must release
// with globalFree, as softwareSettingsKey does; after a failed lookup it is null.
SUITE_API DWORD GetOriginalDriverName(const char* printer, char** driver) {
    return guarded<DWORD>(kErrorNotEnoughMemory, [&]() -> DWORD {
        if (!printer || !driver)
            return kErrorInvalidParameter;
        *driver = nullptr;
        auto q = platform::spooler::findPrinterQueue(printer);
        if (!q)
            return lastError() ? lastError() : kErrorInvalidPrinterName;
        // A queue without a driver name is reported like an unknown printer, so success always
        // delivers a text that is not empty.
        if (q->driverName.empty())
            return kErrorInvalidPrinterName;
        // The extra byte holds the NUL, which the copy below takes along from c_str().
        HANDLE block =
            portsupport::gmem::globalAlloc(portsupport::gmem::kZeroInit, q->driverName.size() + 1);
        if (!block)
            return kErrorNotEnoughMemory;
        std::memcpy(block, q->driverName.c_str(), q->driverName.size() + 1);
        *driver = static_cast<char*>(block);
        return 0;
    });
}
