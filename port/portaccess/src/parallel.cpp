// The parallel-port kind (kind 2): the dispatcher drives the outside parallel-port library
// itself. It negotiates the transfer mode at open, keeps transfer memory in the driver or as
// global memory, and maps the driver's negative codes to the port call's results.
#include <cstring>
#include <new>

#include "dispatcher.h"
#include "parallel.h"
#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "port-kind.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"
#include "transfer-memory.h"

namespace portaccess::parallel {
namespace {

using namespace platform::os;
namespace gmem = portsupport::gmem;

using LptEntry = int (*)(DWORD operation, DWORD driver, DWORD portNumber, UINT_PTR* block);

// Operation numbers of the library's entry, passed unchanged by call(). The layout of the block
// argument depends on the operation.
enum Operation : DWORD {
    kOpState = 4,
    kOpOpen = 2,
    kOpClose = 3,
    kOpAlloc = 5,
    kOpCopyIn = 6,
    kOpCopyOut = 7,
    kOpCommit = 8,
    kOpResize = 9,
    kOpFree = 10,
    kOpTransfer = 12,
    kOpWriteRead = 13,
    kOpStatus = 14,
    kOpReset = 15,
    kOpDeviceId = 16,
    kOpCaps = 20,
    kOpSetParams = 21,
    kOpReverse = 23,
    kOpEpp = 25,
    kOpSettings = 100,
};

constexpr DWORD kErrorOpen = 1200;
constexpr DWORD kErrorTimeoutParallel = 1121;
constexpr DWORD kErrorNotConnected = 1167;
// The driver's memory operations count in pages of this size, not in bytes.
constexpr DWORD kPageSize = 4096;
// A try that moved nothing pauses before the next, so a driver that answers at once with
// nothing does not spin.
constexpr uint32_t kIdlePauseMs = 10;

// The block holds addresses as integers, so the variables behind them must live until the driver
// call returns.
UINT_PTR slot(const void* p) {
    return reinterpret_cast<UINT_PTR>(p);
}

// The driver's codes of the write and read loops.
DWORD transferError(int code) {
    // Serves writeData and readData only. Other operations map their codes themselves, because the
    // same meaning can have another number there; busy is -7 here but -14 for memory.
    switch (code) {
    case -7:
        return kErrorBusy;
    case -19:
        return kErrorTimeoutParallel;
    case -9:
        return kErrorNotConnected;
    default:
        return kErrorInvalidParameter;
    }
}

// The driver's codes of the memory operations: -14 busy, anything else an invalid handle.
DWORD memoryError(int code) {
    return code == -14 ? kErrorBusy : kErrorInvalidHandle;
}

// Rounds up: 1 byte needs 1 page, 4096 need 1 and 4097 need 2. The sum is made in 64 bits so that
// a size close to the DWORD limit does not wrap to a tiny count.
DWORD pages(DWORD bytes) {
    return static_cast<DWORD>((uint64_t(bytes) + kPageSize - 1) / kPageSize);
}

// The object itself holds no state. One registered instance serves all handles of the kind, and
// what belongs to a device lives in the KindArea of its handle block.
class ParallelKind final : public PortKind {
public:
    DWORD kind() const override { return 2; }
    std::size_t areaSize() const override { return sizeof(KindArea); }

    void prepare(const char* printer, const char*, void* area) const override {
        // The area arrives zero-filled; constructing it in place sets the defaults that are not
        // zero, such as port number -1, before the printer's values replace the parameters.
        auto* a = new (area) KindArea;
        a->area.params = readTransferParams(printer);
    }

    // Loads the library and stores its entry, passes the settings, negotiates the mode, and then
    // derives the port number and the place of transfer memory. The entry must be stored before
    // the first call(), which reads it from the device.
    DWORD open(const Device& device) const override {
        HMODULE module = nullptr;
        if (DWORD error = loadKindLibrary(2, SELECT_INFO_LPTACC_DLL, "RUVUZEVA.DLL", &module))
            return error;
        void* entry = moduleSymbol(module, "Vzublpt_IO_IF");
        if (!entry)
            return lastError();
        device.setEntry(entry);
        Area& a = *device.areaAs<Area>();
        const std::string settings = kindSettingsPath();
        UINT_PTR settingsBlock[] = {slot(settings.c_str())};
        // No driver handle exists yet, so the call is marked unopened. Its result is ignored:
        // refused settings do not stop the open.
        call(device, kOpSettings, settingsBlock, true);
        if (DWORD error = negotiate(device, a))
            return error;

        // Found only after the negotiation, for the calls that follow the open. The first digit 1
        // to 9 wins, so "LPT2" gives 2 and "LPT10" gives 1.
        a.portNumber = -1;
        for (const char* c = device.port(); *c; ++c)
            if (*c >= '1' && *c <= '9') {
                a.portNumber = *c - '0';
                break;
            }
        a.driverMemory = 0;
        // Without a printer name, transfer memory is global memory. With one it lives in the
        // driver, unless the printer's value can be read and is 0.
        if (*device.printer()) {
            DWORD use = 0;
            a.driverMemory =
                readDriverValue(device.printer(), "ZubqBufferVXDMemUse", &use) ? use : 1u;
        }
        return 0;
    }

    // The claim is always released, also when the driver handle is gone or the driver's close
    // fails: keeping it would lock every process out of the port until this one ends. A
    // transfer still running is ended by the driver's close, which returns once nothing reads
    // its data; the global block it sent from is then let go, so the caller can free it.
    DWORD close(const Device& device, bool& keepClaim) const override {
        keepClaim = false;
        if (device.areaAs<Area>()->driver == 0)
            return kErrorInvalidParameter;
        // The lock on the global block is released only after the driver's close succeeded; a
        // failed close returns with the block still locked.
        if (call(device, kOpClose, nullptr) != 0)
            return kErrorInvalidParameter;
        releaseTransferMemory(device);
        return 0;
    }

    DWORD memoryAlloc(const Device& device, HANDLE* memory, DWORD bytes,
                      DWORD* allocated) const override {
        // The place was fixed at open, and all the memory methods branch on it alike. A handle
        // from one side means nothing to the other, so the choice must not change while memory is
        // held.
        if (!driverMemory(device))
            return allocTransferMemory(memory, bytes, allocated, MemoryFailure::LastError);
        if (!memory || bytes == 0)
            return kErrorInvalidParameter;
        UINT_PTR block[] = {pages(bytes), slot(memory)};
        if (call(device, kOpAlloc, block) != 0)
            return kErrorNotEnoughMemory;
        // Reports the rounded size: a request for 5000 bytes takes 2 pages and gives 8192.
        if (allocated)
            *allocated = pages(bytes) * kPageSize;
        return 0;
    }

    DWORD memoryReAlloc(const Device& device, HANDLE* memory, DWORD bytes,
                        DWORD* allocated) const override {
        if (!driverMemory(device))
            return reallocTransferMemory(memory, bytes, allocated, MemoryFailure::LastError);
        if (!memory || bytes == 0)
            return kErrorInvalidParameter;
        if (!*memory)
            return kErrorInvalidHandle;
        // Here the handle goes first and by value, while the allocation passes the page count
        // first and the address of the handle. The caller's handle is therefore not changed by a
        // resize.
        UINT_PTR block[] = {slot(*memory), pages(bytes)};
        if (call(device, kOpResize, block) != 0)
            return kErrorNotEnoughMemory;
        if (allocated)
            *allocated = pages(bytes) * kPageSize;
        return 0;
    }

    // The caller's handle is cleared only after the driver has freed the memory, so it is still
    // there after a failure. In driver mode the bytes argument is not written.
    DWORD memoryFree(const Device& device, HANDLE* memory, DWORD* bytes) const override {
        if (!driverMemory(device))
            return freeTransferMemory(memory, bytes, MemoryFailure::LastError);
        if (!memory || !*memory)
            return kErrorInvalidHandle;
        UINT_PTR block[] = {slot(*memory)};
        if (int r = call(device, kOpFree, block))
            return memoryError(r);
        *memory = nullptr;
        return 0;
    }

    // Driver memory is written in two steps: the copy brings the bytes in, and the commit places
    // them at the offset. A null source skips the copy and only commits.
    DWORD writeMemory(const Device& device, HANDLE memory, DWORD offset, const void* source,
                      DWORD length, DWORD* written, DWORD option) const override {
        if (!driverMemory(device))
            return PortKind::writeMemory(device, memory, offset, source, length, written, option);
        // A count is needed only when there is something to copy; a pure commit may pass null for
        // it.
        if (source && !written)
            return kErrorInvalidParameter;
        if (!memory)
            return kErrorInvalidHandle;
        if (written)
            *written = 0;
        // A failed copy does not stop the commit; the first failure is reported.
        int copied = 0;
        if (source) {
            UINT_PTR copy[] = {slot(memory), slot(source), length, slot(written)};
            copied = call(device, kOpCopyIn, copy);
        }
        // The option reaches the driver only on a commit without a source; after a copy it is
        // always 0.
        UINT_PTR commit[] = {slot(memory), offset, source ? 0 : option};
        int committed = call(device, kOpCommit, commit);
        // The copy error wins over a commit error, since it came first.
        if (copied)
            return memoryError(copied);
        return committed ? memoryError(committed) : 0u;
    }

    DWORD readMemory(const Device& device, HANDLE memory, DWORD offset, void* destination,
                     DWORD length, DWORD* read) const override {
        if (!driverMemory(device))
            return PortKind::readMemory(device, memory, offset, destination, length, read);
        if (!destination || !read)
            return kErrorInvalidParameter;
        if (!memory)
            return kErrorInvalidHandle;
        *read = 0;
        UINT_PTR block[] = {slot(memory), slot(destination), length, slot(read)};
        if (int r = call(device, kOpCopyOut, block))
            return memoryError(r);
        return 0;
    }

    // Writes until nothing remains. Running out of time with bytes left is a failure (1121),
    // never a success with a short count.
    DWORD writeData(const Device& device, const void* data, DWORD length, DWORD* written,
                    DWORD timeoutMs) const override {
        // *written is added to and not reset here, so the caller must have zeroed it, as the
        // dispatcher does.
        const auto* p = static_cast<const uint8_t*>(data);
        const uint64_t start = steadyMs();
        DWORD remaining = length;
        while (remaining > 0) {
            DWORD chunk = 0;
            // One operation serves both directions: the first three slots describe the write and
            // the last three the read. The unused half is zero here, and the other way round in
            // readData.
            UINT_PTR block[] = {slot(p), remaining, slot(&chunk), 0, 0, 0};
            int r = call(device, kOpWriteRead, block);
            // The driver's count is not taken beyond what was offered; otherwise remaining would
            // wrap below zero and the loop would run past the data.
            if (chunk > remaining)
                chunk = remaining;
            *written += chunk;
            // Checked after the count is added, so bytes moved by a failing call are still
            // reported.
            if (r != 0)
                return transferError(r);
            p += chunk;
            remaining -= chunk;
            // Leaving before the time check makes a write that finishes late a success.
            if (remaining == 0)
                break;
            // Time is looked at between driver calls only, so a time-out of 0 still gets one try,
            // and a long driver call is not cut short.
            if (steadyMs() - start > timeoutMs)
                return kErrorTimeoutParallel;
            if (chunk == 0)
                sleepMs(kIdlePauseMs);
        }
        return 0;
    }

    // Returns with the first bytes that arrive and does not wait to fill the buffer.
    DWORD readData(const Device& device, void* buffer, DWORD size, DWORD* read,
                   DWORD timeoutMs) const override {
        const uint64_t start = steadyMs();
        for (;;) {
            DWORD got = 0;
            UINT_PTR block[] = {0, 0, 0, slot(buffer), size, slot(&got)};
            int r = call(device, kOpWriteRead, block);
            if (r != 0)
                return transferError(r);
            if (got > 0) {
                *read = got < size ? got : size;
                return 0;
            }
            // Unlike in writeData, running out of time is no failure: the result is 0 and *read
            // keeps the zero it had on entry.
            if (steadyMs() - start > timeoutMs)
                return 0;
            sleepMs(kIdlePauseMs);
        }
    }

    // Starts a background transfer and returns; transferCheck follows its progress. The time-out
    // argument is not used.
    DWORD transferData(const Device& device, HANDLE memory, DWORD offset, DWORD length, DWORD rate,
                       DWORD) const override {
        Area& a = *device.areaAs<Area>();
        a.params.transferRate = adjustedRate(device.printer(), rate);
        // The address of the first parameter stands for the whole run of words in TransferParams,
        // so the new rate reaches the driver with it. The order of those fields must stay as it
        // is. A refusal does not stop the transfer.
        UINT_PTR params[] = {slot(&a.params.transferMode)};
        call(device, kOpSetParams, params);

        UINT_PTR block[3];
        const uint8_t* locked = nullptr;
        // Driver memory is named by its handle and an offset. For global memory the first slot is
        // 0 and the second holds the absolute address of the first byte to send.
        if (a.driverMemory) {
            block[0] = slot(memory);
            block[1] = offset;
        } else {
            locked = static_cast<const uint8_t*>(gmem::globalLock(memory));
            if (!locked)
                return kErrorInvalidHandle;
            // The range must lie inside the block: with 4096 bytes, offset 3896 and length 200
            // just fit, while offset 4000 makes 4200 and is refused. The lock is undone before
            // leaving.
            if (static_cast<std::size_t>(offset) + length > gmem::globalSize(memory)) {
                gmem::globalUnlock(memory);
                return kErrorInvalidParameter;
            }
            block[0] = 0;
            block[1] = slot(locked + offset);
        }
        block[2] = length;
        int r = call(device, kOpTransfer, block);
        if (r == 0) {
            // The global block stays locked until the check sees the end, or the close.
            device.areaAs<KindArea>()->lockedMemory = locked ? memory : nullptr;
            return 0;
        }
        // The transfer did not start, so no check or close will release this lock.
        if (locked)
            gmem::globalUnlock(memory);
        if (r == -15 || r == -4)
            return kErrorNoAccess;
        if (r == -14 || r == -7)
            return kErrorBusy;
        return kErrorInvalidParameter;
    }

    // Needs the same memory handle that transferData was given, since it ends the lock taken
    // there.
    DWORD transferCheck(const Device& device, HANDLE memory, DWORD* state, DWORD expectedLength,
                        DWORD* done) const override {
        UINT_PTR block[] = {slot(state), slot(done)};
        if (call(device, kOpState, block) != 0)
            return kErrorInvalidParameter;
        // State 0 means the transfer is still running: the block stays locked and the caller asks
        // again.
        if (*state == 0)
            return 0;
        if (!driverMemory(device) && memory)
            gmem::globalUnlock(memory);
        // Forgetting the block keeps close from unlocking it a second time.
        if (device.areaAs<KindArea>()->lockedMemory == memory)
            device.areaAs<KindArea>()->lockedMemory = nullptr;
        // An ended transfer counts as complete only when the driver's byte count matches: 4096
        // expected and 4000 done gives 1121.
        return *done != expectedLength ? kErrorTimeoutParallel : 0;
    }

    DWORD transferCaps(const Device& device, DWORD* caps) const override {
        UINT_PTR block[] = {slot(caps)};
        int r = call(device, kOpCaps, block);
        return r == 0 ? 0u : r == -7 ? DWORD(kErrorBusy) : DWORD(kErrorInvalidParameter);
    }

    DWORD deviceIdTry(const Device& device, char* buffer, DWORD size, DWORD* length,
                      DWORD) const override {
        // The driver counts into a local, so *length changes only on success and does not exceed
        // the buffer size.
        DWORD got = 0;
        UINT_PTR block[] = {slot(buffer), size, slot(&got)};
        int r = call(device, kOpDeviceId, block);
        if (r != 0)
            return r == -7 ? DWORD(kErrorBusy) : DWORD(kErrorInvalidParameter);
        *length = got < size ? got : size;
        return 0;
    }

    // The option is a duration in milliseconds, and the reset is repeated until it has passed.
    // With 0 there is exactly one reset; with 30 and a driver that answers at once there are about
    // four, one every 10 ms.
    DWORD reset(const Device& device, DWORD option) const override {
        const uint64_t start = steadyMs();
        for (;;) {
            if (call(device, kOpReset, nullptr) != 0)
                return kErrorInvalidParameter;
            if (steadyMs() - start >= option)
                return 0;
            sleepMs(kIdlePauseMs);
        }
    }

    DWORD readStatus(const Device& device, BYTE* status) const override {
        UINT_PTR block[] = {slot(status)};
        // Busy is -17 for this operation, not the -7 of the others.
        int r = call(device, kOpStatus, block);
        return r == 0 ? 0u : r == -17 ? DWORD(kErrorBusy) : DWORD(kErrorInvalidParameter);
    }

private:
    // The caller may have freed the block already, so it is unlocked only while still live.
    // Clearing the field makes a repeated call do nothing.
    static void releaseTransferMemory(const Device& device) {
        HANDLE& locked = device.areaAs<KindArea>()->lockedMemory;
        if (locked && gmem::isLive(locked))
            gmem::globalUnlock(locked);
        locked = nullptr;
    }

    static bool driverMemory(const Device& device) {
        return device.areaAs<Area>()->driverMemory != 0;
    }

    // Needs the entry that open stored. An unopened call sends 0 for both driver and port number;
    // otherwise the area's values go along, and a port number of -1 arrives as 0xFFFFFFFF.
    static int call(const Device& device, DWORD operation, UINT_PTR* block, bool unopened = false) {
        const Area& a = *device.areaAs<Area>();
        auto entry = reinterpret_cast<LptEntry>(device.entry());
        return unopened ? entry(operation, 0, 0, block)
                        : entry(operation, a.driver, static_cast<DWORD>(a.portNumber), block);
    }

    // The transfer-mode negotiation of the open.
    static DWORD negotiate(const Device& device, Area& a) {
        // A reference into the area, not a copy: the mode agreed here is the one transferData
        // later sends with the parameters.
        DWORD& mode = a.params.transferMode;
        auto openDriver = [&] {
            // The library writes its driver handle through the third slot, and the calls that
            // follow take it from the area.
            UINT_PTR block[] = {slot(device.printer()), slot(device.port()), slot(&a.driver),
                                slot(&mode)};
            return call(device, kOpOpen, block, true);
        };
        auto closeDriver = [&] { call(device, kOpClose, nullptr); };
        if (openDriver() != 0) {
            // Only mode 2 has a fallback: 0x302 becomes 0x300 and the open is tried once more. Any
            // other mode fails at once.
            if ((mode & 0xFF) != 2)
                return kErrorOpen;
            mode &= ~0xFFu;
            return openDriver() == 0 ? 0 : kErrorOpen;
        }
        switch (mode & 0xFF) {
        case 7: {
            const DWORD upper = mode & ~0xFFu;
            // The operation gets the bare mode number without the upper bits, which are put back
            // afterwards: 0x307 goes out as 7 and ends as 0x307 if the driver leaves it alone.
            mode = 7;
            UINT_PTR block[] = {slot(&mode)};
            if (call(device, kOpEpp, block) != 0) {
                closeDriver();
                return kErrorOpen;
            }
            mode |= upper;
            return 0;
        }
        // Mode 2 stays only if the reverse call succeeds and the status then has bit 0x10 set. A
        // refused reverse call or a clear bit falls back to low byte 0, whereas a status that
        // cannot be read fails the open.
        case 2: {
            UINT_PTR wait[] = {16};
            if (call(device, kOpReverse, wait) == 0) {
                BYTE status = 0;
                UINT_PTR block[] = {slot(&status)};
                if (call(device, kOpStatus, block) != 0) {
                    closeDriver();
                    return kErrorOpen;
                }
                if (status & 0x10)
                    return 0;
            }
            mode &= ~0xFFu;
            UINT_PTR params[] = {slot(&mode)};
            // The driver was opened with mode 2 and must learn of the fallback, so a refusal here
            // fails the open.
            if (call(device, kOpSetParams, params) != 0) {
                closeDriver(); // the driver is not left open behind a failed open
                return kErrorOpen;
            }
            return 0;
        }
        default:
            return 0;
        }
    }
};

} // namespace
} // namespace portaccess::parallel

using portaccess::parallel::ParallelKind;
// Constructs the one instance and registers it under kind 2, where findPortKind looks it up.
PORTACCESS_REGISTER_KIND(ParallelKind);
