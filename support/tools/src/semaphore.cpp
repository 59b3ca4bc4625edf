// Exports of the named-lock table and the value helpers that it serialises.
#include "tools/semaphore.h"

#include "lock-name.h"
#include "platform/os/export-guard.h"
#include "semaphore-table.h"

namespace tools {

namespace {

// Puts a C interface on the process-wide lock table and adds small value helpers that pass through
// one pinned lock of that table. The exports run inside a guard, and those that report success
// turn the table's answer into 1 or 0. SemaphoreControlBegin has to come first: while the table is
// off, create fails, so the increment, decrement and set helpers give 0.
constexpr uint32_t kValueOpTries = 60;

// Registers and takes the lock of the value helpers and leaves it at once.
bool passValueLock() {
    SemaphoreTable& table = processLockTable();
    // Repeating the create on each call is cheap in slots, as a known name returns true without a
    // new one; it also brings the lock back after the table was ended and begun again.
    if (!table.create(VALUE_OP_SEMAPHORE_CONTROL, LockKind::Pinned)) {
        return false;
    }
    // 60 waits of 1 ms with 59 pauses of 500 ms between them give up after about 29.6 s.
    EntryResult r = table.entry(VALUE_OP_SEMAPHORE_CONTROL, kValueOpTries);
    if (r == EntryResult::Failed) {
        return false;
    }
    table.leave(VALUE_OP_SEMAPHORE_CONTROL);
    return true;
}

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::guardedVoid;
using platform::os::kResultOnly;
using tools::EntryResult;
using tools::LockKind;
using tools::LockName;
using tools::processLockTable;

SUITE_API void SemaphoreControlBegin(void) {
    guardedVoid(kResultOnly, [] { processLockTable().begin(); });
}

SUITE_API int SemaphoreControlEnd(void) {
    return guarded(kResultOnly, 0, [] { return processLockTable().end() ? 1 : 0; });
}

SUITE_API BOOL SemaphoreCreate(const char* text, UINT_PTR value) {
    return guarded<BOOL>(kResultOnly, 0, [&] {
        return processLockTable().create(LockName(text, value).view(), LockKind::Caller) ? 1 : 0;
    });
}

SUITE_API void SemaphoreRelease(const char* text, UINT_PTR value) {
    guardedVoid(kResultOnly, [&] { processLockTable().release(LockName(text, value).view()); });
}

SUITE_API BOOL SemaphoreEntry(const char* text, UINT_PTR value, UINT tries) {
    return guarded<BOOL>(kResultOnly, 0, [&] {
        // Only Failed gives 0. A name without a slot (Unknown) gives 1 as well, although no lock
        // was taken.
        return processLockTable().entry(text, value, tries) == EntryResult::Failed ? 0 : 1;
    });
}

SUITE_API void SemaphoreLeave(const char* text, UINT_PTR value) {
    guardedVoid(kResultOnly, [&] { processLockTable().leave(text, value); });
}

SUITE_API BOOL SemaphoreIsEntry(const char* text, UINT_PTR value) {
    return guarded<BOOL>(kResultOnly, 0, [&] {
        return processLockTable().isEntry(LockName(text, value).view()) ? 1 : 0;
    });
}

SUITE_API BOOL SemaphoreIsExist(const char* text, UINT_PTR value) {
    return guarded<BOOL>(kResultOnly, 0, [&] {
        return processLockTable().isExist(LockName(text, value).view()) ? 1 : 0;
    });
}

SUITE_API int IncrementValue(int value) {
    return guarded(kResultOnly, 0, [&] {
        // The sum is done unsigned, so the largest int wraps to the smallest without signed
        // overflow. A result of 0 means the lock was not passed, or that value was -1.
        return tools::passValueLock() ? static_cast<int>(static_cast<unsigned>(value) + 1u) : 0;
    });
}

SUITE_API int DecrementValue(int value) {
    return guarded(kResultOnly, 0, [&] {
        return tools::passValueLock() ? static_cast<int>(static_cast<unsigned>(value) - 1u) : 0;
    });
}

SUITE_API int SetValue(int* /*target*/, int value) {
    return guarded(kResultOnly, 0, [&] { return tools::passValueLock() ? value : 0; });
}

SUITE_API int ResetValue(int* /*target*/) {
    return guarded(kResultOnly, 0, [] {
        tools::passValueLock();
        return 0;
    });
}
