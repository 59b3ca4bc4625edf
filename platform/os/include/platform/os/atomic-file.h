// Whole-file writes that never lose the file: the new contents go to a temp file beside the
// target (same folder, mode of the target or the given mode), are flushed, and replace the target
// with rename. A crash mid-write leaves the old file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/export.h"

namespace platform::os {

// Replaces (or creates) path with data. A new file is created with mode less the process's
// umask, as open(2) creates files (pass 0600 for a private file); an existing one keeps its
// mode. A symbolic link stays: the file it names (through any chain of links) is replaced. False
// on any failure, with the last error set; the old file is then untouched.
PLATFORM_API bool writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                                      unsigned mode = 0666);
// The same for a private file: the file ends with mode 0600 whatever the umask and whatever mode
// an old file had (exports that hold PINs and passwords).
PLATFORM_API bool writePrivateFileAtomically(const std::filesystem::path& path,
                                             std::string_view data);

// Replaces path with data and keeps the file it replaces as previous (a file previous held is
// replaced). The new contents are written in full beside path first; only then do the two
// renames happen, which need no room on the disk. False on any failure, with the last error set;
// path is then as it was, and so is previous unless the last rename failed (previous then holds
// the old file too).
PLATFORM_API bool writeFileKeepingPrevious(const std::filesystem::path& path,
                                           const std::filesystem::path& previous,
                                           std::string_view data);

// The whole file, or nothing when it cannot be read, is not a regular file (a FIFO or a device is
// refused without blocking) or is longer than limit bytes (last error set).
PLATFORM_API std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                                      std::size_t limit = SIZE_MAX);

// The file that a write of path changes: path itself, or the file a symbolic link at path names
// (following a chain of links). Nothing, with the last error set, for a loop of links.
PLATFORM_API std::optional<std::filesystem::path>
resolveWriteTarget(const std::filesystem::path& path);

// For tests: while one lives, a folder refuses every file the suite's writers would create in it
// (the temp file of a whole-file write, the update lock beside a file) with the error of a
// read-only file system, as a read-only mount refuses them also to root, whom a mode bit does not
// stop. Files of the folder's subfolders are refused too.
class PLATFORM_API ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    std::filesystem::path m_folder;
};

// Holds an exclusive lock on <path>.lock (beside the file a write of path changes) for a
// read-modify-write of path by several processes. Waits at most timeoutMs; owns() tells whether it
// got it. The lock file (mode 0600) exists only while the lock is held: its holder removes it.
class PLATFORM_API FileUpdateLock {
public:
    FileUpdateLock(const std::filesystem::path& path, uint32_t timeoutMs = 10'000);
    ~FileUpdateLock();
    bool owns() const { return m_fd >= 0; }
    FileUpdateLock(const FileUpdateLock&) = delete;
    FileUpdateLock& operator=(const FileUpdateLock&) = delete;

private:
    int m_fd = -1;
    std::string m_lockPath;
};

} // namespace platform::os
