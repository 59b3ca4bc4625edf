// The open: the port name (from the spooler when only a printer is given), its class from
// baselib, the kind the mode and class choose, and the kind's own open, all under the
// dispatcher's lock.
#include "open.h"

#include <cstring>

#include "baselib/baselib.h"
#include "baselib/link.h"
#include "params.h"
#include "platform/os/loader.h"
#include "platform/spooler/spooler.h"
#include "portaccess/devio-helpers.h"
#include "series.h"

namespace dvlink {
namespace {

// The dispatcher's named lock around opens and closes, shared by every process of the desktop.
constexpr const char* kLockName = "DEVACC.OBJECT";
// The room of a printer's port name.
constexpr std::size_t kPortRoom = 80;

constexpr DWORD kMfpKitMethods[] = {8, 9};

bool isMfpMethod(DWORD transferMode) {
    const DWORD m = transferMode & 0xFF;
    return m == kMfpKitMethods[0] || m == kMfpKitMethods[1];
}

bool isMfpMode(DWORD mode) {
    return mode == 4 || (mode >= 6 && mode <= 10);
}

DWORD blockSize(const void* block) {
    DWORD size = 0;
    std::memcpy(&size, block, sizeof size);
    return size;
}

// Fills the request from the caller's transfer-parameter block for a parallel (36) or MFP-kit
// (44, 12) kind; false for a block of another size word.
bool takeBlock(const void* block, DWORD kind, OpenRequest& r) {
    const DWORD size = blockSize(block);
    if (kind == DVLINK_MODE_PARALLEL) {
        if (size != DEVIO_PARAMS_PARALLEL)
            return false;
        r.params = static_cast<const DEVIO_PARALLEL_PARAMS*>(block)->params;
        return true;
    }
    if (size == DEVIO_PARAMS_MFP) {
        r.params = static_cast<const DEVIO_MFP_PARAMS*>(block)->params;
        r.mfpBlock = static_cast<const DEVIO_MFP_SHORT_PARAMS*>(block);
        return true;
    }
    if (size == DEVIO_PARAMS_MFP_SHORT) {
        r.params = readTransferParams(r.printer);
        r.mfpBlock = static_cast<const DEVIO_MFP_SHORT_PARAMS*>(block);
        return true;
    }
    return false;
}

// The kind an automatic open chooses for a port class, with its parameters; 0 with error set
// when the caller's block has a size word no kind takes.
DWORD chooseAutomatic(DWORD portClass, const void* block, OpenRequest& r, LONG& error) {
    // The printer's TransferMode: whether it could be read, and whether it names the MFP kit.
    bool modeRead = false, mfpMethod = false;
    if (auto mode = driverValue(r.printer, "TransferMode")) {
        modeRead = true;
        mfpMethod = isMfpMethod(*mode);
    }
    switch (portClass) {
    case LEGACY_PORT_CLASS_PARALLEL:
        if (block) {
            const DWORD size = blockSize(block);
            const DWORD kind = size == DEVIO_PARAMS_PARALLEL ? DVLINK_MODE_PARALLEL : 4;
            if (!takeBlock(block, kind, r)) {
                error = DVLINK_NO_PORT_NAME;
                return 0;
            }
            return kind;
        }
        r.params = readTransferParams(r.printer);
        if (mfpMethod)
            return 4;
        if (!modeRead && kSeries.unknownModeUsesStandardKind)
            return DVLINK_MODE_STANDARD;
        return DVLINK_MODE_PARALLEL;
    case LEGACY_PORT_CLASS_USB:
        return mfpMethod ? DVLINK_MODE_USB_MFP_KIT : DVLINK_MODE_USB;
    case LEGACY_PORT_CLASS_USB_TO_PARALLEL:
        return DVLINK_MODE_USB_TO_PARALLEL;
    case LEGACY_PORT_CLASS_NETWORK:
        return DVLINK_MODE_SNMP;
    default:
        return DVLINK_MODE_STANDARD;
    }
}

// An explicit mode: 0 (with error) when the class or the block does not fit it, or when the mode
// names no kind.
DWORD chooseExplicit(DWORD mode, DWORD portClass, const void* block, OpenRequest& r, LONG& error) {
    error = DVLINK_BAD_ARGUMENT;
    if (mode == DVLINK_MODE_SNMP || mode == DVLINK_MODE_STANDARD) {
        error = 0;
        return mode;
    }
    if (mode == DVLINK_MODE_PARALLEL || isMfpMode(mode)) {
        if (portClass != LEGACY_PORT_CLASS_PARALLEL)
            return 0;
        if (block) {
            if (!takeBlock(block, mode, r))
                return 0;
        } else {
            r.params = readTransferParams(r.printer);
        }
    } else if (mode == DVLINK_MODE_USB || mode == DVLINK_MODE_USB_MFP_KIT) {
        if (portClass != LEGACY_PORT_CLASS_USB)
            return 0;
    } else if (mode == DVLINK_MODE_USB_TO_PARALLEL) {
        if (portClass != LEGACY_PORT_CLASS_USB_TO_PARALLEL)
            return 0;
    } else {
        return 0; // a mode that names no kind is refused
    }
    error = 0;
    return mode;
}

class DispatcherLock {
public:
    DispatcherLock() : m_lock(portaccess::EnterDeviceIOLock(kLockName)) {}
    ~DispatcherLock() { portaccess::LeaveDeviceIOLock(m_lock); }
    explicit operator bool() const { return m_lock != nullptr; }

private:
    HANDLE m_lock;
};

} // namespace

LONG openDevice(DWORD mode, const UINT_PTR* s) {
    if (!s || !s[2])
        return DVLINK_BAD_ARGUMENT;
    DispatcherLock lock;
    if (!lock)
        return DVLINK_BAD_ARGUMENT;
    OpenRequest r;
    const char* printer = slotPointer<const char>(s, 0);
    r.printer = printer ? printer : "";
    r.port = s[1] ? slotPointer<const char>(s, 1) : "";
    r.option = s[4];
    if (r.port.empty()) {
        if (r.printer.empty())
            return DVLINK_BAD_ARGUMENT;
        auto queue = platform::spooler::findPrinterQueue(r.printer);
        if (!queue || queue->portName.empty() || queue->portName.size() >= kPortRoom)
            return DVLINK_NO_PORT_NAME;
        r.port = queue->portName;
    }
    DWORD portClass = 0;
    baselib::deviceTypeCheck(printer, r.port.c_str(), &portClass);
    portClass &= 0xFF;

    const void* block = slotPointer<const void>(s, 3);
    LONG error = 0;
    r.kind = mode == DVLINK_MODE_AUTO ? chooseAutomatic(portClass, block, r, error)
                                      : chooseExplicit(mode, portClass, block, r, error);
    if (r.kind == 0)
        return error;
    const Kind* kind = findKind(r.kind);
    if (!kind)
        return DVLINK_BAD_ARGUMENT;
    HANDLE handle = nullptr;
    if (LONG e = kind->open(r, &handle))
        return e;

    if (s[5] && s[6] && s[7]) {
        void* copy = nullptr;
        {
            Device d(handle);
            copy = copyHandleBlock(d);
            if (copy) {
                *slotPointer<void*>(s, 5) = copy;
                *slotPointer<DWORD>(s, 6) = d.header().innerOffset;
                *slotPointer<DWORD>(s, 7) = d.header().innerSize;
            }
        }
        if (!copy) {
            closeHandle(handle);
            return DVLINK_NO_MEMORY;
        }
    }
    *slotPointer<HANDLE>(s, 2) = handle;
    return 0;
}

LONG closeHandle(HANDLE handle) {
    LONG result = 0;
    HMODULE module = nullptr;
    {
        Device d(handle);
        if (!d)
            return 0;
        const Kind* kind = findKind(d.header().kind);
        if (kind && (d.header().entry || !kind->needsEntry()))
            result = kind->close(d);
        else
            result = DVLINK_BAD_ARGUMENT;
        module = d.header().module;
    }
    if (module)
        platform::os::freeModule(module);
    portsupport::gmem::globalFree(handle);
    return result;
}

LONG closeDevice(HANDLE handle) {
    DispatcherLock lock;
    if (!lock)
        return DVLINK_BAD_ARGUMENT;
    return closeHandle(handle);
}

} // namespace dvlink
