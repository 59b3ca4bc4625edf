// The SNMP kind (101): a network printer whose status is read through the SNMP library. A read
// answers the status value; the device identifier is fixed; every other code does nothing.
#include <cstring>

#include "dvlink/kind-libraries.h"
#include "kind.h"
#include "series.h"

namespace dvlink {
namespace {

struct SnmpInner {
    UINT_PTR handle;
    DWORD words[32];
    DWORD lastStatus; // the status value last read
    DWORD reserved[3];
};

constexpr char kSnmpDeviceId[] = "CMD:SNMP;MDL:SNMP;";
constexpr std::size_t kSnmpDeviceIdLength = sizeof kSnmpDeviceId - 1;

LONG call(const Device& d, DWORD operation) {
    auto entry = reinterpret_cast<PFN_LEGACY_KIND_IO_IF>(d.header().entry);
    return entry(operation, d.libraryHandle(), nullptr);
}

class SnmpKind final : public Kind {
public:
    LONG open(const OpenRequest& r, HANDLE* out) const override {
        if (r.port.empty())
            return DVLINK_BAD_ARGUMENT;
        PendingOpen p(r, sizeof(SnmpInner), 0);
        auto connect = [](const Device& d, PFN_LEGACY_KIND_IO_IF entry) {
            SNMPLEGACY_OPEN_RECORD record{1, 0, d.port(), LEGACY_SNMP_STANDARD_PORT};
            const LONG handle = entry(LEGACY_SNMP_OPEN, 0, reinterpret_cast<UINT_PTR*>(&record));
            if (handle == 0)
                return DVLINK_CONNECT_REFUSED;
            d.libraryHandle() = static_cast<UINT_PTR>(handle);
            return 0;
        };
        return completeOpen<PFN_LEGACY_KIND_IO_IF>(p, kSeries.snmpLibrary, "Snmplegacy_IO_IF",
                                                   false, connect, out);
    }

    LONG close(const Device& d) const override {
        if (d.libraryHandle() == 0)
            return DVLINK_BAD_HANDLE;
        const LONG closed = call(d, LEGACY_SNMP_CLOSE);
        releaseClaim(d.port(), 0);
        return closed == 0 ? DVLINK_BAD_ARGUMENT : 0;
    }

    // The SNMP kind keeps no transfer memory.
    LONG memoryAlloc(const Device&, UINT_PTR*) const override { return 0; }
    LONG memoryReAlloc(const Device&, UINT_PTR*) const override { return 0; }
    LONG memoryFree(const Device&, UINT_PTR*) const override { return 0; }
    LONG writeMemory(const Device&, UINT_PTR*) const override { return 0; }
    LONG readMemory(const Device&, UINT_PTR*) const override { return 0; }

    // The status value as the reply's first four bytes. A status the library could not read
    // (0) is a failure, never a reply.
    LONG readData(const Device& d, UINT_PTR* s) const override {
        if (d.libraryHandle() == 0)
            return DVLINK_BAD_HANDLE;
        if (s[1] < sizeof(DWORD))
            return DVLINK_BAD_ARGUMENT;
        const DWORD status = static_cast<DWORD>(call(d, LEGACY_SNMP_STATUS));
        if (status == 0)
            return DVLINK_CONNECT_REFUSED;
        d.inner<SnmpInner>().lastStatus = status;
        std::memcpy(slotPointer<void>(s, 0), &status, sizeof status);
        *slotPointer<DWORD>(s, 2) = sizeof status;
        return 0;
    }

    LONG deviceIdTry(const Device&, UINT_PTR* s, DWORD* length) const override {
        if (s[1] < kSnmpDeviceIdLength)
            return DVLINK_BAD_ARGUMENT;
        std::memcpy(slotPointer<void>(s, 0), kSnmpDeviceId, kSnmpDeviceIdLength);
        *length = kSnmpDeviceIdLength;
        return 0;
    }
};
DVLINK_REGISTER_KIND(SnmpKind, DVLINK_MODE_SNMP)

} // namespace
} // namespace dvlink
