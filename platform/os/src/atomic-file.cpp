// Whole-file reads, atomic whole-file writes (temp file and rename), and the update lock that
// serialises read-modify-write cycles of one file across processes.
#include "platform/os/atomic-file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/lasterror.h"
#include "posix-util.h"

namespace platform::os {

namespace fs = std::filesystem;
using detail::UniqueFd;

bool writeFileAtomically(const fs::path& path, std::string_view data, unsigned mode) {
    try {
        if (path.empty() || !path.has_filename()) {
            setLastError(kErrorInvalidName);
            return false;
        }
        fs::path folder = path.parent_path();
        if (folder.empty()) {
            folder = ".";
        }
        struct stat st = {};
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                setLastError(kErrorAccessDenied);
                return false;
            }
            mode = st.st_mode & 07777;
        }

        std::string pattern = (folder / ("." + path.filename().string() + ".tmpXXXXXX")).string();
        UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
        if (!fd.valid()) {
            int err = errno;
            setLastError(err == ENOENT ? kErrorPathNotFound : detail::errorFromErrno(err));
            return false;
        }
        auto fail = [&](int err) {
            fd.reset();
            ::unlink(pattern.c_str());
            detail::setLastErrorFromErrno(err);
            return false;
        };
        if (::fchmod(fd.get(), mode) != 0) {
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
        if (::rename(pattern.c_str(), path.c_str()) != 0) {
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

std::optional<std::string> readWholeFile(const fs::path& path) {
    try {
        // O_NONBLOCK: opening a FIFO must not wait for a writer. Only regular files are read:
        // a FIFO or a device has no whole contents and could block or never end.
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd.valid()) {
            detail::setLastErrorFromErrno();
            return std::nullopt;
        }
        struct stat st = {};
        if (::fstat(fd.get(), &st) != 0) {
            detail::setLastErrorFromErrno();
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) {
            setLastError(kErrorAccessDenied);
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
            data.append(buffer, static_cast<size_t>(n));
        }
        return data;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
}

FileUpdateLock::FileUpdateLock(const fs::path& path, uint32_t timeoutMs) {
    try {
        fs::path lockPath = path;
        lockPath += ".lock";
        UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd.valid()) {
            detail::setLastErrorFromErrno();
            return;
        }
        int r = detail::waitByteLock(fd.get(), 0, detail::LockKind::Write, timeoutMs);
        if (r == 1) {
            m_fd = fd.release();
        } else if (r == 0) {
            setLastError(kErrorWaitTimeout);
        } else {
            detail::setLastErrorFromErrno();
        }
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
    }
}

FileUpdateLock::~FileUpdateLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace platform::os
