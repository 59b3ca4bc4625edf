// FILETIME arithmetic: 100-nanosecond intervals since 1 January 1601 (UTC).
#pragma once

#include <cstdint>
#include <ctime>

#include "tools/types.h"

namespace tools {

// Seconds from 1 January 1601 to 1 January 1970.
inline constexpr int64_t kUnixEpochSeconds = 11'644'473'600;
inline constexpr int64_t kIntervalsPerSecond = 10'000'000;

inline uint64_t fileTimeValue(const FILETIME& t) {
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

inline FILETIME makeFileTime(uint64_t value) {
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    t.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return t;
}

// A Unix time as a FILETIME (times before 1601 become 0).
inline FILETIME fileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    int64_t total = (seconds + kUnixEpochSeconds) * kIntervalsPerSecond + nanoseconds / 100;
    return makeFileTime(total < 0 ? 0 : static_cast<uint64_t>(total));
}

} // namespace tools
