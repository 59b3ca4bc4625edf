// The named lock through which the setup engine keeps its device exchanges apart: the status
// thread takes it with one try around each status query, the user-interface thread around its
// own device calls. It is a Tools named semaphore, registered while the status thread runs; while
// it is not registered, entering it succeeds at once without locking anything.
#pragma once

#include "tools/semaphore.h"

namespace setup {

inline constexpr const char* kStatusLock = "PRINTER_STATUS_OVSERVING";
// The tries for the status lock around a password certification or change.
inline constexpr unsigned kPasswordLockTries = 180;

// One entry of the status lock, left when the object goes.
class StatusLockEntry {
public:
    // tries: as SemaphoreEntry (each try waits 1 ms, with a pause between tries).
    explicit StatusLockEntry(unsigned tries) : m_owns(SemaphoreEntry(kStatusLock, 0, tries) != 0) {}
    ~StatusLockEntry() { leave(); }
    StatusLockEntry(const StatusLockEntry&) = delete;
    StatusLockEntry& operator=(const StatusLockEntry&) = delete;

    bool owns() const { return m_owns; }
    void leave() {
        if (m_owns) {
            SemaphoreLeave(kStatusLock, 0);
            m_owns = false;
        }
    }

private:
    bool m_owns;
};

} // namespace setup
