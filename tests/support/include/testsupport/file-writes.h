// What a test needs to check how files are written: a write that fails half way, and the mode a
// write leaves under a umask.
#pragma once

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace testsupport {

// Makes every write of this process past a file size fail (EFBIG, as on a full disk) while it
// lives: a test's way to make a write fail half way, also when the tests run as root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending us
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old = {};
    void (*m_oldSignal)(int) = SIG_DFL;
};

// The mode (permission bits) of an existing file after write ran under the umask mask; the file
// is made readable by everyone (0644) first, as an older file may be.
inline unsigned modeAfterWrite(const std::filesystem::path& file, mode_t mask,
                               const std::function<void()>& write) {
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    const mode_t before = ::umask(mask);
    write();
    ::umask(before);
    struct stat st = {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace testsupport
