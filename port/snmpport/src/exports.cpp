// The SNMP_ exports: opening and closing a handle, and the reading and writing steps.
#include <strings.h>

#include <cstring>

#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"
#include "session.h"
#include "snmpport/snmpport.h"

namespace snmpport {
namespace {

using namespace platform::os;

// The device ID has a complete, fixed OID. The two suffixes are appended to the enterprise arc
// from the settings, and the last one ends in a dot so that the entry number can follow. With the
// default arc, entry 3 is 1.3.6.1.4.1.99999.1.3.1.1.8.3.1.2.3.
constexpr const char* kDeviceIdOid = "1.3.6.1.4.1.11.2.3.9.1.1.7.0";
constexpr const char* kOnlineSuffix = ".1.1.1.1.2.30.0";
constexpr const char* kStatusEntrySuffix = ".1.3.1.1.8.3.1.2.";
// Status and ready texts are shorter than this.
constexpr std::size_t kStatusTextLimit = 40;
// The longest status table walked: a device that answers every entry still ends the walk.
constexpr DWORD kStatusEntryLimit = 1024;

// A status object's text: 1343 when the device has no such object, 1168 when the reply holds no
// value for it, 13 when the text is too long to be a status. Never a success without a value.
DWORD statusText(Session& s, const std::string& oid, std::string& text) {
    // A failed request leaves no reply in the session, so this early return has nothing to
    // discard.
    if (DWORD error = request(s, SNMP_PDU_GET, oid.c_str(), SNMP_TYPE_NULL, nullptr, 0))
        return error;
    // Taking the binding by OID also drops the stored reply. A reply that names only other objects
    // yields nothing here and ends as 1168.
    auto b = takeReplyBinding(s, oid.c_str());
    if (!b || b->value.empty())
        return kErrorNotFound;
    // The limit itself is refused, so the longest text accepted has 39 characters.
    if (b->value.size() >= kStatusTextLimit)
        return kErrorInvalidData;
    text = b->value;
    return 0;
}

// The flag is written only on success. Any text other than FALSE counts as online: "false" gives
// 0, while "FALSE" with a trailing space has six characters and gives 1.
DWORD onlineFlag(Session& s, DWORD& online) {
    std::string text;
    if (DWORD error =
            statusText(s, portsupport::enterpriseArc(supportBinding()) + kOnlineSuffix, text))
        return error;
    // The whole value is compared: a value holding a NUL is no "FALSE".
    online = text.size() == 5 && strcasecmp(text.c_str(), "FALSE") == 0 ? 0 : 1;
    return 0;
}

// Status-table entry n as a decimal number.
DWORD statusEntry(Session& s, DWORD n, DWORD& value) {
    std::string text;
    if (DWORD error = statusText(s,
                                 portsupport::enterpriseArc(supportBinding()) + kStatusEntrySuffix +
                                     std::to_string(n),
                                 text))
        return error;
    char* end = nullptr;
    // The number is parsed in 64 bits so that the range check can see values beyond 32 bits. Text
    // too large even for 64 bits is clamped by strtoll to its limit, which the check refuses as
    // well. Leading white space is accepted, trailing white space is not.
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The whole value must be the number: digits followed by a NUL and more are not.
    if (end == text.c_str() || end != text.c_str() + text.size() || v < INT32_MIN || v > UINT32_MAX)
        return kErrorInvalidData;
    // Signed and unsigned 32-bit numbers share this result: "-1" and "4294967295" both become
    // 4294967295.
    value = static_cast<DWORD>(v);
    return 0;
}

// Copies a binding's value into the caller's buffer: 122 when it is not shorter than the buffer.
DWORD copyValue(const ReplyBinding& b, int* type, void* buffer, DWORD size, DWORD* length) {
    // An empty value is a success that leaves the outputs as the caller cleared them, so length
    // stays 0.
    if (b.value.empty())
        return 0;
    // A value as long as the buffer is refused too. As the callers have zeroed the buffer, at
    // least one NUL then follows the value: four bytes need a size of 5.
    if (b.value.size() >= size)
        return kErrorInsufficientBuffer;
    if (type)
        *type = b.type;
    std::memcpy(buffer, b.value.data(), b.value.size());
    if (length)
        *length = static_cast<DWORD>(b.value.size());
    return 0;
}

// The outputs of a reading step, cleared before anything else.
void clearOutputs(int* type, void* buffer, DWORD size, DWORD* length) {
    // The exports call this before they check their parameters, so each pointer may be null here.
    // copyValue relies on the zeroed buffer for the NUL after a value.
    if (length)
        *length = 0;
    if (type)
        *type = 0;
    if (buffer && size)
        std::memset(buffer, 0, size);
}

} // namespace

// One binding serves all sessions and is built on first use. The functions that this library
// fetches with get are asked for by names from this list.
portsupport::Binding& supportBinding() {
    static portsupport::Binding binding(
        {"SetDevIniFileName", "CheckIPAddress", "GetIPAddressFromPrinterName", "GetPrinterInfo5",
         "ExistCheckDriverModule", "ExistCheckApplicationModule", "GetSelectInformation",
         "InitialNetwork", "NetworkCleanup", "CheckNetworkStatus"});
    return binding;
}

} // namespace snmpport

using namespace snmpport;

SUITE_API DWORD SNMP_SetDevIniFileName(const char* path) {
    return platform::os::guardedCode([&] { return supportBinding().setPath(path); });
}

// The address comes from the printer's port when that lookup succeeds, otherwise from the address
// argument. The handle block is made before the client is opened, so a failed allocation leaves no
// open client behind.
SUITE_API DWORD SNMP_OpenDevice(HANDLE* handle, const char* printer, const char* address) {
    return platform::os::guardedCode([&]() -> DWORD {
        // The output is cleared first, so the caller finds null after a failure. A null handle
        // pointer is refused only after the binding, so an unbound portsupport is reported as 1157
        // even then.
        if (handle)
            *handle = nullptr;
        auto& b = supportBinding();
        if (!b.ensureBound())
            return kErrorDllNotFound;
        if (!handle)
            return kErrorInvalidParameter;
        auto s = std::make_shared<Session>();
        if (printer && *printer) {
            char found[PORTSUPPORT_PATH_SIZE] = {};
            HANDLE info = b.get<PFN_GetPrinterInfo>("GetPrinterInfo5")(printer);
            const bool haveAddress = b.get<PFN_GetIPAddressFromPrinterName>(
                "GetIPAddressFromPrinterName")(printer, found);
            // Both lookups must succeed. With only one of them the printer and port names stay
            // empty too, and the session depends on the address argument.
            if (info && haveAddress) {
                const auto* p5 = static_cast<const PORT_PRINTER_INFO_5*>(info);
                s->printer = printer;
                // The texts are copied into the session because the block that p5 points into is
                // freed just below.
                s->port = p5->portName ? p5->portName : "";
                s->address = found;
            }
            // The block is freed here also when the address lookup failed.
            if (info)
                portsupport::gmem::globalFree(info);
        }
        // The argument is used only when the printer gave no address, and only if CheckIPAddress
        // accepts it.
        if (s->address.empty() && address && *address &&
            b.get<PFN_CheckIPAddress>("CheckIPAddress")(address))
            s->address = address;
        if (s->address.empty())
            return kErrorInvalidParameter;
        HANDLE block = createHandle(s);
        if (!block) {
            // The error is read at once, before another call can replace it.
            const DWORD error = lastError();
            return error ? error : kErrorNotEnoughMemory;
        }
        if (openClient(*s)) {
            // The network is set up only once the client is open; SNMP_CloseDevice hands the value
            // to NetworkCleanup.
            s->network = b.get<PFN_InitialNetwork>("InitialNetwork")();
            *handle = block;
            return 0;
        }
        // The error has to be read before destroyHandle, whose own calls could change it.
        const DWORD error = lastError();
        if (error != 0) {
            destroyHandle(block);
            return error;
        }
        // The client did not open without saying why: every call tries again.
        *handle = block;
        return 0;
    });
}

// Closes the client, cleans up the network and then removes the handle, in that order. The handle
// is gone afterwards even when the result is 1 because the client was not open, so it must not be
// closed again.
SUITE_API DWORD SNMP_CloseDevice(HANDLE handle) {
    return platform::os::guardedCode([&]() -> DWORD {
        // This shared pointer keeps the session, and with it callLock, alive until the function
        // returns, although destroyHandle drops the registry's reference.
        SessionPtr s;
        if (DWORD error = sessionOf(handle, s))
            return error;
        bool wasOpen = false;
        {
            std::lock_guard<std::mutex> call(s->callLock);
            wasOpen = closeClient(*s);
            supportBinding().get<PFN_NetworkCleanup>("NetworkCleanup")(s->network);
            // Another call may still hold the session, so the value that was just cleaned up is
            // not left in it.
            s->network = nullptr;
        }
        destroyHandle(handle);
        return wasOpen ? 0 : kErrorInvalidFunction;
    });
}

SUITE_API DWORD SNMP_WriteData(HANDLE handle, const char* oid, int type, const void* value,
                               DWORD length) {
    return platform::os::guardedCode([&]() -> DWORD {
        if (!oid || !value || length == 0)
            return kErrorInvalidParameter;
        return withSession(handle, [&](Session& s) -> DWORD {
            const DWORD error = request(s, SNMP_PDU_SET, oid, type, value, length);
            // A set has no value to hand back. The call only drops the stored reply, so that it
            // does not stay in the session.
            takeReplyBinding(s, nullptr);
            return error;
        });
    });
}

SUITE_API DWORD SNMP_ReadData(HANDLE handle, const char* oid, int* type, void* buffer, DWORD size,
                              DWORD* length) {
    return platform::os::guardedCode([&]() -> DWORD {
        clearOutputs(type, buffer, size, length);
        if (!oid || !buffer || size == 0)
            return kErrorInvalidParameter;
        return withSession(handle, [&](Session& s) -> DWORD {
            if (DWORD error = request(s, SNMP_PDU_GET, oid, SNMP_TYPE_NULL, nullptr, 0))
                return error;
            auto b = takeReplyBinding(s, oid);
            // A reply without the requested object is a success with length 0, just like an empty
            // value, so callers must look at the length and not only at the result.
            return b ? copyValue(*b, type, buffer, size, length) : 0;
        });
    });
}

SUITE_API DWORD SNMP_ReadDataNext(HANDLE handle, char* oid, DWORD oidSize, int* type, void* buffer,
                                  DWORD size, DWORD* length) {
    return platform::os::guardedCode([&]() -> DWORD {
        clearOutputs(type, buffer, size, length);
        if (!oid || !buffer || size == 0)
            return kErrorInvalidParameter;
        return withSession(handle, [&](Session& s) -> DWORD {
            // The starting OID is copied because oid is overwritten later. The scan is bounded, so
            // a text without a NUL stops at oidSize; when that is 0, oid is input only and
            // PORTSUPPORT_PATH_SIZE is the bound.
            const std::string start(oid, strnlen(oid, oidSize ? oidSize : PORTSUPPORT_PATH_SIZE));
            if (DWORD error =
                    request(s, SNMP_PDU_GET_NEXT, start.c_str(), SNMP_TYPE_NULL, nullptr, 0))
                return error;
            // A get-next answers with another object than the one named, so no OID is given to
            // match.
            auto b = takeReplyBinding(s, nullptr);
            if (!b)
                return 0;
            // The value goes first: if it does not fit, oid still holds the starting point and the
            // caller can repeat the step with a larger buffer.
            if (DWORD error = copyValue(*b, type, buffer, size, length))
                return error;
            if (oidSize == 0)
                return 0;
            // From here the starting OID is lost. If the new one does not fit, the caller gets 122
            // with an empty oid, although the value has already been stored.
            std::memset(oid, 0, oidSize);
            if (b->oid.size() >= oidSize)
                return kErrorInsufficientBuffer;
            std::memcpy(oid, b->oid.data(), b->oid.size());
            return 0;
        });
    });
}

SUITE_API DWORD SNMP_GetDeviceID(HANDLE handle, char* buffer, int size, DWORD* length) {
    return platform::os::guardedCode([&]() -> DWORD {
        if (length)
            *length = 0;
        if (!buffer || size <= 0)
            return kErrorInvalidParameter;
        // Clearing the whole buffer supplies the terminating NUL. The size was checked to be
        // positive first, since a negative one would turn into a huge count.
        std::memset(buffer, 0, static_cast<std::size_t>(size));
        return withSession(handle, [&](Session& s) -> DWORD {
            if (DWORD error = request(s, SNMP_PDU_GET, kDeviceIdOid, SNMP_TYPE_NULL, nullptr, 0))
                return error;
            auto b = takeReplyBinding(s, kDeviceIdOid);
            return b ? copyValue(*b, nullptr, buffer, static_cast<DWORD>(size), length) : 0;
        });
    });
}

SUITE_API DWORD SNMP_GetOnlineStatus(HANDLE handle, DWORD* online) {
    return platform::os::guardedCode([&]() -> DWORD {
        if (online)
            *online = 0;
        if (!online)
            return kErrorInvalidParameter;
        // After an error online stays 0, which then does not mean offline; the result code must be
        // checked first.
        return withSession(handle, [&](Session& s) { return onlineFlag(s, *online); });
    });
}

SUITE_API DWORD SNMP_GetPrinterStatus(HANDLE handle, DWORD* status, DWORD* online) {
    return platform::os::guardedCode([&]() -> DWORD {
        if (status)
            *status = 0;
        if (online)
            *online = 0;
        if (!status || !online)
            return kErrorInvalidParameter;
        return withSession(handle, [&](Session& s) -> DWORD {
            // Both answers are collected in locals and stored only when both requests have
            // succeeded, so a failure leaves both outputs at 0.
            DWORD flag = 0, first = 0;
            if (DWORD error = onlineFlag(s, flag))
                return error;
            if (DWORD error = statusEntry(s, 1, first))
                return error;
            *status = first;
            *online = flag;
            return 0;
        });
    });
}

SUITE_API DWORD SNMP_GetAllPrinterStatus(HANDLE handle, DWORD* values, DWORD count,
                                         DWORD* returned) {
    return platform::os::guardedCode([&]() -> DWORD {
        if (returned)
            *returned = 0;
        if (values && count)
            std::memset(values, 0, count * sizeof(DWORD));
        if (!values || count == 0 || !returned)
            return kErrorInvalidParameter;
        return withSession(handle, [&](Session& s) -> DWORD {
            DWORD stored = 0;
            DWORD failure = 0;
            // The size of the table is not known in advance, so entries are read until one fails
            // or the limit is reached.
            for (DWORD n = 1; n <= kStatusEntryLimit; ++n) {
                DWORD value = 0;
                failure = statusEntry(s, n, value);
                if (failure)
                    break;
                // The last element is kept for the closing 0. With a count of 4 and six entries,
                // three values are stored, values[3] is 0 and *returned is 3.
                if (stored < count - 1)
                    values[stored++] = value;
            }
            values[stored] = 0;
            *returned = stored;
            // Once an entry has been stored, a failure counts as the end of the table and is not
            // reported. Only when nothing was stored does the caller see the error.
            return stored > 0 ? 0 : failure;
        });
    });
}
