// The parallel-port kind (2): the dispatcher drives the parallel-port driver library itself. It
// negotiates the transfer mode at the connect, keeps transfer memory in the driver when the
// printer's driver data asks for it, and maps the driver's codes to DVLINK results.
#include <cstring>

#include "dvlink/kind-libraries.h"
#include "kind.h"
#include "params.h"
#include "platform/os/clock.h"
#include "series.h"

namespace dvlink {
namespace {

namespace gmem = portsupport::gmem;
using platform::os::sleepMs;
using platform::os::steadyMs;

// The driver's handle must stay the first field, because Device::libraryHandle reads the first
// slot of the inner area. The struct must also stay plain bytes: code 20 copies it with the handle
// block and restoreState copies it back with memcpy.
struct ParallelInner {
    UINT_PTR driver;    // the driver's handle, written by the connect
    LONG portNumber;    // the first digit 1 to 9 of the port name, -1 when none
    DWORD driverMemory; // transfer memory lives in the driver when not 0
    DEVIO_TRANSFER_PARAMS params;
};

constexpr DWORD kPageSize = 4096;
constexpr UINT_PTR kReverseWait = 16;
constexpr BYTE kSelectBit = 0x10;
// A try that moved nothing pauses before the next, so that a driver that answers at once with
// nothing does not spin for the whole time-out.
constexpr uint32_t kIdlePauseMs = 10;
constexpr DWORD kPortStateReady = 0x1000000;

// The write and read loops' driver codes.
LONG transferResult(LONG code) {
    // Codes without a case of their own, such as LEGACY_LPT_FAILED, come out as
    // DVLINK_BAD_ARGUMENT.
    switch (code) {
    case LEGACY_LPT_BUSY:
        return DVLINK_DRIVER_BUSY;
    case LEGACY_LPT_TIMEOUT:
        return DVLINK_DRIVER_TIMEOUT;
    case LEGACY_LPT_NOT_CONNECTED:
        return DVLINK_NOT_CONNECTED;
    default:
        return DVLINK_BAD_ARGUMENT;
    }
}

// The driver-memory operations' codes.
LONG memoryResult(LONG code) {
    return code == LEGACY_LPT_MEMORY_BUSY ? DVLINK_MEMORY_BUSY : DVLINK_MEMORY_FAILED;
}

LONG busyOrBad(LONG code) {
    return code == LEGACY_LPT_BUSY ? DVLINK_DRIVER_BUSY : DVLINK_BAD_ARGUMENT;
}

// Rounds up to whole pages: 4096 bytes give 1 page, 4097 give 2. The sum is done in 64 bits so
// that a size close to 4 GB does not wrap where UINT_PTR has 32 bits.
DWORD pagesFor(UINT_PTR bytes) {
    return static_cast<DWORD>((uint64_t(bytes) + kPageSize - 1) / kPageSize);
}

ParallelInner& innerOf(const Device& d) {
    return d.inner<ParallelInner>();
}

// Takes the driver handle and the port number from the inner area, so it works once the open has
// stored both. During the connect the port number is not stored yet, which is why connect calls
// the entry directly.
LONG call(const Device& d, DWORD operation, UINT_PTR* record) {
    auto entry = reinterpret_cast<PFN_LEGACY_LPT_IO_IF>(d.header().entry);
    const ParallelInner& inner = innerOf(d);
    return entry(operation, inner.driver, inner.portNumber, record);
}

DWORD method(const ParallelInner& inner) {
    return inner.params.transferMode & 0xFF;
}

// Replaces the low byte and keeps the flags above it: 0x20105 with method 3 becomes 0x20103. The
// method must itself fit in the low byte.
void setMethod(ParallelInner& inner, DWORD m) {
    inner.params.transferMode = (inner.params.transferMode & ~0xFFu) | m;
}

bool driverMemory(const Device& d) {
    return innerOf(d).driverMemory != 0;
}

// The connect and its transfer-mode negotiation; 0 or -130. A failure after the driver connected
// disconnects it again, so that no failed open leaves the port held.
LONG connect(const Device& d) {
    ParallelInner& inner = innerOf(d);
    const LONG portNumber = portNumberOf(d.port());
    auto entry = reinterpret_cast<PFN_LEGACY_LPT_IO_IF>(d.header().entry);
    // The record carries the address of the handle's own parameters, so a second connect after
    // setMethod sends the changed mode without building anything new.
    auto connectDriver = [&] {
        UINT_PTR record[] = {slot(d.printer()), slot(d.port()), slot(&inner.params)};
        return entry(LEGACY_LPT_CONNECT, slot(&inner.driver), portNumber, record);
    };
    auto fail = [&] {
        entry(LEGACY_LPT_DISCONNECT, inner.driver, portNumber, nullptr);
        return DVLINK_CONNECT_REFUSED;
    };
    auto sendParams = [&] {
        UINT_PTR record[] = {slot(&inner.params)};
        return entry(LEGACY_LPT_SET_PARAMS, inner.driver, portNumber, record);
    };
    if (connectDriver() != 0) {
        // A refused connect gets a second try when it asked for the reverse mode, this time with
        // the series' fallback mode. A refusal in another mode is final. Nothing is connected at
        // this point, so there is nothing to disconnect.
        if (method(inner) != kSeries.reverseMode)
            return DVLINK_CONNECT_REFUSED;
        setMethod(inner, kSeries.fallbackMode);
        return connectDriver() == 0 ? 0 : DVLINK_CONNECT_REFUSED;
    }
    if (method(inner) == kSeries.eppMode) {
        // The switch to EPP is sent with the bare method byte. The flags are set aside for that
        // one call and put back once it succeeds, so that later parameter sends from this handle
        // carry them again.
        const DWORD upper = inner.params.transferMode & ~0xFFu;
        inner.params.transferMode &= 0xFF;
        UINT_PTR record[] = {slot(&inner.params)};
        if (entry(LEGACY_LPT_EPP, inner.driver, portNumber, record) != 0)
            return fail();
        inner.params.transferMode |= upper;
    } else if (method(inner) == kSeries.reverseMode) {
        // Reverse mode is kept when the driver opens the reverse channel and the status then shows
        // the select bit. A refused channel or a clear bit leads to the fallback mode below, while
        // a status read that fails ends the open.
        UINT_PTR wait[] = {kReverseWait};
        if (entry(LEGACY_LPT_REVERSE, inner.driver, portNumber, wait) == 0) {
            BYTE status = 0;
            UINT_PTR record[] = {slot(&status)};
            if (entry(LEGACY_LPT_READ_STATUS, inner.driver, portNumber, record) != 0)
                return fail();
            if (status & kSelectBit)
                return 0;
        }
        // The driver is already connected with the old mode here, so changing the field is not
        // enough and the parameters have to be sent again.
        setMethod(inner, kSeries.fallbackMode);
        if (sendParams() != 0)
            return fail();
    }
    return 0;
}

class ParallelKind final : public Kind {
public:
    LONG open(const OpenRequest& r, HANDLE* out) const override {
        if (!r.params || r.port.empty())
            return DVLINK_BAD_ARGUMENT;
        PendingOpen p(r, sizeof(ParallelInner), 0);
        // Runs on the new handle block. The caller's parameters are copied in before the connect,
        // since the negotiation edits them in place and later calls send them again from the
        // handle.
        auto start = [&](const Device& d, PFN_LEGACY_LPT_IO_IF) {
            ParallelInner& inner = innerOf(d);
            inner.params = *r.params;
            if (LONG e = connect(d))
                return e;
            inner.portNumber = portNumberOf(d.port());
            // An open without a printer name uses global memory; with a name, a missing
            // driver-data value counts as 1, driver memory. The choice is read once and kept in
            // the handle, so a block is allocated, used and freed by the same side even if the
            // printer's data changes meanwhile.
            inner.driverMemory =
                r.printer.empty() ? 0 : driverValue(r.printer, "TARWBufferVXDMemUse").value_or(1);
            return LONG{0};
        };
        return completeOpen<PFN_LEGACY_LPT_IO_IF>(p, kSeries.parallelLibrary, "Vtarlpt_IO_IF",
                                                  false, start, out);
    }

    // A zero driver handle keeps the claim; otherwise the driver disconnects and the claim goes.
    LONG close(const Device& d) const override {
        if (innerOf(d).driver == 0)
            return DVLINK_BAD_HANDLE;
        // The claim is released even when the driver refuses the disconnect; the refusal shows in
        // the result alone.
        const LONG r = call(d, LEGACY_LPT_DISCONNECT, nullptr);
        releaseClaim(d.port(), 0);
        return r == 0 ? 0 : DVLINK_BAD_ARGUMENT;
    }

    LONG memoryAlloc(const Device& d, UINT_PTR* s) const override {
        if (!driverMemory(d))
            return Kind::memoryAlloc(d, s);
        // The second slot is the address of the caller's handle variable, which the driver fills.
        // The size reported below is that of the whole pages: a request for 5000 bytes takes 2
        // pages and reports 8192.
        UINT_PTR record[] = {pagesFor(s[1]), s[0]};
        if (call(d, LEGACY_LPT_MEMORY_ALLOC, record) != 0)
            return DVLINK_NO_MEMORY;
        if (DWORD* size = slotPointer<DWORD>(s, 2))
            *size = pagesFor(s[1]) * kPageSize;
        return 0;
    }

    LONG memoryReAlloc(const Device& d, UINT_PTR* s) const override {
        if (!driverMemory(d))
            return Kind::memoryReAlloc(d, s);
        // Unlike the allocation, this passes the block itself and not the address of its holder,
        // so the caller's variable keeps its value through the resize.
        UINT_PTR record[] = {slot(*slotPointer<HANDLE>(s, 0)), pagesFor(s[1])};
        if (call(d, LEGACY_LPT_MEMORY_RESIZE, record) != 0)
            return DVLINK_NO_MEMORY;
        if (DWORD* size = slotPointer<DWORD>(s, 2))
            *size = pagesFor(s[1]) * kPageSize;
        return 0;
    }

    LONG memoryFree(const Device& d, UINT_PTR* s) const override {
        if (!driverMemory(d))
            return Kind::memoryFree(d, s);
        HANDLE* holder = slotPointer<HANDLE>(s, 0);
        // The common checks require no slot for this code, so an absent holder and an empty one
        // are both caught here.
        if (!holder || !*holder)
            return DVLINK_MEMORY_FAILED;
        UINT_PTR record[] = {slot(*holder)};
        // The holder is cleared after the driver has let the block go; on an error it keeps the
        // handle, so the caller can still name the block.
        if (LONG e = call(d, LEGACY_LPT_MEMORY_FREE, record))
            return memoryResult(e);
        *holder = nullptr;
        return 0;
    }

    // With a source the bytes are copied into the driver memory; without one, or when the copy
    // fails, the driver's memory access runs with the option.
    LONG writeMemory(const Device& d, UINT_PTR* s) const override {
        if (!driverMemory(d))
            return Kind::writeMemory(d, s);
        if (!s[0])
            return DVLINK_MEMORY_FAILED;
        DWORD* written = slotPointer<DWORD>(s, 4);
        // The count's slot may be 0 when there is no source; the common checks insist on it when
        // there is one.
        if (written)
            *written = 0;
        LONG copied = 0;
        if (s[2]) {
            UINT_PTR record[] = {s[0], s[2], s[3], s[4]};
            copied = call(d, LEGACY_LPT_MEMORY_COPY_IN, record);
            if (copied == 0)
                return 0;
        }
        // The caller's option counts for a call without a source. After a failed copy the access
        // runs with 0 instead, and if it succeeds the copy's error is still what the caller gets.
        UINT_PTR access[] = {s[0], s[1], s[2] ? 0 : s[5]};
        if (LONG e = call(d, LEGACY_LPT_MEMORY_ACCESS, access))
            return memoryResult(e);
        return copied ? memoryResult(copied) : 0;
    }

    LONG readMemory(const Device& d, UINT_PTR* s) const override {
        if (!driverMemory(d))
            return Kind::readMemory(d, s);
        if (!s[0])
            return DVLINK_MEMORY_FAILED;
        *slotPointer<DWORD>(s, 4) = 0;
        UINT_PTR record[] = {s[0], s[2], s[3], s[4]};
        if (LONG e = call(d, LEGACY_LPT_MEMORY_COPY_OUT, record))
            return memoryResult(e);
        return 0;
    }

    // Writes until nothing remains. Running out of time with bytes left is a time-out (-132),
    // never a success with a short count.
    LONG writeData(const Device& d, UINT_PTR* s) const override {
        const auto* data = slotPointer<const uint8_t>(s, 0);
        DWORD remaining = static_cast<DWORD>(s[1]);
        DWORD* written = slotPointer<DWORD>(s, 2);
        const uint64_t start = steadyMs();
        while (remaining > 0) {
            DWORD done = 0;
            UINT_PTR record[] = {slot(data), remaining, slot(&done), 0, 0, 0};
            const LONG r = call(d, LEGACY_LPT_WRITE_READ, record);
            // A driver count above the request is cut to it, since otherwise the subtraction below
            // would wrap and the loop would run past the data. Bytes moved by a call that then
            // fails are still added to the caller's count.
            done = done > remaining ? remaining : done;
            *written += done;
            if (r != 0)
                return transferResult(r);
            data += done;
            remaining -= done;
            if (remaining == 0)
                break;
            // Checked after a call that left bytes over, so even a time-out of 0 makes one
            // attempt. The time-out covers the whole write and does not restart when some bytes
            // get through.
            if (steadyMs() - start > s[3])
                return DVLINK_DRIVER_TIMEOUT;
            if (done == 0)
                sleepMs(kIdlePauseMs);
        }
        return 0;
    }

    LONG readData(const Device& d, UINT_PTR* s) const override {
        const uint64_t start = steadyMs();
        DWORD* read = slotPointer<DWORD>(s, 2);
        for (;;) {
            DWORD got = 0;
            UINT_PTR record[] = {0, 0, 0, s[0], s[1], slot(&got)};
            if (LONG r = call(d, LEGACY_LPT_WRITE_READ, record))
                return transferResult(r);
            // The first bytes end the read, even if they fill just part of the buffer. Running out
            // of time is a success with a count of 0, unlike in writeData, and a time-out of 0
            // asks the driver exactly once.
            if (got > 0 || steadyMs() - start >= s[3]) {
                *read = got > s[1] ? static_cast<DWORD>(s[1]) : got;
                return 0;
            }
            sleepMs(kIdlePauseMs);
        }
    }

    LONG transferData(const Device& d, UINT_PTR* s) const override {
        ParallelInner& inner = innerOf(d);
        // A percentage applied to the caller's rate, read from the driver data at each transfer. A
        // missing value or one above 1000 counts as 100, and 0 sets the rate to 0.
        DWORD adjust = driverValue(d.printer(), "TransfarSpeedAdjust").value_or(100);
        if (adjust > 1000)
            adjust = 100;
        if (adjust == 0) {
            inner.params.transferRate = 0;
        } else {
            // The product needs 64 bits before the division. With 150 percent a rate of 1000
            // becomes 1500; with 50 percent a rate of 300 gives 150, which is raised to the
            // minimum of 200.
            const uint64_t rate = uint64_t(adjust) * static_cast<DWORD>(s[3]) / 100;
            inner.params.transferRate = rate < 200 ? 200 : static_cast<DWORD>(rate);
        }
        UINT_PTR params[] = {slot(&inner.params)};
        call(d, LEGACY_LPT_SET_PARAMS, params);

        HANDLE memory = slotPointer<void>(s, 0);
        const uint8_t* locked = nullptr;
        // The record has two forms: driver memory is named by block and offset, while for global
        // memory the first slot stays 0 and the second holds the address of the data itself.
        UINT_PTR record[3] = {0, 0, s[2]};
        if (inner.driverMemory) {
            record[0] = s[0];
            record[1] = s[1];
        } else {
            locked = static_cast<const uint8_t*>(gmem::globalLock(memory));
            if (!locked)
                return DVLINK_MEMORY_FAILED;
            const std::size_t size = gmem::globalSize(memory);
            // The offset is tested first so that the subtraction cannot wrap. In a block of 4096
            // bytes, offset 4000 leaves 96, so a length of 200 is refused.
            if (s[1] > size || s[2] > size - s[1]) {
                gmem::globalUnlock(memory);
                return DVLINK_BAD_ARGUMENT;
            }
            record[1] = slot(locked + s[1]);
        }
        // Without driver memory the block stays locked until the check sees the end.
        const LONG r = call(d, LEGACY_LPT_START_TRANSFER, record);
        if (r == 0)
            return 0;
        // A transfer that did not start has no end for transferCheck to see, so the lock is given
        // back here.
        if (locked)
            gmem::globalUnlock(memory);
        switch (r) {
        case LEGACY_LPT_BUSY:
        case LEGACY_LPT_MEMORY_BUSY:
            return DVLINK_DRIVER_BUSY;
        case LEGACY_LPT_NO_ACCESS_OPEN:
        case LEGACY_LPT_NO_ACCESS:
            return DVLINK_ACCESS_DENIED;
        default:
            return DVLINK_BAD_ARGUMENT;
        }
    }

    LONG transferCheck(const Device& d, UINT_PTR* s) const override {
        DWORD* state = slotPointer<DWORD>(s, 1);
        DWORD* done = slotPointer<DWORD>(s, 3);
        UINT_PTR record[] = {slot(state), slot(done)};
        // A failed query leaves the block locked, because the driver may still be reading from it.
        if (call(d, LEGACY_LPT_TRANSFER_STATE, record) != 0)
            return DVLINK_BAD_ARGUMENT;
        // State 0 means the transfer is still running. That is a success too, so the caller has to
        // look at the state and not just at the result.
        if (*state == 0)
            return 0;
        // Gives back the lock that transferData left on the block. The caller must therefore pass
        // the same memory here as at the start; with 0 in the slot nothing is unlocked.
        if (!driverMemory(d) && s[0])
            gmem::globalUnlock(slotPointer<void>(s, 0));
        return *done != s[2] ? DVLINK_TRANSFER_SHORT : 0;
    }

    LONG transferCaps(const Device& d, DWORD* caps) const override {
        UINT_PTR record[] = {slot(caps)};
        const LONG r = call(d, LEGACY_LPT_CAPS, record);
        return r == 0 ? 0 : busyOrBad(r);
    }

    LONG deviceIdTry(const Device& d, UINT_PTR* s, DWORD* length) const override {
        // Makes a single request; the repeats, the time-out and the test for a usable length are
        // in the loop of deviceId, which calls this.
        UINT_PTR record[] = {s[0], s[1], slot(length)};
        const LONG r = call(d, LEGACY_LPT_DEVICE_ID, record);
        return r == 0 ? 0 : busyOrBad(r);
    }

    // Repeats the driver's reset step until the option's milliseconds have passed.
    LONG reset(const Device& d, UINT_PTR* s) const override {
        const uint64_t start = steadyMs();
        for (;;) {
            if (call(d, LEGACY_LPT_RESET_STEP, nullptr) != 0)
                return DVLINK_BAD_ARGUMENT;
            // A reset may come without slots, which counts as 0 ms. The step runs before the time
            // is looked at, so it is done at least once.
            if (steadyMs() - start >= (s ? s[0] : 0))
                return 0;
            sleepMs(kIdlePauseMs);
        }
    }

    LONG readStatus(const Device& d, BYTE* status) const override {
        UINT_PTR record[] = {slot(status)};
        const LONG r = call(d, LEGACY_LPT_READ_STATUS, record);
        if (r == 0)
            return 0;
        return r == LEGACY_LPT_STATUS_FAILED ? DVLINK_STATUS_FAILED : DVLINK_BAD_ARGUMENT;
    }

    // The port state from the caller's status byte and flags, or, in the cases the flags name, a
    // fresh status read that reports no change (the fresh byte is handed back in the byte slot).
    LONG portState(const Device& d, UINT_PTR* s) const override {
        BYTE* status = slotPointer<BYTE>(s, 0);
        DWORD* state = slotPointer<DWORD>(s, 1);
        const DWORD flags = static_cast<DWORD>(s[2]);
        BYTE* changed = slotPointer<BYTE>(s, 3);
        // Two series-specific methods, the early modes, read the flags differently from the rest,
        // so the method the handle ended up with after the connect decides which tests below
        // apply.
        const DWORD m = method(innerOf(d));
        const bool early = m == kSeries.earlyModes[0] || m == kSeries.earlyModes[1];
        *changed = 1;
        auto freshRead = [&] {
            BYTE fresh = 0;
            UINT_PTR record[] = {slot(&fresh)};
            // When the read fails the caller's byte stays as it was, and the call still reports
            // ready, no change and success.
            if (call(d, LEGACY_LPT_READ_STATUS, record) == 0)
                *status = fresh;
            *changed = 0;
            *state = kPortStateReady;
            return 0;
        };
        // In an early mode with flag 1 and without flag 2, a set 0x40 bit asks for the fresh read.
        // Otherwise flag 4 asks for it when that bit is clear: flags 4 with status 0x18 read
        // again, with status 0x58 they do not.
        if (early && (flags & 1) && !(flags & 2)) {
            if (*status & 0x40)
                return freshRead();
        } else if ((flags & 4) && !(*status & 0x40)) {
            return freshRead();
        }
        // This answer has two values: status 0x80 or 0x10 gives ready, and 0x08, with neither bit
        // of 0x90 set, gives 0x1000100.
        if ((early && !(flags & 1)) || (flags & 2)) {
            *state = (*status & 0x90) ? kPortStateReady : 0x1000100;
            return 0;
        }
        // The remaining cases are told apart by two bits. Status 0x58 leaves 0x10 and is ready;
        // 0x78 leaves 0x30 and takes the default.
        switch (*status & 0x30) {
        case 0x00:
            *state = 0x3010100;
            break;
        case 0x10:
            *state = kPortStateReady;
            break;
        case 0x20:
            *state = 0x3000200;
            break;
        default:
            *state = 0x3000100;
            break;
        }
        return 0;
    }

    LONG lptRequest23(const Device& d, UINT_PTR* s) const override {
        // The same driver operation as in the connect, but with the caller's value in place of 16.
        // The method stored in the handle does not change.
        UINT_PTR record[] = {s[0]};
        const LONG r = call(d, LEGACY_LPT_REVERSE, record);
        if (r == 0)
            return 0;
        return r == LEGACY_LPT_NOT_CONNECTED ? DVLINK_NOT_CONNECTED : busyOrBad(r);
    }

    LONG lptRequest24(const Device& d) const override {
        const LONG r = call(d, LEGACY_LPT_REQUEST_24, nullptr);
        return r == 0 ? 0 : busyOrBad(r);
    }

    // Copies a saved inner area (code 20's copy of a handle of the same inner size) over this
    // handle's and sends its parameters again.
    LONG restoreState(const Device& d, UINT_PTR* s) const override {
        const void* saved = slotPointer<const void>(s, 0);
        // The block must be known to be live before its header is read, and the size tests below
        // must pass before anything is copied from it.
        if (!(s[1] & 0x80000000u) || !gmem::isLive(const_cast<void*>(saved)))
            return DVLINK_BAD_ARGUMENT;
        const auto* header = static_cast<const HandleHeader*>(saved);
        const std::size_t savedSize = gmem::globalSize(const_cast<void*>(saved));
        // The inner sizes must match, but the offsets may differ, because they depend on the
        // lengths of the names in each handle.
        if (savedSize < sizeof(HandleHeader) || header->innerSize != d.header().innerSize ||
            std::size_t(header->innerOffset) + header->innerSize > savedSize)
            return DVLINK_BAD_ARGUMENT;
        // With the flag set the call just checks the saved block and changes nothing.
        if (s[2])
            return 0;
        // This replaces the driver's handle, the port number and the memory choice along with the
        // parameters; the header and the names of this handle stay.
        std::memcpy(d.innerAddress(), static_cast<const char*>(saved) + header->innerOffset,
                    header->innerSize);
        // Sent after the copy, so it goes out with the restored driver handle and port number. The
        // driver's answer does not affect the result.
        UINT_PTR record[] = {slot(&innerOf(d).params)};
        call(d, LEGACY_LPT_SET_PARAMS, record);
        return 0;
    }
};
DVLINK_REGISTER_KIND(ParallelKind, DVLINK_MODE_PARALLEL)

} // namespace
} // namespace dvlink
