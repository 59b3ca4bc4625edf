// Helpers shared inside platform_os: errno mapping, descriptors, OFD byte locks, runtime files.
#include "posix-util.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/lasterror.h"
#include "platform/os/runtime.h"

namespace platform::os::detail {

// These helpers turn failed system calls into last-error codes and supply the descriptor, lock,
// file and text primitives used elsewhere in the library. Locking is layered: waitByteLock polls
// tryByteLock and pauses with realSleepUs between attempts, so a wait keeps no state beyond its
// own deadline. Files are opened through a UniqueFd, so an early return closes them. The text
// functions look at ASCII only and do not depend on the locale.
uint32_t errorFromErrno(int err) noexcept {
    switch (err) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    // With O_NOFOLLOW, opening a symbolic link fails with ELOOP, so a link in place of a runtime
    // file is reported as access denied.
    case ELOOP:
    case EISDIR:
        return kErrorAccessDenied;
    case EROFS:
        return kErrorWriteProtect;
    case EBADF:
        return kErrorInvalidHandle;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case EEXIST:
        return kErrorFileExists;
    case EINVAL:
        return kErrorInvalidParameter;
    case ENAMETOOLONG:
        return kErrorInvalidName;
    case EBUSY:
        return kErrorBusy;
    case EAGAIN:
        return kErrorSharingViolation;
    case ETIMEDOUT:
        return kErrorTimeout;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return kErrorDiskFull;
    case EIO:
        return kErrorGenFailure;
    case ENOSYS:
    case EOPNOTSUPP:
        return kErrorNotSupported;
    default:
        return kErrorGenFailure;
    }
}

void setLastErrorFromErrno(int err) noexcept {
    setLastError(errorFromErrno(err));
}
void setLastErrorFromErrno() noexcept {
    setLastErrorFromErrno(errno);
}

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

// The lock belongs to the open file description, so two separate opens conflict even inside one
// process, while a new kind set through the same description replaces the old one. That is how a
// write lock is turned into a read lock.
int tryByteLock(int fd, off_t byte, LockKind kind) noexcept {
    // Zeroing matters beyond tidiness: OFD lock commands require l_pid to be 0 and fail with
    // EINVAL otherwise.
    struct flock fl = {};
    fl.l_type = kind == LockKind::Read ? F_RDLCK : kind == LockKind::Write ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
            return 1;
        }
        if (errno == EINTR) {
            continue;
        }
        // Either errno value may report a conflicting lock; both mean "held by another", which a
        // caller can wait out, unlike -1.
        return (errno == EAGAIN || errno == EACCES) ? 0 : -1;
    }
}

void realSleepUs(long microseconds) noexcept {
    struct timespec ts = {microseconds / 1'000'000, (microseconds % 1'000'000) * 1000};
    // An interrupted nanosleep stores the time left in ts, so the next round sleeps only the
    // remainder.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// The lock is tried before the clock is checked, so a timeout of 0 still makes one attempt. With 4
// ms and ideal timing the attempts fall at 0, 1, 3 and 4 ms: the third pause would be 3 ms but is
// cut to the 1 ms left.
int waitByteLock(int fd, off_t byte, LockKind kind, uint32_t timeoutMs) noexcept {
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    long pauseUs = 1000;
    for (;;) {
        int r = tryByteLock(fd, byte, kind);
        if (r != 0) {
            return r;
        }
        if (timeoutMs != 0xFFFFFFFFu) {
            auto now = steady_clock::now();
            if (now >= deadline) {
                return 0;
            }
            auto leftUs =
                std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
            // The lower bound of 1 covers a remainder under one microsecond, which the cast rounds
            // down to 0.
            realSleepUs(std::min<long>(pauseUs, std::max<long>(leftUs, 1)));
        } else {
            realSleepUs(pauseUs);
        }
        pauseUs = std::min<long>(pauseUs + 1000, 5000);
    }
}

UniqueFd openRuntimeObjectFile(std::string_view prefix, std::string_view name, bool create) {
    std::filesystem::path folder = runtimeFolder();
    if (folder.empty()) {
        return UniqueFd();
    }
    std::string file(prefix);
    file += escapeObjectName(name);
    std::filesystem::path path = folder / file;
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    UniqueFd fd(::open(path.c_str(), flags, 0600));
    if (!fd.valid()) {
        setLastErrorFromErrno();
        return fd;
    }
    // The checks use the opened descriptor, not the path, so they describe the very file that is
    // returned even if the name is replaced meanwhile.
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0) {
        setLastErrorFromErrno();
        return UniqueFd();
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        setLastError(kErrorAccessDenied);
        return UniqueFd();
    }
    return fd;
}

// On failure errno tells the reason, and part of the data may already have been written.
bool writeAll(int fd, const void* data, size_t size) noexcept {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            // A write of 0 bytes sets no errno, so one is supplied here; retrying instead could
            // loop forever.
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

static char lowerAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

int hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Text made only of blanks gives an empty view, since b stops at e. The result points into the
// caller's text and must not outlive it.
std::string_view trimBlanks(std::string_view text) noexcept {
    size_t b = 0;
    size_t e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) {
        ++b;
    }
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) {
        --e;
    }
    return text.substr(b, e - b);
}

} // namespace platform::os::detail
