// The simulator's log.
#include "log.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace devsim {

Log::Log(const std::string& path) {
    if (path.empty()) {
        m_file = stderr;
        return;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 || !(m_file = ::fdopen(fd, "a"))) {
        // When fdopen fails the descriptor is still open, and the destructor does not run for a
        // constructor that throws, so it is closed here.
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot open the log file " + path);
    }
    // Set only for a file opened here, so the destructor leaves standard error open.
    m_owned = true;
}

Log::~Log() {
    if (m_owned)
        std::fclose(m_file);
}

void Log::write(const std::string& text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long millis = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    std::lock_guard lock(m_mutex);
    std::fprintf(m_file, "[%s.%03ld] %s\n", stamp, millis, text.c_str());
    // Flushed while the lock is held, so each line has left the stdio buffer before another thread
    // writes.
    std::fflush(m_file);
}

} // namespace devsim
