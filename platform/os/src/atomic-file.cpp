// Whole-file reads, atomic whole-file writes (temp file and rename), and the update lock that
// serialises read-modify-write cycles of one file across processes.
#include "platform/os/atomic-file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/os/lasterror.h"
#include "posix-util.h"

namespace platform::os {

namespace fs = std::filesystem;
using detail::UniqueFd;

namespace {

constexpr int kLinkHops = 40; // as the kernel allows in one path
constexpr int kTempNameTries = 100;

// The folders a test made read-only (ReadOnlyFolder), as absolute paths.
std::mutex g_readOnlyMutex;
std::vector<fs::path> g_readOnlyFolders;

fs::path absoluteFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    return (ec ? folder : absolute).lexically_normal();
}

// Whether a test made the folder (or one above it) read-only.
bool readOnlyForTest(const fs::path& folder) {
    std::lock_guard lock(g_readOnlyMutex);
    if (g_readOnlyFolders.empty()) {
        return false;
    }
    const std::string path = absoluteFolder(folder).string() + "/";
    return std::any_of(g_readOnlyFolders.begin(), g_readOnlyFolders.end(),
                       [&](const fs::path& ro) { return path.starts_with(ro.string() + "/"); });
}

// Creates a temp file beside target, named after it, with mode as open(2) takes it (the umask
// applies). Sets tempPath; invalid on failure (errno set).
UniqueFd createTempFile(const fs::path& folder, const fs::path& target, unsigned mode,
                        std::string& tempPath) {
    if (readOnlyForTest(folder)) {
        errno = EROFS;
        return UniqueFd();
    }
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".tmp%08x", ::arc4random());
        tempPath = (folder / ("." + target.filename().string() + suffix)).string();
        UniqueFd fd(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           static_cast<mode_t>(mode)));
        if (fd.valid() || errno != EEXIST) {
            return fd;
        }
    }
    return UniqueFd();
}

// Writes data to a temp file beside the target and renames it over the target. exactMode: the
// file gets mode itself (no umask, not the old file's mode).
bool writeAtomically(const fs::path& path, std::string_view data, unsigned mode, bool exactMode);

} // namespace

std::optional<fs::path> resolveWriteTarget(const fs::path& path) {
    fs::path current = path;
    for (int hop = 0; hop < kLinkHops; ++hop) {
        struct stat st = {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        std::error_code ec;
        fs::path target = fs::read_symlink(current, ec);
        if (ec) {
            detail::setLastErrorFromErrno(ec.value());
            return std::nullopt;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    setLastError(kErrorAccessDenied); // a loop of links
    return std::nullopt;
}

bool writeFileAtomically(const fs::path& path, std::string_view data, unsigned mode) {
    return writeAtomically(path, data, mode, false);
}

bool writePrivateFileAtomically(const fs::path& path, std::string_view data) {
    return writeAtomically(path, data, 0600, true);
}

namespace {

bool writeAtomically(const fs::path& path, std::string_view data, unsigned mode, bool exactMode) {
    try {
        if (path.empty() || !path.has_filename()) {
            setLastError(kErrorInvalidName);
            return false;
        }
        // Through a symbolic link the link stays and the file it names gets the contents.
        std::optional<fs::path> resolved = resolveWriteTarget(path);
        if (!resolved) {
            return false;
        }
        const fs::path target = *resolved;
        fs::path folder = target.parent_path();
        if (folder.empty()) {
            folder = ".";
        }
        struct stat st = {};
        const bool exists = ::stat(target.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            setLastError(kErrorAccessDenied);
            return false;
        }

        // A new file takes mode less the umask, as any file the user creates; an existing one
        // keeps its mode.
        std::string tempPath;
        UniqueFd fd = createTempFile(folder, target, exists || exactMode ? 0600 : mode, tempPath);
        if (!fd.valid()) {
            int err = errno;
            setLastError(err == ENOENT ? kErrorPathNotFound : detail::errorFromErrno(err));
            return false;
        }
        auto fail = [&](int err) {
            fd.reset();
            ::unlink(tempPath.c_str());
            detail::setLastErrorFromErrno(err);
            return false;
        };
        const bool keepMode = exists && !exactMode;
        if ((keepMode || exactMode) &&
            ::fchmod(fd.get(), keepMode ? st.st_mode & 07777 : static_cast<mode_t>(mode)) != 0) {
            return fail(errno);
        }
        if (!detail::writeAll(fd.get(), data.data(), data.size())) {
            return fail(errno);
        }
        if (::fsync(fd.get()) != 0) {
            return fail(errno);
        }
        if (::close(fd.release()) != 0) {
            return fail(errno);
        }
        if (::rename(tempPath.c_str(), target.c_str()) != 0) {
            return fail(errno);
        }
        // Make the new directory entry durable as well; a failure here loses nothing.
        UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.valid()) {
            ::fsync(dir.get());
        }
        return true;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return false;
    }
}

} // namespace

bool writeFileKeepingPrevious(const fs::path& path, const fs::path& previous,
                              std::string_view data) {
    try {
        if (path.empty() || !path.has_filename() || previous.empty()) {
            setLastError(kErrorInvalidName);
            return false;
        }
        const fs::path staged = path.parent_path() / ("." + path.filename().string() + ".new");
        if (!writeFileAtomically(staged, data)) {
            return false; // nothing changed: the whole new file could not be written
        }
        struct stat st = {};
        const bool hadFile = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        auto fail = [&](int err) {
            ::unlink(staged.c_str());
            detail::setLastErrorFromErrno(err);
            return false;
        };
        if (hadFile && ::rename(path.c_str(), previous.c_str()) != 0) {
            return fail(errno);
        }
        if (::rename(staged.c_str(), path.c_str()) != 0) {
            const int err = errno;
            if (hadFile) {
                ::rename(previous.c_str(), path.c_str()); // the old file back in its place
            }
            return fail(err);
        }
        return true;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return false;
    }
}

std::optional<std::string> readWholeFile(const fs::path& path, std::size_t limit) {
    try {
        // Only regular files are read: a FIFO or a device has no whole contents, and opening or
        // reading one could block for ever. The type is checked before the open, so that no
        // device is opened at all, and again on the open file; O_NONBLOCK keeps an open of a
        // FIFO put in its place meanwhile from waiting for a writer.
        struct stat st = {};
        if (::stat(path.c_str(), &st) != 0) {
            detail::setLastErrorFromErrno();
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) {
            setLastError(kErrorAccessDenied);
            return std::nullopt;
        }
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd.valid()) {
            detail::setLastErrorFromErrno();
            return std::nullopt;
        }
        if (::fstat(fd.get(), &st) != 0) {
            detail::setLastErrorFromErrno();
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) {
            setLastError(kErrorAccessDenied);
            return std::nullopt;
        }
        if (static_cast<uint64_t>(st.st_size) > limit) {
            setLastError(kErrorInsufficientBuffer);
            return std::nullopt;
        }
        std::string data;
        char buffer[16384];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                detail::setLastErrorFromErrno();
                return std::nullopt;
            }
            if (n == 0) {
                break;
            }
            if (data.size() + static_cast<size_t>(n) > limit) {
                setLastError(kErrorInsufficientBuffer); // the file grew while it was read
                return std::nullopt;
            }
            data.append(buffer, static_cast<size_t>(n));
        }
        return data;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
}

ReadOnlyFolder::ReadOnlyFolder(const fs::path& folder) : m_folder(absoluteFolder(folder)) {
    std::lock_guard lock(g_readOnlyMutex);
    g_readOnlyFolders.push_back(m_folder);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    std::lock_guard lock(g_readOnlyMutex);
    auto at = std::find(g_readOnlyFolders.begin(), g_readOnlyFolders.end(), m_folder);
    if (at != g_readOnlyFolders.end()) {
        g_readOnlyFolders.erase(at);
    }
}

FileUpdateLock::FileUpdateLock(const fs::path& path, uint32_t timeoutMs) {
    try {
        // Writers through a link and through the file it names take the same lock.
        std::optional<fs::path> target = resolveWriteTarget(path);
        if (!target) {
            return;
        }
        fs::path lockPath = *target;
        lockPath += ".lock";
        if (readOnlyForTest(lockPath.parent_path().empty() ? fs::path(".")
                                                           : lockPath.parent_path())) {
            detail::setLastErrorFromErrno(EROFS);
            return;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The lock file lives only while someone holds it: its holder removes it before
            // letting go. A waiter that gets the lock of a file already removed (or replaced by
            // a newer one) holds nothing and tries again on the file the name now gives.
            UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!fd.valid()) {
                detail::setLastErrorFromErrno();
                return;
            }
            uint32_t left = 0;
            if (timeoutMs == 0xFFFFFFFFu) {
                left = timeoutMs;
            } else if (auto now = std::chrono::steady_clock::now(); now < deadline) {
                left = static_cast<uint32_t>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
            }
            const int r = detail::waitByteLock(fd.get(), 0, detail::LockKind::Write, left);
            if (r == 0) {
                setLastError(kErrorWaitTimeout);
                return;
            }
            if (r < 0) {
                detail::setLastErrorFromErrno();
                return;
            }
            struct stat held = {};
            struct stat named = {};
            if (::fstat(fd.get(), &held) == 0 && ::lstat(lockPath.c_str(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                m_fd = fd.release();
                m_lockPath = lockPath.string();
                return;
            }
        }
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
    }
}

FileUpdateLock::~FileUpdateLock() {
    if (m_fd >= 0) {
        // Removed while held, so that no waiter can take it for a live lock afterwards.
        ::unlink(m_lockPath.c_str());
        ::close(m_fd);
    }
}

} // namespace platform::os
