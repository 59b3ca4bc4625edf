// Answers that a library's own thread delivers to a call waiting for them (a direct-IP connect,
// an SNMP reply). Each call registers a slot of its own under a fresh number, which the library
// hands back to its callback as user data; the slot goes when the call stops waiting, so that a
// late answer finds nothing and does nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace velmora::device {

template <typename Slot> class PendingAnswers {
public:
    // A waiting call's slot, registered for its lifetime.
    class Ticket {
    public:
        explicit Ticket(PendingAnswers& table) : m_table(table), m_slot(std::make_shared<Slot>()) {
            std::lock_guard lock(m_table.m_mutex);
            m_id = m_table.m_next++;
            m_table.m_slots[m_id] = m_slot;
        }
        ~Ticket() {
            std::lock_guard lock(m_table.m_mutex);
            m_table.m_slots.erase(m_id);
        }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

        uintptr_t id() const { return m_id; }
        Slot& operator*() const { return *m_slot; }
        Slot* operator->() const { return m_slot.get(); }

    private:
        PendingAnswers& m_table;
        std::shared_ptr<Slot> m_slot;
        uintptr_t m_id = 0;
    };

    // The slot of a call that still waits, or null.
    std::shared_ptr<Slot> find(uintptr_t id) {
        std::lock_guard lock(m_mutex);
        auto found = m_slots.find(id);
        return found == m_slots.end() ? nullptr : found->second;
    }

private:
    std::mutex m_mutex;
    std::map<uintptr_t, std::shared_ptr<Slot>> m_slots;
    uintptr_t m_next = 1;
};

} // namespace velmora::device
