// Time and delays go through one injectable clock, so that a test checks a 5-second retry or a
// 500 ms poll without waiting for it.
#pragma once

#include <cstdint>

#include "platform/os/export.h"

namespace platform::os {

class PLATFORM_API Clock {
public:
    virtual ~Clock();
    // Milliseconds of a monotonic clock (the origin is arbitrary).
    virtual uint64_t steadyMs() = 0;
    // Blocks the calling thread for ms milliseconds (a fake clock may advance time instead).
    virtual void sleepMs(uint32_t ms) = 0;
};

// The process's clock: the real one unless a test installed another.
PLATFORM_API Clock& clock();

// Installs a clock for the whole process (nullptr restores the real clock). The caller keeps
// ownership and must keep it alive while installed. Not for use while other threads sleep.
PLATFORM_API void setClock(Clock* replacement);

// Shorthands for clock().steadyMs() and clock().sleepMs(ms).
PLATFORM_API uint64_t steadyMs();
PLATFORM_API void sleepMs(uint32_t ms);

// A 32-bit millisecond tick count that wraps, as callers of a tick counter expect.
PLATFORM_API uint32_t tickCount();

// A clock for tests: time stands still until advanced; sleepMs advances it at once and records
// the request. Thread-safe.
class PLATFORM_API ManualClock final : public Clock {
public:
    explicit ManualClock(uint64_t startMs = 1'000'000);
    ~ManualClock() override;
    uint64_t steadyMs() override;
    void sleepMs(uint32_t ms) override;
    void advance(uint64_t ms);
    // Total of all sleeps requested so far, and how many there were.
    uint64_t sleptMs() const;
    uint64_t sleepCount() const;

private:
    struct State;
    State* m_state;
};

// Installs a clock for the lifetime of the guard (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) { setClock(&c); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace platform::os
