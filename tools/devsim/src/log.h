// The simulator's log: one time-stamped line per event, safe to call from every thread.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace devsim {

class Log {
public:
    // Appends to the file at path (created 0600), or writes to standard error for an empty path.
    // Throws std::runtime_error when the file cannot be opened.
    explicit Log(const std::string& path);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void write(const std::string& text);

private:
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
    bool m_owned = false;
};

} // namespace devsim
