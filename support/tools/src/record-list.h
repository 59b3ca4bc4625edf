// Internals of the record lists shared by the list exports, the tracked blocks and the CSV
// writer: the list lock and the record layout.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "tools/memory.h"

namespace tools {

// Holds HEAP_SEMAPHORE_CONTROL (60 tries) for a scope. The lock is registered by the first
// list operation of the process and stays registered, so list operations are serialised at all
// times. held() is false while the lock table is off or the lock was not taken.
class ListLock {
public:
    ListLock();
    ~ListLock();
    bool held() const { return m_held; }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    bool m_held = false;
};

// True when p points at a list head (signature "HEAPMNGR" in any case).
bool isListHead(const void* p);

// The data records of a list in order, each cut off at (and the walk stopped by) a record
// longer than maxLen. The caller holds the list lock.
std::vector<std::string> listRecordsLocked(const HEAPMNGR_HEAD* head, size_t maxLen);

} // namespace tools
