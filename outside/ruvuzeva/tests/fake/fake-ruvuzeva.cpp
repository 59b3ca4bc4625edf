// A scripted stand-in for the parallel-port library: it answers each operation with the result a
// test queued for it (0 when none), logs every call, and lets the test read what it was given.
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ruvuzeva/ruvuzeva.h"

namespace {

// What the test scripts and what the library was given, one instance per loaded module. The
// exported functions take the lock before they touch it.
struct State {
    std::mutex lock;
    // Results waiting per operation, used in the order queued; each serves one call.
    std::map<DWORD, std::deque<int>> results;
    std::vector<DWORD> calls;
    std::vector<DWORD> openModes;  // the transfer mode each open was given
    // The default exceeds what a test writes, so a write is taken whole unless the test sets a
    // limit.
    DWORD writeChunk = 0xFFFFFFFF; // bytes one write takes
    std::string written;
    BYTE status = 0xD8;
    DWORD params[8] = {}; // the last parameters sent
    DWORD transferState = 1, transferDone = 0;
    std::string deviceId;
};

State& state() {
    static State s;
    return s;
}

// Takes the next queued result for an operation, or 0 when its queue is empty. The caller must
// already hold the lock.
int next(State& s, DWORD op) {
    auto& q = s.results[op];
    if (q.empty())
        return 0;
    int r = q.front();
    q.pop_front();
    return r;
}

} // namespace

SUITE_API int Vzublpt_IO_IF(DWORD op, DWORD, DWORD, UINT_PTR* b) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Logged before the result is chosen, so calls that are told to fail show up too.
    s.calls.push_back(op);
    // Failed opens are recorded as well, so index 1 is the retry after a first open that failed.
    if (op == VZUBLPT_OPEN)
        s.openModes.push_back(*reinterpret_cast<DWORD*>(b[3]));
    int r = next(s, op);
    // A scripted failure returns before any output slot is written and before any data is taken.
    if (r != 0)
        return r;
    switch (op) {
    case VZUBLPT_OPEN:
        *reinterpret_cast<DWORD*>(b[2]) = 7;
        break;
    case VZUBLPT_SET_PARAMS:
        std::memcpy(s.params, reinterpret_cast<DWORD*>(b[0]), sizeof s.params);
        break;
    case VZUBLPT_STATUS:
        *reinterpret_cast<BYTE*>(b[0]) = s.status;
        break;
    case VZUBLPT_WRITE_READ:
        if (b[0]) {
            // With a chunk of 4, a 10-byte write takes 4 bytes and reports 4, so the caller has to
            // come back with the rest. A chunk of 0 plays a printer that accepts nothing.
            DWORD n =
                static_cast<DWORD>(b[1]) < s.writeChunk ? static_cast<DWORD>(b[1]) : s.writeChunk;
            s.written.append(reinterpret_cast<const char*>(b[0]), n);
            *reinterpret_cast<DWORD*>(b[2]) = n;
        }
        break;
    case VZUBLPT_TRANSFER_STATE:
        *reinterpret_cast<DWORD*>(b[0]) = s.transferState;
        *reinterpret_cast<DWORD*>(b[1]) = s.transferDone;
        break;
    case VZUBLPT_DEVICE_ID: {
        DWORD n = static_cast<DWORD>(s.deviceId.size());
        // Copies no more than the buffer holds and adds no NUL.
        std::memcpy(reinterpret_cast<char*>(b[0]), s.deviceId.data(), n < b[1] ? n : b[1]);
        *reinterpret_cast<DWORD*>(b[2]) = n; // as long as the device says, not what fits
        break;
    }
    default:
        break;
    }
    return 0;
}

// Test controls.
SUITE_API void FakeLpt_Reset() {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.results.clear();
    s.calls.clear();
    s.openModes.clear();
    s.writeChunk = 0xFFFFFFFF;
    s.written.clear();
    s.status = 0xD8;
    s.transferState = 1;
    s.transferDone = 0;
    s.deviceId.clear();
}

// Queue the same operation twice to script two calls in a row, such as an open and its retry.
SUITE_API void FakeLpt_QueueResult(DWORD op, int result) {
    std::lock_guard<std::mutex> g(state().lock);
    state().results[op].push_back(result);
}

SUITE_API void FakeLpt_SetWriteChunk(DWORD bytes) {
    std::lock_guard<std::mutex> g(state().lock);
    state().writeChunk = bytes;
}

SUITE_API void FakeLpt_SetStatus(BYTE status) {
    std::lock_guard<std::mutex> g(state().lock);
    state().status = status;
}

// The pair answered to every state query until it is changed; no bytes are really sent in the
// background.
SUITE_API void FakeLpt_SetTransfer(DWORD transferState, DWORD done) {
    std::lock_guard<std::mutex> g(state().lock);
    state().transferState = transferState;
    state().transferDone = done;
}

SUITE_API void FakeLpt_SetDeviceId(const char* id) {
    std::lock_guard<std::mutex> g(state().lock);
    state().deviceId = id;
}

// Copies the log of operations; returns how many there were.
SUITE_API DWORD FakeLpt_Calls(DWORD* out, DWORD max) {
    // The return value is the full count and may exceed max, so the caller must clamp it before
    // using it as a length.
    std::lock_guard<std::mutex> g(state().lock);
    auto& c = state().calls;
    for (DWORD i = 0; i < max && i < c.size(); ++i)
        out[i] = c[i];
    return static_cast<DWORD>(c.size());
}

SUITE_API DWORD FakeLpt_OpenMode(DWORD index) {
    std::lock_guard<std::mutex> g(state().lock);
    auto& m = state().openModes;
    // All bits set marks an open that never happened.
    return index < m.size() ? m[index] : 0xFFFFFFFF;
}

// The caller's array must hold eight DWORDs, 32 bytes.
SUITE_API void FakeLpt_Params(DWORD* out8) {
    std::lock_guard<std::mutex> g(state().lock);
    std::memcpy(out8, state().params, sizeof state().params);
}

// Copies at most size bytes without a NUL and returns the total written, which may be larger than
// size.
SUITE_API DWORD FakeLpt_Written(char* out, DWORD size) {
    std::lock_guard<std::mutex> g(state().lock);
    auto& w = state().written;
    DWORD n = static_cast<DWORD>(w.size() < size ? w.size() : size);
    std::memcpy(out, w.data(), n);
    return static_cast<DWORD>(w.size());
}
