// Small helpers shared inside platform_os: errno to Win32 codes, owned descriptors, OFD byte
// locks, and opening the per-user files that back locks and mappings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::os::detail {

// The Win32 code that stands for an errno value.
uint32_t errorFromErrno(int err) noexcept;
// Sets the last error from errno (or the given value).
void setLastErrorFromErrno(int err) noexcept;
void setLastErrorFromErrno() noexcept;

// An owned file descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

enum class LockKind { Read, Write, Unlock };

// One non-blocking attempt at an OFD lock of one byte. Returns 1 when set, 0 when another open
// file description holds a conflicting lock, -1 on another error (errno set).
int tryByteLock(int fd, off_t byte, LockKind kind) noexcept;

// Repeats tryByteLock with short real sleeps (1 to 5 ms) until it succeeds or timeoutMs of real
// time have passed (0xFFFFFFFF: no limit). Same results as tryByteLock. Real time is used, not
// the injectable clock, so that locks keep working while a test has a manual clock installed.
int waitByteLock(int fd, off_t byte, LockKind kind, uint32_t timeoutMs) noexcept;

// Sleeps for the real time given (short lock-poll pauses).
void realSleepUs(long microseconds) noexcept;

// Opens (creating with mode 0600 when missing) <runtimeFolder>/<prefix><escaped name> for
// reading and writing: no link is followed, and the file must be a regular file of the effective
// user. Invalid on failure, with the last error set.
UniqueFd openRuntimeObjectFile(std::string_view prefix, std::string_view name, bool create);

// Reads or writes the whole buffer, retrying after interruptions and short transfers.
bool writeAll(int fd, const void* data, size_t size) noexcept;

// ASCII case-insensitive comparison of two texts.
bool equalsNoCase(std::string_view a, std::string_view b) noexcept;

// The value of a hex digit (either case), or -1.
int hexDigit(char c) noexcept;

// The text without leading and trailing spaces and tabs.
std::string_view trimBlanks(std::string_view text) noexcept;

} // namespace platform::os::detail
