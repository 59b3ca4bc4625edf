// Live handles of a port library: a handle is the address of its record, valid from open to
// close. Looking a handle up never touches freed memory, so a closed or foreign handle is told
// apart (the library answers 6) and a record stays alive while a call still uses it.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/os/wintypes.h"

namespace platform::devnode {

template <typename T> class HandleTable {
public:
    HANDLE add(std::shared_ptr<T> record) {
        HANDLE h = record.get();
        std::lock_guard<std::mutex> g(m_lock);
        m_records[h] = std::move(record);
        return h;
    }
    std::shared_ptr<T> find(HANDLE h) {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_records.find(h);
        return it == m_records.end() ? nullptr : it->second;
    }
    std::shared_ptr<T> remove(HANDLE h) {
        std::lock_guard<std::mutex> g(m_lock);
        auto it = m_records.find(h);
        if (it == m_records.end())
            return nullptr;
        auto record = std::move(it->second);
        m_records.erase(it);
        return record;
    }

private:
    std::mutex m_lock;
    std::map<HANDLE, std::shared_ptr<T>> m_records;
};

} // namespace platform::devnode
