// The port call: DeviceIO_IF and the DevIO_* exports. Opens type the port, claim it, build the
// handle block and hand the device to its kind; every later call checks its arguments and passes
// on to the kind of the handle.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dispatcher.h"
#include "platform/os/clock.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/log.h"
#include "platform/spooler/spooler.h"
#include "port-kind.h"
#include "portaccess/devio-helpers.h"
#include "portaccess/portaccess.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"

namespace portaccess {
namespace {

using namespace platform::os;
namespace gmem = portsupport::gmem;

// A port name taken from the spooler: a queue's device URI (a DNS-SD one is long) may be its port.
constexpr std::size_t kSpoolerPortRoom = PORTSUPPORT_PATH_SIZE;
// Pause between two tries in DevIO_GetDeviceID.
constexpr uint32_t kDeviceIdRetryMs = 500;

// The handle's block, locked for the length of one call.
class LockedDevice {
public:
    explicit LockedDevice(HANDLE handle) : m_lock(handle) {}
    // False when the block cannot be locked or has no kind set. Test this before device() or
    // kind(), because kind() dereferences both pointers unchecked.
    explicit operator bool() const { return m_lock && m_lock->impl; }
    Device device() const { return Device(m_lock.get()); }
    const PortKind& kind() const { return *m_lock->impl; }

private:
    // Releasing this lock ends access to the block, so a Device taken from it must not be used
    // after the LockedDevice is gone.
    gmem::Locked<DeviceBlock> m_lock;
};

// The kind an open mode and port type choose; 0 for an unknown mode, 87 (in error) for a mode the
// type does not allow.
DWORD chooseKind(DWORD mode, DWORD type, const char* printer, const char* port,
                 std::vector<char>& preparedArea, DWORD& error) {
    error = 0;
    // Gives the kind a zeroed area to fill before the port is claimed and before a handle block
    // exists. If the kind is not registered, preparedArea stays empty and openKind copies nothing.
    auto prepare = [&](DWORD kind) {
        if (const PortKind* k = findPortKind(kind)) {
            preparedArea.assign(k->areaSize(), 0);
            k->prepare(printer, port, preparedArea.data());
        }
    };
    switch (mode) {
    case DEVIO_MODE_AUTO:
        if (type == PORT_LPT) {
            prepare(DEVIO_MODE_PARALLEL);
            // The parallel area has been prepared by now even if the version test then picks the
            // standard kind. openKind therefore has to cope with an area whose size belongs to
            // another kind.
            auto versionOk = supportBinding().get<PFN_bIsWindowsVersionOK>("bIsWindowsVersionOK");
            return versionOk && versionOk(0, 0, 4, 0, 0) ? DEVIO_MODE_PARALLEL
                                                         : DEVIO_MODE_STANDARD;
        }
        if (type == PORT_USB)
            return DEVIO_MODE_USB;
        if (type == PORT_NETWORK)
            return DEVIO_MODE_TCP9100;
        // Automatic mode never fails: a type that is none of the three above goes to the standard
        // kind.
        return DEVIO_MODE_STANDARD;
    case DEVIO_MODE_PARALLEL:
        if (type != PORT_LPT) {
            error = kErrorInvalidParameter;
            return 0;
        }
        prepare(DEVIO_MODE_PARALLEL);
        return DEVIO_MODE_PARALLEL;
    case DEVIO_MODE_USB:
        if (type != PORT_USB) {
            error = kErrorInvalidParameter;
            return 0;
        }
        return DEVIO_MODE_USB;
    case DEVIO_MODE_TCP9100:
    // These two modes skip the type test, so mode 100 on a port typed as LPT still gives kind 100.
    case DEVIO_MODE_STANDARD:
        return mode;
    default:
        // Returns 0 while error is also 0, which the caller tells apart from a refused mode.
        return 0;
    }
}

// Claims the port, builds the handle block and opens the kind.
DWORD openKind(const PortKind& kind, const char* printer, const char* port,
               const std::vector<char>& preparedArea, HANDLE* handle) {
    if (!port || !*port)
        return kErrorInvalidParameter;
    auto regOpen = supportBinding().get<PFN_RegOpenPort>("RegOpenPort");
    auto regClose = supportBinding().get<PFN_UnregOpenPort>("UnregOpenPort");
    // Both functions are required before anything is claimed, so that a claim made below can also
    // be given back.
    if (!regOpen || !regClose)
        return kErrorInvalidParameter;
    HANDLE claim = nullptr;
    // The port is claimed before the block is built or the device touched. On refusal nothing is
    // held yet, so the code goes straight back to the caller.
    if (DWORD result = regOpen(port, 0, &claim))
        return result;

    // Both lengths include the terminating null, so the copies in the block are complete C
    // strings.
    const std::size_t printerLength = std::strlen(printer) + 1;
    const std::size_t portLength = std::strlen(port) + 1;
    // The block holds the header, the printer name, the port name and then the kind's area, whose
    // start is rounded up to the strictest standard alignment. With an alignment of 16, a sum of
    // 75 gives (75 + 15) & ~15 = 80, and a sum of 80 stays 80.
    const std::size_t areaOffset =
        (sizeof(DeviceBlock) + printerLength + portLength + alignof(std::max_align_t) - 1) &
        ~(alignof(std::max_align_t) - 1);
    // At least one byte is reserved, so areaOffset lies inside the block even for a kind without
    // an area; the header still records the true size of 0.
    const std::size_t areaSize = std::max<std::size_t>(kind.areaSize(), 1);
    HANDLE block = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, areaOffset + areaSize);
    if (!block) {
        // Read before regClose runs, since that call may change the last error.
        const DWORD error = lastError();
        regClose(claim);
        return error;
    }
    DWORD result = 0;
    {
        // The inner scope ends the lock before the block is freed on failure or handed to the
        // caller on success.
        gmem::Locked<DeviceBlock> head(block);
        char* base = reinterpret_cast<char*>(head.get());
        head->kind = kind.kind();
        head->impl = &kind;
        head->printerOffset = sizeof(DeviceBlock);
        // Places are stored as offsets from the block's start, not as pointers, because the block
        // is moveable and its address may differ from one lock to the next.
        head->portOffset = static_cast<uint32_t>(sizeof(DeviceBlock) + printerLength);
        head->areaOffset = static_cast<uint32_t>(areaOffset);
        head->areaSize = static_cast<uint32_t>(kind.areaSize());
        std::memcpy(base + head->printerOffset, printer, printerLength);
        std::memcpy(base + head->portOffset, port, portLength);
        // The smaller size limits the copy, since the area may have been prepared by the parallel
        // kind while the standard kind is opened. Bytes beyond it stay zero from the allocation.
        if (!preparedArea.empty())
            std::memcpy(base + areaOffset, preparedArea.data(),
                        std::min(preparedArea.size(), kind.areaSize()));
        // Comes last because the kind receives only the Device, so names, offsets and prepared
        // area must already be in place. The claim is stored only after success; until then the
        // local variable owns it.
        result = kind.open(Device(head.get()));
        if (result == 0)
            head->claim = claim;
    }
    if (result != 0) {
        // Undoes both steps, claim and block. The caller's handle variable is left as it was.
        regClose(claim);
        gmem::globalFree(block);
        return result;
    }
    *handle = block;
    return 0;
}

// Reads a slot as an address without any check. A slot of 0 becomes a null pointer, which the
// DevIO_* functions have to judge.
template <typename T> T* slotPtr(const UINT_PTR* slots, int i) {
    return reinterpret_cast<T*>(slots[i]);
}

} // namespace
} // namespace portaccess

using namespace portaccess;
using platform::os::kErrorInvalidHandle;
using platform::os::kErrorInvalidParameter;

SUITE_API DWORD DevIO_SetDevIniFileName(const char* path) {
    // The path goes to the same binding that kindSettingsPath reads, so it changes what the kinds
    // are given from then on.
    return platform::os::guardedCode([&] { return supportBinding().setPath(path); });
}

SUITE_API DWORD DevIO_OpenDevice(DWORD mode, const char* printer, const char* port,
                                 HANDLE* handle) {
    return platform::os::guardedCode([&]() -> DWORD {
        // Tested before the arguments, so without portsupport the result is 1157 even for a null
        // handle pointer.
        if (!supportBinding().ensureBound())
            return platform::os::kErrorDllNotFound;
        if (!handle)
            return kErrorInvalidParameter;
        const char* printerName = printer ? printer : "";
        std::string portName = port ? port : "";
        // An empty port name is treated like a missing one: the spooler queue of the printer
        // supplies it. With neither printer nor port there is nothing to look up, and the result
        // is 87.
        if (portName.empty()) {
            if (!*printerName)
                return kErrorInvalidParameter;
            auto queue = platform::spooler::findPrinterQueue(printerName);
            // The >= leaves room for the terminating null: a name of exactly kSpoolerPortRoom
            // characters is already refused.
            if (!queue || queue->portName.empty() || queue->portName.size() >= kSpoolerPortRoom)
                return kErrorInvalidParameter;
            portName = queue->portName;
        }
        DWORD type = 0, subtype = 0;
        auto typeCheck = supportBinding().get<PFN_DeviceTypeCheck>("DeviceTypeCheck");
        // A missing or failed check does not stop the open. Both values are reset because the call
        // may have written to them before failing.
        if (!typeCheck || !typeCheck(printer, portName.c_str(), &type, &subtype))
            type = subtype = 0;
        std::vector<char> prepared;
        DWORD error = 0;
        // Two outcomes end the open here: a nonzero error is returned as it is, and kind 0 means
        // the mode is unknown.
        const DWORD kind = chooseKind(mode, type, printerName, portName.c_str(), prepared, error);
        if (error)
            return error;
        // An unknown mode reports success with a null handle, so a caller has to test the handle
        // as well as the result.
        if (kind == 0) {
            *handle = nullptr;
            return 0;
        }
        // The mode was valid but no kind is registered under its number; this is reported like a
        // library that cannot be found.
        const PortKind* impl = findPortKind(kind);
        if (!impl)
            return platform::os::kErrorDllNotFound;
        return openKind(*impl, printerName, portName.c_str(), prepared, handle);
    });
}

SUITE_API DWORD DevIO_CloseDevice(HANDLE handle) {
    return platform::os::guardedCode([&]() -> DWORD {
        DWORD result = 0;
        bool keepClaim = false;
        HANDLE claim = nullptr;
        {
            // This scope must end before globalFree below, so that the block is no longer locked
            // when it is freed.
            LockedDevice locked(handle);
            // A handle that cannot be locked counts as already closed and gives 0, unlike the
            // other calls, which report an error.
            if (!locked)
                return 0;
            // The kind closes while the port is still claimed, and the claim is copied out now
            // because the block holding it is about to go.
            result = locked.kind().close(locked.device(), keepClaim);
            claim = locked.device().block().claim;
        }
        // The kind can ask to keep the port. Claim and block then both stay, and the handle is not
        // freed.
        if (keepClaim)
            return result;
        // Reached even if the kind's close reported an error: the claim and the block are released
        // and that error is still returned.
        if (auto regClose = supportBinding().get<PFN_UnregOpenPort>("UnregOpenPort"))
            regClose(claim);
        portsupport::gmem::globalFree(handle);
        return result;
    });
}

SUITE_API DWORD DevIO_MemoryAlloc(HANDLE handle, HANDLE* memory, DWORD bytes, DWORD* allocated) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        // The allocated pointer is not tested here, so the kind receives it even when it is null.
        if (!locked || !memory || bytes == 0)
            return kErrorInvalidParameter;
        return locked.kind().memoryAlloc(locked.device(), memory, bytes, allocated);
    });
}

SUITE_API DWORD DevIO_MemoryReAlloc(HANDLE handle, HANDLE* memory, DWORD bytes, DWORD* allocated) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        if (!locked || !memory || bytes == 0)
            return kErrorInvalidParameter;
        // Reallocation needs an existing memory handle. A null pointer to the handle gives 87, a
        // null handle behind it gives 6.
        if (!*memory)
            return kErrorInvalidHandle;
        return locked.kind().memoryReAlloc(locked.device(), memory, bytes, allocated);
    });
}

SUITE_API DWORD DevIO_MemoryFree(HANDLE handle, HANDLE* memory, DWORD* bytes) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        // All three failures give 6 here, including a bad device handle, for which the allocation
        // calls return 87.
        if (!locked || !memory || !*memory)
            return kErrorInvalidHandle;
        return locked.kind().memoryFree(locked.device(), memory, bytes);
    });
}

SUITE_API DWORD DevIO_WriteMemory(HANDLE handle, HANDLE memory, DWORD offset, const void* source,
                                  DWORD length, DWORD* written, DWORD option) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        // A null source is allowed and passed on to the kind; the written pointer is required only
        // when there is a source.
        if (!locked || (source && !written))
            return kErrorInvalidParameter;
        if (!memory)
            return kErrorInvalidHandle;
        return locked.kind().writeMemory(locked.device(), memory, offset, source, length, written,
                                         option);
    });
}

SUITE_API DWORD DevIO_ReadMemory(HANDLE handle, HANDLE memory, DWORD offset, void* destination,
                                 DWORD length, DWORD* read) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        // A bad device or pointer is reported as 87 before the memory handle is looked at, so a
        // call with both mistakes gets 87 and not 6.
        if (!locked || !destination || !read)
            return kErrorInvalidParameter;
        if (!memory)
            return kErrorInvalidHandle;
        return locked.kind().readMemory(locked.device(), memory, offset, destination, length, read);
    });
}

SUITE_API DWORD DevIO_WriteData(HANDLE handle, const void* data, DWORD length, DWORD* written,
                                DWORD timeoutMs) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        // Arguments are tested before the count is cleared, so a refused call leaves written
        // untouched, while a call that reaches the kind starts from 0.
        if (!locked || !data || length == 0 || !written)
            return kErrorInvalidParameter;
        *written = 0;
        return locked.kind().writeData(locked.device(), data, length, written, timeoutMs);
    });
}

SUITE_API DWORD DevIO_ReadData(HANDLE handle, void* buffer, DWORD size, DWORD* read,
                               DWORD timeoutMs) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        // Same order as in DevIO_WriteData: read is set to 0 only once the arguments have passed.
        if (!locked || !buffer || size == 0 || !read)
            return kErrorInvalidParameter;
        *read = 0;
        return locked.kind().readData(locked.device(), buffer, size, read, timeoutMs);
    });
}

SUITE_API DWORD DevIO_TransferData(HANDLE handle, HANDLE memory, DWORD offset, DWORD length,
                                   DWORD rate, DWORD timeoutMs) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        // A zero length is refused as 87 before the memory handle is tested; offset, rate and
        // timeout go to the kind unchecked.
        if (!locked || length == 0)
            return kErrorInvalidParameter;
        if (!memory)
            return kErrorInvalidHandle;
        return locked.kind().transferData(locked.device(), memory, offset, length, rate, timeoutMs);
    });
}

SUITE_API DWORD DevIO_TransferCheck(HANDLE handle, HANDLE memory, DWORD* state,
                                    DWORD expectedLength, DWORD* done) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        // The memory handle may be null here, unlike in DevIO_TransferData; the kind decides what
        // that means.
        if (!locked || !state || !done)
            return kErrorInvalidParameter;
        return locked.kind().transferCheck(locked.device(), memory, state, expectedLength, done);
    });
}

SUITE_API DWORD DevIO_GetTransferCaps(HANDLE handle, DWORD* caps) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        if (!locked || !caps)
            return kErrorInvalidParameter;
        return locked.kind().transferCaps(locked.device(), caps);
    });
}

SUITE_API DWORD DevIO_GetDeviceID(HANDLE handle, char* buffer, DWORD size, DWORD* length,
                                  DWORD timeoutMs) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        if (!locked || !buffer || size == 0 || !length)
            return kErrorInvalidParameter;
        *length = 0;
        // The clock starts before the first try, so time spent inside the tries counts against the
        // timeout. The device block stays locked through the whole loop, pauses included.
        const uint64_t start = platform::os::steadyMs();
        while (true) {
            DWORD got = 0;
            // A try receives the full timeout, not what is left of it, so the call as a whole can
            // last longer than timeoutMs.
            const DWORD result =
                locked.kind().deviceIdTry(locked.device(), buffer, size, &got, timeoutMs);
            if (result != 0)
                return result;
            // A length of 0 or 1 counts as no ID yet and leads to another try; only a longer
            // answer is reported.
            if (got != 0 && got != 1) {
                *length = got;
                return 0;
            }
            // Running out of time is no error: the result is 0 and length stays 0. With a timeout
            // of 1200 and tries that return at once, they run at about 0, 500, 1000 and 1500 ms,
            // and the last one ends the loop. A timeout of 0 means a single try.
            if (timeoutMs == 0 || platform::os::steadyMs() - start >= timeoutMs)
                return 0;
            platform::os::sleepMs(kDeviceIdRetryMs);
        }
    });
}

SUITE_API DWORD DevIO_ResetDevice(HANDLE handle, DWORD option) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        if (!locked)
            return kErrorInvalidParameter;
        return locked.kind().reset(locked.device(), option);
    });
}

SUITE_API DWORD DevIO_ReadStatus(HANDLE handle, BYTE* status) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        if (!locked || !status)
            return kErrorInvalidParameter;
        return locked.kind().readStatus(locked.device(), status);
    });
}

SUITE_API DWORD DevIO_ExtendAPI(HANDLE handle, UINT_PTR* slots) {
    return platform::os::guardedCode([&]() -> DWORD {
        LockedDevice locked(handle);
        // Only the slot array itself is tested; what the slots hold is for the kind to check.
        if (!locked || !slots)
            return kErrorInvalidParameter;
        return locked.kind().extend(locked.device(), slots);
    });
}

SUITE_API DWORD DeviceIO_IF(DWORD code, HANDLE handle, UINT_PTR* s) {
    return platform::os::guardedCode([&]() -> DWORD {
        // Handled before the handle test because this code ignores the handle.
        if (code == DEVIO_CODE_SET_INI_FILE)
            return s ? DevIO_SetDevIniFileName(slotPtr<const char>(s, 0)) : kErrorInvalidParameter;
        if (code == DEVIO_CODE_OPEN) {
            if (!s)
                return kErrorInvalidParameter;
            // Opens and closes through this entry take the same lock, so they do not overlap; the
            // data codes further down do not take it. If the lock is not obtained and no last
            // error is set, the result is 1121.
            HANDLE lock = EnterDeviceIOLock();
            if (!lock)
                return platform::os::lastError() ? platform::os::lastError()
                                                 : platform::os::kErrorTimeout;
            // The handle argument is a number here: a handle value of 3 becomes mode 3, USB.
            const DWORD result = DevIO_OpenDevice(
                static_cast<DWORD>(reinterpret_cast<UINT_PTR>(handle)), slotPtr<const char>(s, 0),
                slotPtr<const char>(s, 1), slotPtr<HANDLE>(s, 2));
            LeaveDeviceIOLock(lock);
            return result;
        }
        // Has to follow the open branch, where the handle is a mode and not a memory block. It
        // also comes before the code is checked, so a bad handle gives 6 even with an unknown
        // code.
        if (portsupport::gmem::globalFlags(handle) & portsupport::gmem::kInvalidHandle)
            return kErrorInvalidHandle;
        if (code == DEVIO_CODE_CLOSE) {
            HANDLE lock = EnterDeviceIOLock();
            if (!lock)
                return platform::os::lastError() ? platform::os::lastError()
                                                 : platform::os::kErrorTimeout;
            // A bad handle was already refused above with 6, whereas calling DevIO_CloseDevice
            // directly with one gives 0.
            const DWORD result = DevIO_CloseDevice(handle);
            LeaveDeviceIOLock(lock);
            return result;
        }
        // Codes 3 to 15 and 30000 pass. Code 16, for example, returns 0 without its slots being
        // looked at, so the null test on the slots applies only to known codes.
        const bool known = (code >= DEVIO_CODE_MEMORY_ALLOC && code <= DEVIO_CODE_READ_STATUS) ||
                           code == DEVIO_CODE_EXTEND;
        if (!known)
            return 0;
        if (!s)
            return kErrorInvalidParameter;
        switch (code) {
        case DEVIO_CODE_MEMORY_ALLOC:
            // Slot 0 is the address of the caller's memory handle for the allocate, reallocate and
            // free codes, since the kind is given that address. Number slots are cut to their low
            // 32 bits by the cast.
            return DevIO_MemoryAlloc(handle, slotPtr<HANDLE>(s, 0), static_cast<DWORD>(s[1]),
                                     slotPtr<DWORD>(s, 2));
        case DEVIO_CODE_MEMORY_REALLOC:
            return DevIO_MemoryReAlloc(handle, slotPtr<HANDLE>(s, 0), static_cast<DWORD>(s[1]),
                                       slotPtr<DWORD>(s, 2));
        case DEVIO_CODE_MEMORY_FREE:
            return DevIO_MemoryFree(handle, slotPtr<HANDLE>(s, 0), slotPtr<DWORD>(s, 1));
        case DEVIO_CODE_WRITE_MEMORY:
            // From here on a memory slot holds the handle's value itself, not its address as in
            // the three cases above.
            return DevIO_WriteMemory(handle, slotPtr<void>(s, 0), static_cast<DWORD>(s[1]),
                                     slotPtr<const void>(s, 2), static_cast<DWORD>(s[3]),
                                     slotPtr<DWORD>(s, 4), static_cast<DWORD>(s[5]));
        case DEVIO_CODE_READ_MEMORY:
            return DevIO_ReadMemory(handle, slotPtr<void>(s, 0), static_cast<DWORD>(s[1]),
                                    slotPtr<void>(s, 2), static_cast<DWORD>(s[3]),
                                    slotPtr<DWORD>(s, 4));
        case DEVIO_CODE_WRITE_DATA:
            return DevIO_WriteData(handle, slotPtr<const void>(s, 0), static_cast<DWORD>(s[1]),
                                   slotPtr<DWORD>(s, 2), static_cast<DWORD>(s[3]));
        case DEVIO_CODE_READ_DATA:
            return DevIO_ReadData(handle, slotPtr<void>(s, 0), static_cast<DWORD>(s[1]),
                                  slotPtr<DWORD>(s, 2), static_cast<DWORD>(s[3]));
        case DEVIO_CODE_TRANSFER_DATA:
            return DevIO_TransferData(handle, slotPtr<void>(s, 0), static_cast<DWORD>(s[1]),
                                      static_cast<DWORD>(s[2]), static_cast<DWORD>(s[3]),
                                      static_cast<DWORD>(s[4]));
        case DEVIO_CODE_TRANSFER_CHECK:
            // The expected length sits between the two output pointers, so slots 1 and 3 are
            // addresses and slot 2 is a number.
            return DevIO_TransferCheck(handle, slotPtr<void>(s, 0), slotPtr<DWORD>(s, 1),
                                       static_cast<DWORD>(s[2]), slotPtr<DWORD>(s, 3));
        case DEVIO_CODE_GET_TRANSFER_CAPS:
            return DevIO_GetTransferCaps(handle, slotPtr<DWORD>(s, 0));
        case DEVIO_CODE_GET_DEVICE_ID:
            return DevIO_GetDeviceID(handle, slotPtr<char>(s, 0), static_cast<DWORD>(s[1]),
                                     slotPtr<DWORD>(s, 2), static_cast<DWORD>(s[3]));
        case DEVIO_CODE_RESET_DEVICE:
            return DevIO_ResetDevice(handle, static_cast<DWORD>(s[0]));
        case DEVIO_CODE_READ_STATUS:
            return DevIO_ReadStatus(handle, slotPtr<BYTE>(s, 0));
        // Only code 30000 gets here, because the known test has let through nothing else without a
        // case. A code added to that test needs its own case, or it would end up in the kind's
        // extension call.
        default:
            return DevIO_ExtendAPI(handle, s);
        }
    });
}
