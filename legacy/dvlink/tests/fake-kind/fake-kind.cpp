// The scripted kind libraries.
#include "fake-kind.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dvlink/dvlink.h"
#include "dvlink/kind-libraries.h"
#include "platform/os/clock.h"

namespace {

// Six library entry points answer from one shared state behind a single lock. A call is first
// logged together with its record; if the test queued a result for that operation, it goes
// straight back and no output is written. Otherwise the call acts out a small device, storing
// handles, lengths and data through the addresses held in the record's slots. The FakeKind_
// functions fill that state beforehand and read it back afterwards, so what one entry writes or
// consumes is seen by the others.
struct Call {
    UINT_PTR handle = 0;
    // Raw slot values: a slot that held a pointer keeps just the address, not what it pointed to.
    UINT_PTR slots[FAKE_KIND_RECORD_SLOTS] = {};
};

struct State {
    std::mutex lock;
    // Keyed by entry and operation together, so the same operation number on two entries has
    // separate queues.
    std::map<std::pair<int, DWORD>, std::deque<LONG>> results;
    std::map<std::pair<int, DWORD>, DWORD> counts;
    std::map<std::pair<int, DWORD>, Call> last;
    std::map<int, std::vector<DWORD>> log;
    std::vector<DWORD> connectModes;
    std::string mfpLanguageId;
    // The largest DWORD, so no length exceeds it and a write is taken whole.
    DWORD writeChunk = 0xFFFFFFFF;
    DWORD callMs = 0;
    std::string readData;
    BYTE status = 0xD8;
    std::string deviceId;
    DWORD emptyIdAnswers = 0;
    DWORD transferState = 1, transferDone = 0;
    LONG snmpStatus = 3;
    std::string written;
};

State& state() {
    static State s;
    return s;
}

// Treats a slot's value as an address. Nothing is checked, so the slot must hold a valid pointer
// whenever the operation uses it.
template <typename T> T* at(const UINT_PTR* record, int i) {
    return reinterpret_cast<T*>(record[i]);
}

// How many slots the record of an operation holds.
std::size_t slotCount(int entry, DWORD op) {
    // These counts decide how much is copied out of the caller's record, so none may exceed that
    // record's real length or FAKE_KIND_RECORD_SLOTS; the largest is 7 of 8.
    if (entry == FAKE_KIND_LPT) {
        switch (op) {
        case LEGACY_LPT_CONNECT:
        case LEGACY_LPT_MEMORY_ACCESS:
        case LEGACY_LPT_START_TRANSFER:
        case LEGACY_LPT_DEVICE_ID:
            return 3;
        case LEGACY_LPT_TRANSFER_STATE:
        case LEGACY_LPT_MEMORY_ALLOC:
        case LEGACY_LPT_MEMORY_RESIZE:
            return 2;
        case LEGACY_LPT_MEMORY_COPY_IN:
        case LEGACY_LPT_MEMORY_COPY_OUT:
            return 4;
        case LEGACY_LPT_WRITE_READ:
            return 6;
        case LEGACY_LPT_DISCONNECT:
        case LEGACY_LPT_RESET_STEP:
        case LEGACY_LPT_REQUEST_24:
            return 0;
        default:
            return 1;
        }
    }
    // Nothing is copied slot by slot here, because the SNMP open takes a struct whose fields are
    // picked out in record().
    if (entry == FAKE_KIND_SNMP)
        return 0;
    const bool mfp = entry == FAKE_KIND_MFP, ult = entry == FAKE_KIND_ULT;
    switch (op) {
    case LEGACY_KIND_OPEN:
        return mfp ? 7 : ult ? 2 : 3;
    case LEGACY_KIND_WRITE:
        return mfp ? 6 : ult ? 3 : 4;
    case LEGACY_KIND_READ:
        return ult ? 3 : 4;
    case LEGACY_KIND_TRANSFER:
        return mfp ? 7 : 4;
    case LEGACY_KIND_CHECK:
        return 2;
    case LEGACY_KIND_DEVICE_ID:
    case LEGACY_ULT_DEVICE_ID:
        // Only the USB-to-parallel entry with the shared operation number has a one-slot record;
        // the other combinations reaching this line have four.
        return ult && op == LEGACY_KIND_DEVICE_ID ? 1 : 4;
    case LEGACY_KIND_RESET:
        return entry == FAKE_KIND_USB ? 1 : 0;
    case LEGACY_KIND_STATUS:
        return entry == FAKE_KIND_USB ? 2 : 1;
    case LEGACY_KIND_CLOSE:
    case LEGACY_KIND_EXTEND:
    case LEGACY_USB_EXTEND:
        return 0;
    default:
        return 1;
    }
}

// Logs the call; true with the queued answer in result when the test queued one.
bool record(State& s, int entry, DWORD op, UINT_PTR handle, const UINT_PTR* r, LONG& result) {
    const auto key = std::make_pair(entry, op);
    ++s.counts[key];
    s.log[entry].push_back(op);
    Call& c = s.last[key];
    // Clears the previous call first, so a shorter record doesn't leave old slots behind.
    c = Call{};
    c.handle = handle;
    // Spreads the struct's fields over slots 0 to 2, so a test reads them like any other record.
    if (r && entry == FAKE_KIND_SNMP && op == LEGACY_SNMP_OPEN) {
        const auto* open = reinterpret_cast<const SNMPLEGACY_OPEN_RECORD*>(r);
        c.slots[0] = open->kind;
        c.slots[1] = reinterpret_cast<UINT_PTR>(open->address);
        c.slots[2] = open->port;
    } else if (r) {
        std::memcpy(c.slots, r, slotCount(entry, op) * sizeof(UINT_PTR));
    }
    auto& queue = s.results[key];
    // With nothing queued, the caller goes on to its default behaviour. The logging above has
    // happened either way.
    if (queue.empty())
        return false;
    result = queue.front();
    queue.pop_front();
    return true;
}

void write(State& s, const void* data, DWORD length, DWORD* done) {
    // With a chunk of 4 and a length of 10, 4 bytes are kept and 4 is reported, so the caller has
    // to send the other 6 in further calls. A chunk of 0 accepts nothing.
    const DWORD n = length < s.writeChunk ? length : s.writeChunk;
    s.written.append(static_cast<const char*>(data), n);
    *done = n;
    // The wait happens while the entry still holds the state lock, so other calls and controls
    // wait too.
    if (s.callMs)
        platform::os::sleepMs(s.callMs);
}

void read(State& s, void* buffer, DWORD size, DWORD* got) {
    // Data is used up as it is read: 10 bytes read with a size of 4 come out as 4, 4, 2 and then
    // 0.
    const DWORD n = static_cast<DWORD>(s.readData.size() < size ? s.readData.size() : size);
    std::memcpy(buffer, s.readData.data(), n);
    s.readData.erase(0, n);
    *got = n;
    if (s.callMs)
        platform::os::sleepMs(s.callMs);
}

void deviceId(State& s, void* buffer, DWORD size, DWORD* length) {
    // Counts down the empty answers: with 2 set, two calls report length 0 and the third gives the
    // identifier.
    if (s.emptyIdAnswers > 0) {
        --s.emptyIdAnswers;
        *length = 0;
        return;
    }
    // Unlike read data, the identifier stays for later calls. It is cut to the buffer size and
    // gets no terminator.
    const DWORD n = static_cast<DWORD>(s.deviceId.size() < size ? s.deviceId.size() : size);
    std::memcpy(buffer, s.deviceId.data(), n);
    *length = n;
}

// The operations the standard, MFP-kit and USB libraries share.
LONG common(State& s, DWORD op, UINT_PTR* r) {
    // Expects the caller to hold the state lock. Operations not listed succeed with 0 and touch no
    // output.
    switch (op) {
    case LEGACY_KIND_WRITE:
        write(s, at<const void>(r, 0), static_cast<DWORD>(r[1]), at<DWORD>(r, 2));
        return 0;
    case LEGACY_KIND_READ:
        read(s, at<void>(r, 0), static_cast<DWORD>(r[1]), at<DWORD>(r, 2));
        return 0;
    case LEGACY_KIND_CHECK:
        *at<DWORD>(r, 0) = s.transferState;
        *at<DWORD>(r, 1) = s.transferDone;
        return 0;
    case LEGACY_KIND_DEVICE_ID:
        deviceId(s, at<void>(r, 0), static_cast<DWORD>(r[1]), at<DWORD>(r, 2));
        return 0;
    case LEGACY_KIND_STATUS:
        *at<BYTE>(r, 0) = s.status;
        return 0;
    default:
        return 0;
    }
}

LONG kindEntry(int entry, UINT_PTR openHandle, DWORD op, UINT_PTR handle, UINT_PTR* r) {
    State& s = state();
    std::lock_guard g(s.lock);
    LONG result = 0;
    // A queued result ends the call here, so a scripted open stores no handle, even when the
    // result is 0.
    if (record(s, entry, op, handle, r, result))
        return result;
    if (op == LEGACY_KIND_OPEN) {
        // The MFP-kit open returns its handle through record slot 2; for the others the handle
        // argument is itself the address to store it at.
        UINT_PTR* out =
            entry == FAKE_KIND_MFP ? at<UINT_PTR>(r, 2) : reinterpret_cast<UINT_PTR*>(handle);
        *out = openHandle;
        return 0;
    }
    return common(s, op, r);
}

} // namespace

SUITE_API LONG DEFPR_IO_IF(DWORD op, UINT_PTR handle, UINT_PTR* r) {
    return kindEntry(FAKE_KIND_STANDARD, 0x11, op, handle, r);
}

SUITE_API LONG MFPI_IO_IF(DWORD op, UINT_PTR handle, UINT_PTR* r) {
    if (op == LEGACY_KIND_OPEN && r && r[5]) {
        // The text is copied now because the recorded slot keeps only its address. This lock must
        // be released before kindEntry takes the same non-recursive mutex, hence the inner scope.
        std::lock_guard g(state().lock);
        state().mfpLanguageId = at<const char>(r, 5);
    }
    return kindEntry(FAKE_KIND_MFP, 0x33, op, handle, r);
}

SUITE_API LONG USB_IO_IF(DWORD op, UINT_PTR handle, UINT_PTR* r) {
    return kindEntry(FAKE_KIND_USB, 0x44, op, handle, r);
}

// The USB-to-parallel library's operations, as far as they differ, map onto the shared ones.
SUITE_API LONG USBtoLPT_IO_IF(DWORD op, UINT_PTR handle, UINT_PTR* r) {
    State& s = state();
    std::lock_guard g(s.lock);
    LONG result = 0;
    if (record(s, FAKE_KIND_ULT, op, handle, r, result))
        return result;
    switch (op) {
    case LEGACY_KIND_OPEN:
        *reinterpret_cast<UINT_PTR*>(handle) = 0x55;
        return 0;
    case LEGACY_ULT_CAPS:
        *at<DWORD>(r, 0) = 7;
        return 0;
    // Same slot layout as the shared operation, so only the number is translated; the log keeps
    // the original one.
    case LEGACY_ULT_DEVICE_ID:
        return common(s, LEGACY_KIND_DEVICE_ID, r);
    case LEGACY_ULT_STATUS:
        return common(s, LEGACY_KIND_STATUS, r);
    default:
        return common(s, op, r);
    }
}

SUITE_API LONG Snmplegacy_IO_IF(DWORD op, UINT_PTR handle, UINT_PTR* r) {
    State& s = state();
    std::lock_guard g(s.lock);
    LONG result = 0;
    if (record(s, FAKE_KIND_SNMP, op, handle, r, result))
        return result;
    switch (op) {
    case LEGACY_SNMP_OPEN:
        // The handle is the return value itself, so a result queued for the open replaces the
        // handle.
        return 0x66;
    case LEGACY_SNMP_STATUS:
        return s.snmpStatus;
    case LEGACY_SNMP_CLOSE:
        return 1;
    default:
        return 0;
    }
}

SUITE_API LONG Vtarlpt_IO_IF(DWORD op, UINT_PTR handle, LONG, UINT_PTR* r) {
    State& s = state();
    std::lock_guard g(s.lock);
    // Noted before the queue is consulted, so a connect scripted to fail is counted too. Slot 2
    // must point to the parameters, which are read now because only the address is recorded.
    if (op == LEGACY_LPT_CONNECT)
        s.connectModes.push_back(at<DEVIO_TRANSFER_PARAMS>(r, 2)->transferMode);
    LONG result = 0;
    if (record(s, FAKE_KIND_LPT, op, handle, r, result))
        return result;
    switch (op) {
    case LEGACY_LPT_CONNECT:
        *reinterpret_cast<UINT_PTR*>(handle) = 0x22;
        return 0;
    case LEGACY_LPT_TRANSFER_STATE:
        *at<DWORD>(r, 0) = s.transferState;
        *at<DWORD>(r, 1) = s.transferDone;
        return 0;
    // Makes up a handle from slot 0, so a test can tell allocations apart: 0x100 gives 0x7100.
    case LEGACY_LPT_MEMORY_ALLOC:
        *at<UINT_PTR>(r, 1) = 0x7000 + r[0];
        return 0;
    case LEGACY_LPT_WRITE_READ:
        // One call goes one way: a non-zero slot 0 means a write using slots 0 to 2, otherwise a
        // read using slots 3 to 5.
        if (r[0])
            write(s, at<const void>(r, 0), static_cast<DWORD>(r[1]), at<DWORD>(r, 2));
        else
            read(s, at<void>(r, 3), static_cast<DWORD>(r[4]), at<DWORD>(r, 5));
        return 0;
    case LEGACY_LPT_READ_STATUS:
        *at<BYTE>(r, 0) = s.status;
        return 0;
    case LEGACY_LPT_DEVICE_ID:
        deviceId(s, at<void>(r, 0), static_cast<DWORD>(r[1]), at<DWORD>(r, 2));
        return 0;
    case LEGACY_LPT_CAPS:
        *at<DWORD>(r, 0) = 3;
        return 0;
    default:
        return 0;
    }
}

SUITE_API void FakeKind_Reset(void) {
    State& s = state();
    std::lock_guard g(s.lock);
    // Fields are reset one by one because the mutex makes State unassignable. The values must
    // match State's initialisers, and a new field needs a line here as well.
    s.results.clear();
    s.counts.clear();
    s.last.clear();
    s.log.clear();
    s.connectModes.clear();
    s.mfpLanguageId.clear();
    s.writeChunk = 0xFFFFFFFF;
    s.callMs = 0;
    s.readData.clear();
    s.status = 0xD8;
    s.deviceId.clear();
    s.emptyIdAnswers = 0;
    s.transferState = 1;
    s.transferDone = 0;
    s.snmpStatus = 3;
    s.written.clear();
}

SUITE_API void FakeKind_Queue(int entry, DWORD operation, LONG result) {
    std::lock_guard g(state().lock);
    state().results[{entry, operation}].push_back(result);
}

SUITE_API DWORD FakeKind_Calls(int entry, DWORD operation) {
    std::lock_guard g(state().lock);
    // An operation that was never called gets a fresh entry, which reads as 0.
    return state().counts[{entry, operation}];
}

SUITE_API DWORD FakeKind_Log(int entry, DWORD* out, DWORD max) {
    std::lock_guard g(state().lock);
    const auto& log = state().log[entry];
    // Copies at most max operations but returns the full count, so a larger result means the list
    // was cut.
    for (DWORD i = 0; i < max && i < log.size(); ++i)
        out[i] = log[i];
    return static_cast<DWORD>(log.size());
}

SUITE_API UINT_PTR FakeKind_LastHandle(int entry, DWORD operation) {
    std::lock_guard g(state().lock);
    return state().last[{entry, operation}].handle;
}

SUITE_API UINT_PTR FakeKind_LastSlot(int entry, DWORD operation, DWORD index) {
    std::lock_guard g(state().lock);
    // An index past the last slot, or an operation never called, gives 0.
    return index < FAKE_KIND_RECORD_SLOTS ? state().last[{entry, operation}].slots[index] : 0;
}

SUITE_API DWORD FakeKind_MfpLanguageId(char* out, DWORD size) {
    std::lock_guard g(state().lock);
    const auto& id = state().mfpLanguageId;
    if (size == 0)
        return static_cast<DWORD>(id.size());
    // Leaves room for the terminator: "ABCDE" with a size of 4 gives "ABC" and returns 5. A size
    // of 0 has returned already, which keeps size - 1 from wrapping.
    const std::size_t n = id.size() < size - 1 ? id.size() : size - 1;
    std::memcpy(out, id.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(id.size());
}

SUITE_API DWORD FakeKind_ConnectMode(DWORD index) {
    std::lock_guard g(state().lock);
    const auto& modes = state().connectModes;
    // 0xFFFFFFFF means there was no connect with that index.
    return index < modes.size() ? modes[index] : 0xFFFFFFFF;
}

SUITE_API void FakeKind_SetWriteChunk(DWORD bytes) {
    std::lock_guard g(state().lock);
    state().writeChunk = bytes;
}

SUITE_API void FakeKind_SetCallMs(DWORD ms) {
    std::lock_guard g(state().lock);
    state().callMs = ms;
}

SUITE_API void FakeKind_SetReadData(const char* data, DWORD length) {
    std::lock_guard g(state().lock);
    // Replaces whatever is still unread. The explicit length lets the data contain zero bytes.
    state().readData.assign(data, length);
}

SUITE_API void FakeKind_SetStatus(BYTE status) {
    std::lock_guard g(state().lock);
    state().status = status;
}

SUITE_API void FakeKind_SetDeviceId(const char* id, DWORD emptyAnswers) {
    std::lock_guard g(state().lock);
    state().deviceId = id;
    state().emptyIdAnswers = emptyAnswers;
}

SUITE_API void FakeKind_SetTransfer(DWORD transferState, DWORD done) {
    std::lock_guard g(state().lock);
    state().transferState = transferState;
    state().transferDone = done;
}

SUITE_API void FakeKind_SetSnmpStatus(LONG value) {
    std::lock_guard g(state().lock);
    state().snmpStatus = value;
}

SUITE_API DWORD FakeKind_Written(char* out, DWORD size) {
    std::lock_guard g(state().lock);
    const auto& w = state().written;
    // Returns the full length even when the copy is cut, adds no terminator and leaves the bytes
    // in place.
    const DWORD n = static_cast<DWORD>(w.size() < size ? w.size() : size);
    std::memcpy(out, w.data(), n);
    return static_cast<DWORD>(w.size());
}
