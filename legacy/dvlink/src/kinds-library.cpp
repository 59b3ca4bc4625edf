// The kinds whose library takes (operation, handle, record): standard (1000), MFP kit (4, 6 to
// 10), USB through the MFP kit (5), USB (3) and USB-to-parallel (100). Their libraries' answers
// are the calls' results, unchanged.
#include <mutex>
#include <string>

#include "dvlink/kind-libraries.h"
#include "kind.h"
#include "params.h"
#include "series.h"

namespace dvlink {
namespace {

LONG call(const Device& d, DWORD operation, UINT_PTR* record) {
    auto entry = reinterpret_cast<PFN_LEGACY_KIND_IO_IF>(d.header().entry);
    return entry(operation, d.libraryHandle(), record);
}

// The operations the libraries of these kinds have in common.
class EntryKind : public Kind {
public:
    LONG close(const Device& d) const override {
        const LONG result = call(d, LEGACY_KIND_CLOSE, nullptr);
        releaseClaim(d.port(), claimFlag());
        return result;
    }
    LONG writeData(const Device& d, UINT_PTR* s) const override {
        UINT_PTR record[] = {s[0], s[1], s[2], s[3]};
        return call(d, LEGACY_KIND_WRITE, record);
    }
    LONG transferData(const Device& d, UINT_PTR* s) const override {
        UINT_PTR record[] = {s[0], s[1], s[2], s[4]};
        return call(d, LEGACY_KIND_TRANSFER, record);
    }
    LONG readData(const Device& d, UINT_PTR* s) const override {
        UINT_PTR record[] = {s[0], s[1], s[2], s[3]};
        return call(d, LEGACY_KIND_READ, record);
    }
    LONG transferCheck(const Device& d, UINT_PTR* s) const override {
        UINT_PTR record[] = {s[1], s[3]};
        return call(d, LEGACY_KIND_CHECK, record);
    }
    LONG deviceIdTry(const Device& d, UINT_PTR* s, DWORD* length) const override {
        UINT_PTR record[] = {s[0], s[1], slot(length), s[3]};
        return call(d, LEGACY_KIND_DEVICE_ID, record);
    }
    LONG reset(const Device& d, UINT_PTR*) const override {
        return call(d, LEGACY_KIND_RESET, nullptr);
    }
    LONG readStatus(const Device& d, BYTE* status) const override {
        UINT_PTR record[] = {slot(status)};
        return call(d, LEGACY_KIND_STATUS, record);
    }
    LONG transferCaps(const Device&, DWORD* caps) const override {
        *caps = 1;
        return 0;
    }

protected:
    // The flag the port's claim was taken with.
    virtual DWORD claimFlag() const { return 0; }
};

struct StandardInner {
    UINT_PTR handle;
};

class StandardKind final : public EntryKind {
public:
    LONG open(const OpenRequest& r, HANDLE* out) const override {
        if (r.port.empty())
            return DVLINK_BAD_ARGUMENT;
        PendingOpen p(r, sizeof(StandardInner), 0);
        auto connect = [&](const Device& d, PFN_LEGACY_KIND_IO_IF entry) {
            UINT_PTR record[] = {slot(d.printer()), slot(d.port()), r.option};
            return entry(LEGACY_KIND_OPEN, slot(&d.libraryHandle()), record);
        };
        return completeOpen<PFN_LEGACY_KIND_IO_IF>(p, kSeries.standardLibrary, "DEFPR_IO_IF", false,
                                                   connect, out);
    }
};
DVLINK_REGISTER_KIND(StandardKind, DVLINK_MODE_STANDARD)

struct MfpInner {
    UINT_PTR handle;
    DWORD reserved;
    DWORD driverMemory;
    DEVIO_TRANSFER_PARAMS params;
    DWORD reserved2;
};

// The device code of each MFP-kit kind when the caller's block gives none.
DWORD defaultDeviceCode(DWORD kind) {
    switch (kind) {
    case 4:
        return 0x10221;
    case 6:
        return 0x10251;
    case 7:
        return 0x10253;
    case 8:
        return 0x10231;
    case 9:
        return 0x10241;
    case 10:
        return 0x10243;
    default:
        return 0;
    }
}

constexpr const char* kDefaultLanguageId = "VERIRID|Jorvath|5";
constexpr std::size_t kLanguageIdRoom = 32;

class MfpKind final : public EntryKind {
public:
    LONG open(const OpenRequest& r, HANDLE* out) const override {
        PendingOpen p(r, sizeof(MfpInner), 1);
        if (LONG e = p.claim(true))
            return e;
        DWORD deviceCode = defaultDeviceCode(r.kind);
        std::optional<std::string> languageId;
        if (r.mfpBlock) {
            if (r.mfpBlock->deviceCode)
                deviceCode = r.mfpBlock->deviceCode;
            if (r.mfpBlock->languageId)
                languageId = r.mfpBlock->languageId;
        } else {
            languageId = driverText(r.printer, "PrinterLanguageID", kLanguageIdRoom)
                             .value_or(kDefaultLanguageId);
        }
        if (!r.params || !deviceCode || !languageId || r.port.empty())
            return DVLINK_BAD_ARGUMENT;
        auto connect = [&](const Device& d, PFN_LEGACY_KIND_IO_IF entry) {
            MfpInner& inner = d.inner<MfpInner>();
            inner.params = *r.params;
            const DWORD method = r.params->transferMode & 0xFF;
            UINT_PTR record[] = {slot(d.printer()),     slot(d.port()), slot(&inner),
                                 method == 9 ? 2u : 1u, deviceCode,     slot(languageId->c_str()),
                                 slot(&inner.params)};
            if (LONG e = entry(LEGACY_KIND_OPEN, 1, record))
                return e;
            inner.driverMemory = driverValue(r.printer, "TARWBufferVXDMemUse").value_or(0);
            return LONG{0};
        };
        return completeOpen<PFN_LEGACY_KIND_IO_IF>(p, kSeries.mfpLibrary, "MFPI_IO_IF", false,
                                                   connect, out);
    }
    LONG writeData(const Device& d, UINT_PTR* s) const override {
        UINT_PTR record[] = {s[0], s[1], s[2], LEGACY_MFP_BLOCK, s[3], flag(d)};
        return call(d, LEGACY_KIND_WRITE, record);
    }
    LONG transferData(const Device& d, UINT_PTR* s) const override {
        UINT_PTR record[] = {
            s[0], s[1], s[2], LEGACY_MFP_BLOCK, s[4], flag(d), slot(&d.inner<MfpInner>().params)};
        return call(d, LEGACY_KIND_TRANSFER, record);
    }
    LONG extend(const Device& d, UINT_PTR* s) const override {
        return call(d, LEGACY_KIND_EXTEND, s);
    }

protected:
    DWORD claimFlag() const override { return 1; }

private:
    static UINT_PTR flag(const Device& d) {
        return d.header().kind == 4 ? LEGACY_MFP_FLAG_KIND4 : 0;
    }
};
DVLINK_REGISTER_KIND(MfpKind, 4, 6, 7, 8, 9, 10)

struct UsbMfpInner {
    UINT_PTR handle;
    DWORD reserved;
};

// USB through the MFP kit is not available: the open claims the port, builds the block, gives
// both back and fails, so no handle of this kind exists.
class UsbMfpKind final : public Kind {
public:
    LONG open(const OpenRequest& r, HANDLE*) const override {
        PendingOpen p(r, sizeof(UsbMfpInner), 1);
        if (LONG e = p.claim(true))
            return e;
        if (LONG e = p.allocate())
            return e;
        return DVLINK_BAD_ARGUMENT;
    }
    LONG close(const Device& d) const override {
        releaseClaim(d.port(), 1);
        return 0;
    }
    bool needsEntry() const override { return false; }
};
DVLINK_REGISTER_KIND(UsbMfpKind, DVLINK_MODE_USB_MFP_KIT)

// The inner area of the USB and USB-to-parallel kinds.
struct UsbInner {
    UINT_PTR handle;
    LONG portNumber;
    DWORD transferFlag; // 1 after the connection
    DWORD reserved;
};

// What the USB kind keeps for the whole process: whether a status read may ask the library, and
// the status byte it answers otherwise.
struct UsbStatus {
    std::mutex lock;
    bool live = false;
    BYTE cached = 0;
};
UsbStatus& usbStatus() {
    static UsbStatus status;
    return status;
}

// A USB or USB-to-parallel connection: its port number and the transfer flag.
void connected(const Device& d) {
    UsbInner& inner = d.inner<UsbInner>();
    inner.portNumber = portNumberOf(d.port());
    inner.transferFlag = 1;
}

constexpr UINT_PTR kNoLibraryHandle = ~UINT_PTR{0};
constexpr BYTE kUsbConnectedStatus = 0xD8;
constexpr BYTE kUsbStatusBits = 0xC0;
constexpr UINT_PTR kUsbControlWait = 100;

class UsbKind final : public EntryKind {
public:
    LONG open(const OpenRequest& r, HANDLE* out) const override {
        if (r.port.empty())
            return DVLINK_NO_PORT_NAME;
        PendingOpen p(r, sizeof(UsbInner), 0);
        auto connect = [&](const Device& d, PFN_LEGACY_KIND_IO_IF entry) {
            UINT_PTR record[] = {slot(d.printer()), slot(d.port()), 1};
            if (LONG e = entry(LEGACY_KIND_OPEN, slot(d.innerAddress()), record))
                return e;
            connected(d);
            return LONG{0};
        };
        const LONG result = completeOpen<PFN_LEGACY_KIND_IO_IF>(p, kSeries.usbLibrary, "USB_IO_IF",
                                                                true, connect, out);
        if (result == 0) {
            UsbStatus& status = usbStatus();
            std::lock_guard guard(status.lock);
            status.live = true;
            status.cached = kUsbConnectedStatus;
        }
        return result;
    }
    LONG close(const Device& d) const override {
        const UINT_PTR handle = d.libraryHandle();
        const LONG result = handle == 0 || handle == kNoLibraryHandle
                                ? DVLINK_BAD_HANDLE
                                : call(d, LEGACY_KIND_CLOSE, nullptr);
        releaseClaim(d.port(), 0);
        return result;
    }
    LONG transferData(const Device& d, UINT_PTR* s) const override {
        const LONG result = EntryKind::transferData(d, s);
        if (result == 0) {
            std::lock_guard guard(usbStatus().lock);
            usbStatus().live = false;
        }
        return result;
    }
    LONG transferCheck(const Device& d, UINT_PTR* s) const override {
        const LONG result = EntryKind::transferCheck(d, s);
        if (result == 0) {
            std::lock_guard guard(usbStatus().lock);
            usbStatus().live = (*slotPointer<DWORD>(s, 1) & 0xFF) != 0;
        }
        return result;
    }
    LONG transferCaps(const Device& d, DWORD* caps) const override {
        *caps = d.inner<UsbInner>().transferFlag == 1 ? 1 : 2;
        return 0;
    }
    LONG reset(const Device& d, UINT_PTR*) const override {
        UINT_PTR record[] = {kUsbControlWait};
        return call(d, LEGACY_KIND_RESET, record);
    }
    LONG readStatus(const Device& d, BYTE* status) const override {
        UsbStatus& cache = usbStatus();
        {
            std::lock_guard guard(cache.lock);
            if (!cache.live) {
                *status = cache.cached;
                return 0;
            }
        }
        BYTE read = 0;
        UINT_PTR record[] = {slot(&read), kUsbControlWait};
        if (LONG e = call(d, LEGACY_KIND_STATUS, record))
            return e;
        read |= kUsbStatusBits;
        *status = read;
        std::lock_guard guard(cache.lock);
        cache.cached = read;
        return 0;
    }
    LONG extend(const Device& d, UINT_PTR* s) const override {
        return call(d, LEGACY_USB_EXTEND, s);
    }
};
DVLINK_REGISTER_KIND(UsbKind, DVLINK_MODE_USB)

class UsbToParallelKind final : public EntryKind {
public:
    LONG open(const OpenRequest& r, HANDLE* out) const override {
        if (r.port.empty())
            return DVLINK_NO_PORT_NAME;
        PendingOpen p(r, sizeof(UsbInner), 0);
        auto connect = [&](const Device& d, PFN_LEGACY_KIND_IO_IF entry) {
            UINT_PTR record[] = {slot(d.port()), 1};
            if (LONG e = entry(LEGACY_KIND_OPEN, slot(d.innerAddress()), record))
                return e;
            connected(d);
            return LONG{0};
        };
        return completeOpen<PFN_LEGACY_KIND_IO_IF>(p, kSeries.usbToParallelLibrary,
                                                   "USBtoLPT_IO_IF", false, connect, out);
    }
    LONG writeData(const Device& d, UINT_PTR* s) const override {
        UINT_PTR record[] = {s[0], s[1], s[2]};
        return call(d, LEGACY_KIND_WRITE, record);
    }
    LONG readData(const Device& d, UINT_PTR* s) const override {
        UINT_PTR record[] = {s[0], s[1], s[2]};
        return call(d, LEGACY_KIND_READ, record);
    }
    LONG transferCaps(const Device& d, DWORD* caps) const override {
        UINT_PTR record[] = {slot(caps)};
        return call(d, LEGACY_ULT_CAPS, record);
    }
    LONG deviceIdTry(const Device& d, UINT_PTR* s, DWORD* length) const override {
        UINT_PTR record[] = {s[0], s[1], slot(length), s[3]};
        return call(d, LEGACY_ULT_DEVICE_ID, record);
    }
    uint32_t deviceIdRetryMs() const override { return 2000; }
    LONG reset(const Device& d, UINT_PTR* s) const override {
        UINT_PTR record[] = {s ? s[0] : 0};
        return call(d, LEGACY_ULT_RESET, record);
    }
    LONG readStatus(const Device& d, BYTE* status) const override {
        UINT_PTR record[] = {slot(status)};
        return call(d, LEGACY_ULT_STATUS, record);
    }
};
DVLINK_REGISTER_KIND(UsbToParallelKind, DVLINK_MODE_USB_TO_PARALLEL)

} // namespace
} // namespace dvlink
