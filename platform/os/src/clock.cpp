// The process's injectable clock: the real monotonic clock, or one a test installed.
#include "platform/os/clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform::os {

namespace {

class RealClock final : public Clock {
public:
    uint64_t steadyMs() override {
        using namespace std::chrono;
        return static_cast<uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    void sleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};

RealClock g_realClock;
std::atomic<Clock*> g_clock{nullptr};

} // namespace

Clock::~Clock() = default;

Clock& clock() {
    Clock* installed = g_clock.load(std::memory_order_acquire);
    return installed ? *installed : g_realClock;
}

void setClock(Clock* replacement) {
    g_clock.store(replacement, std::memory_order_release);
}

uint64_t steadyMs() {
    return clock().steadyMs();
}

void sleepMs(uint32_t ms) {
    clock().sleepMs(ms);
}

uint32_t tickCount() {
    return static_cast<uint32_t>(clock().steadyMs());
}

struct ManualClock::State {
    mutable std::mutex mutex;
    uint64_t now = 0;
    uint64_t slept = 0;
    uint64_t count = 0;
};

ManualClock::ManualClock(uint64_t startMs) : m_state(new State) {
    m_state->now = startMs;
}

ManualClock::~ManualClock() {
    delete m_state;
}

uint64_t ManualClock::steadyMs() {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->now;
}

void ManualClock::sleepMs(uint32_t ms) {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->now += ms;
        m_state->slept += ms;
        ++m_state->count;
    }
    // Time does not pass here, but other threads get the processor, so that a polling loop
    // on a manual clock does not starve the thread it waits for.
    std::this_thread::yield();
}

void ManualClock::advance(uint64_t ms) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->now += ms;
}

uint64_t ManualClock::sleptMs() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->slept;
}

uint64_t ManualClock::sleepCount() const {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->count;
}

} // namespace platform::os
