// Whole-file writes that never lose the file: the new contents go to a temp file beside the
// target (same folder, mode of the target or the given mode), are flushed, and replace the target
// with rename. A crash mid-write leaves the old file whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform::os {

// Replaces (or creates) path with data. mode applies to a new file (an existing one keeps its
// mode). False on any failure, with the last error set; the old file is then untouched.
PLATFORM_API bool writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                                      unsigned mode = 0644);

// The whole file, or nothing when it cannot be read or is not a regular file (last error set).
PLATFORM_API std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Holds an exclusive lock on <path>.lock (beside the file) for a read-modify-write of path by
// several processes. Waits at most timeoutMs; owns() tells whether it got it.
class PLATFORM_API FileUpdateLock {
public:
    FileUpdateLock(const std::filesystem::path& path, uint32_t timeoutMs = 10'000);
    ~FileUpdateLock();
    bool owns() const { return m_fd >= 0; }
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace platform::os
