// Whole-file helpers: find records, attributes, times, sizes, reads, atomic writes, moves and the
// rewrite check, and line extraction from a text.
#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "copy-out.h"
#include "file-time.h"
#include "platform/os/atomic-file.h"
#include "platform/os/export-guard.h"
#include "tools/ini.h"
#include "tools/system.h"

namespace tools {
namespace {

// These values are compared with the f_type that statfs reports; driveTypeOf sorts them into
// remote, RAM disk and CD-ROM.
constexpr long kNfsMagic = 0x6969;
constexpr long kSmbMagic = 0x517B;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kNinePMagic = 0x01021997;
constexpr long kAfsMagic = 0x5346414F;
constexpr long kCephMagic = 0x00C36400;
// Differs from kNinePMagic in the last digit alone, and that digit decides between RAM disk and
// remote.
constexpr long kTmpfsMagic = 0x01021994;
constexpr long kRamfsMagic = 0x858458F6;
constexpr long kIso9660Magic = 0x9660;
constexpr long kUdfMagic = 0x15013346;

bool nonEmpty(const char* s) {
    return s && *s;
}

// Asks sysfs for the device's removable flag. A partition's directory has no such file, but the
// disk's directory above it does, hence the second path. When neither can be read the device
// counts as not removable.
bool blockDeviceRemovable(dev_t device) {
    char path[96];
    for (const char* suffix : {"/removable", "/../removable"}) {
        std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u%s", ::major(device), ::minor(device),
                      suffix);
        std::ifstream in(path);
        int flag = 0;
        if (in >> flag) {
            return flag == 1;
        }
    }
    return false;
}

// The status of a file; for a symbolic link, of its target when there is one.
struct FileFacts {
    // Describes the link itself when its target cannot be reached.
    struct stat st = {};
    bool link = false;
    struct timespec birth = {};
    // False when the file system reports no birth time; fillFindRecord then uses another time.
    bool hasBirth = false;
};

// Empty when the path itself does not exist. A dangling link still yields facts, because lstat
// succeeds where stat fails.
std::optional<FileFacts> factsOf(const std::string& path) {
    FileFacts facts;
    struct stat linkStat = {};
    if (::lstat(path.c_str(), &linkStat) != 0) {
        return std::nullopt;
    }
    facts.link = S_ISLNK(linkStat.st_mode);
    if (::stat(path.c_str(), &facts.st) != 0) {
        facts.st = linkStat;
    }
    struct statx sx = {};
    // The mask is checked as well because statx can succeed without supplying the birth time.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        facts.birth.tv_sec = sx.stx_btime.tv_sec;
        facts.birth.tv_nsec = sx.stx_btime.tv_nsec;
        facts.hasBirth = true;
    }
    return facts;
}

// Builds Windows attribute bits from Unix facts. Read-only reflects the owner's write bit, not
// whether the caller may write, and hidden comes from a leading dot in the name, so a 0444 file
// named .x is both.
DWORD attributesOf(const FileFacts& facts, std::string_view name) {
    DWORD attributes = 0;
    if (S_ISDIR(facts.st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if (!(facts.st.st_mode & S_IWUSR)) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name.front() == '.') {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    if (facts.link) {
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    }
    // NORMAL stands alone: it is returned just when no other bit was set.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

void fillFindRecord(const FileFacts& facts, std::string_view name, WIN32_FIND_DATAA* out) {
    // The zero-fill also terminates cFileName, which receives at most its size minus one
    // characters.
    std::memset(out, 0, sizeof *out);
    out->dwFileAttributes = attributesOf(facts, name);
    // Without a birth time the status change time stands in for the creation time.
    const struct timespec& created = facts.hasBirth ? facts.birth : facts.st.st_ctim;
    out->ftCreationTime = fileTimeFromUnix(created.tv_sec, created.tv_nsec);
    out->ftLastAccessTime = fileTimeFromUnix(facts.st.st_atim.tv_sec, facts.st.st_atim.tv_nsec);
    out->ftLastWriteTime = fileTimeFromUnix(facts.st.st_mtim.tv_sec, facts.st.st_mtim.tv_nsec);
    const uint64_t size = static_cast<uint64_t>(facts.st.st_size);
    // The size is split into two 32-bit halves: 5 GiB, 0x140000000, gives high 1 and low
    // 0x40000000.
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::string_view shown = name.substr(0, sizeof out->cFileName - 1);
    std::memcpy(out->cFileName, shown.data(), shown.size());
}

// The first file matching a path whose last part may hold "*" and "?".
bool findFirst(const char* pattern, WIN32_FIND_DATAA* out) {
    const std::string whole(pattern);
    const std::filesystem::path asPath(whole);
    const std::string base = asPath.filename().string();
    // A pattern that ends in a slash has no last part to match, so nothing is found.
    if (base.empty()) {
        return false;
    }
    const std::string folder =
        asPath.has_parent_path() ? asPath.parent_path().string() : std::string(".");
    std::string found;
    // Without a wildcard the name is checked directly and the folder is not read, so listing
    // permission is not needed.
    if (base.find_first_of("*?") == std::string::npos) {
        found = base;
        if (!factsOf(whole)) {
            return false;
        }
    } else {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            return false;
        }
        std::vector<std::string> names;
        while (struct dirent* entry = ::readdir(dir)) {
            // The name is copied because a later readdir may overwrite the entry.
            std::string name = entry->d_name;
            if (name != "." && name != ".." && ::fnmatch(base.c_str(), name.c_str(), 0) == 0) {
                names.push_back(std::move(name));
            }
        }
        ::closedir(dir);
        if (names.empty()) {
            return false;
        }
        // readdir gives no fixed order, so the smallest name in byte order is taken to make the
        // choice repeatable.
        found = *std::min_element(names.begin(), names.end());
    }
    // With a null out the call is a plain existence test. Otherwise the facts are read again here,
    // and a file that vanished since the match makes it fail.
    if (out) {
        auto facts = factsOf(folder + "/" + found);
        if (!facts) {
            return false;
        }
        fillFindRecord(*facts, found, out);
    }
    return true;
}

// Shared body of the three time exports, which differ in the record field they name. As it goes
// through findFirst, path may hold wildcards in its last part. On failure out is left untouched.
bool fileTime(const char* path, FILETIME* out, FILETIME WIN32_FIND_DATAA::*field) {
    if (!nonEmpty(path) || !out) {
        return false;
    }
    WIN32_FIND_DATAA record;
    if (!findFirst(path, &record)) {
        return false;
    }
    *out = record.*field;
    return true;
}

// The PreFileWrite result that reports the kind of drive when the rewrite could not be done.
// CD-ROM has no case because PreFileWrite returns before asking for it.
int fallbackCode(UINT drive) {
    switch (drive) {
    case DRIVE_REMOVABLE:
        return PREFILEWRITE_REMOVABLE;
    case DRIVE_FIXED:
        return PREFILEWRITE_FIXED;
    case DRIVE_REMOTE:
        return PREFILEWRITE_REMOTE;
    case DRIVE_RAMDISK:
        return PREFILEWRITE_RAMDISK;
    default:
        return PREFILEWRITE_OTHER;
    }
}

} // namespace

UINT driveTypeOf(const char* path) {
    struct statfs fs = {};
    if (::statfs(path, &fs) != 0) {
        return DRIVE_NO_ROOT_DIR;
    }
    // The file system type is tested first; the removable flag is looked up just for types not
    // listed here.
    switch (static_cast<long>(fs.f_type)) {
    case kNfsMagic:
    case kSmbMagic:
    case kCifsMagic:
    case kSmb2Magic:
    case kNinePMagic:
    case kAfsMagic:
    case kCephMagic:
        return DRIVE_REMOTE;
    case kTmpfsMagic:
    case kRamfsMagic:
        return DRIVE_RAMDISK;
    case kIso9660Magic:
    case kUdfMagic:
        return DRIVE_CDROM;
    default:
        break;
    }
    struct stat st = {};
    // If this stat fails, or the flag cannot be read, the answer falls through to fixed.
    if (::stat(path, &st) == 0 && blockDeviceRemovable(st.st_dev)) {
        return DRIVE_REMOVABLE;
    }
    return DRIVE_FIXED;
}

} // namespace tools

using platform::os::guarded;
using platform::os::kResultOnly;
using tools::nonEmpty;

SUITE_API BOOL FindAndGetInformationOfFile(const char* pattern, WIN32_FIND_DATAA* out) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        return nonEmpty(pattern) && tools::findFirst(pattern, out) ? 1 : 0;
    });
}

SUITE_API DWORD FileAttributesGet(const char* path) {
    return guarded<DWORD>(kResultOnly, FILE_ATTRIBUTES_NONE, [&]() -> DWORD {
        WIN32_FIND_DATAA record;
        // The search accepts wildcards in the last part, so the attributes may be those of the
        // first match.
        if (!nonEmpty(path) || !tools::findFirst(path, &record)) {
            return FILE_ATTRIBUTES_NONE;
        }
        return record.dwFileAttributes;
    });
}

// Just the read-only bit of attributes has an effect; the others are ignored and the call can
// still succeed.
SUITE_API BOOL FileAttributesSet(const char* path, DWORD attributes) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        struct stat st = {};
        if (!nonEmpty(path) || ::stat(path, &st) != 0) {
            return 0;
        }
        // Keeps the permission, set-id and sticky bits and drops the file type, which chmod does
        // not take.
        mode_t mode = st.st_mode & 07777;
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
        } else {
            // Gives write permission back to the owner alone: 0664 made read-only becomes 0444,
            // and clearing the attribute then yields 0644.
            mode |= S_IWUSR;
        }
        return ::chmod(path, mode) == 0 ? 1 : 0;
    });
}

SUITE_API BOOL CreateFileTimeGet(const char* path, FILETIME* out) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        return tools::fileTime(path, out, &WIN32_FIND_DATAA::ftCreationTime) ? 1 : 0;
    });
}

SUITE_API BOOL LastAccessFileTimeGet(const char* path, FILETIME* out) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        return tools::fileTime(path, out, &WIN32_FIND_DATAA::ftLastAccessTime) ? 1 : 0;
    });
}

SUITE_API BOOL LastWriteFileTimeGet(const char* path, FILETIME* out) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        return tools::fileTime(path, out, &WIN32_FIND_DATAA::ftLastWriteTime) ? 1 : 0;
    });
}

SUITE_API DWORD FileSizeGet(const char* path) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        // Only a regular file has a size; a FIFO or a device is not opened at all (its open
        // could block for ever). The file must open for reading, as a read of it would.
        struct stat st = {};
        if (!nonEmpty(path) || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
            return 0;
        }
        // O_NONBLOCK keeps the open from waiting if the path has become a FIFO since the stat
        // above.
        int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return 0;
        }
        DWORD size = 0;
        // Checked again on the open descriptor, because the path may name another file by now.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // Gives the low 32 bits of the size, so 5 GiB reads as 0x40000000. An empty file and a
            // failure both give 0.
            size = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFFu);
        }
        ::close(fd);
        return size;
    });
}

SUITE_API DWORD FileRead(const char* path, void* buffer, DWORD bufferSize) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        if (!nonEmpty(path) || !buffer || bufferSize == 0) {
            return 0;
        }
        // A FIFO or a device is refused, never waited on.
        auto data = platform::os::readWholeFile(path, bufferSize);
        if (!data) {
            return 0;
        }
        // Relies on readWholeFile keeping to the bufferSize limit passed to it. No NUL is added
        // after the data.
        std::memcpy(buffer, data->data(), data->size());
        return static_cast<DWORD>(data->size());
    });
}

SUITE_API BOOL GetFileOneLine(const char* text, DWORD textLen, DWORD lineNo, char* out,
                              DWORD outSize) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!text || textLen == 0 || lineNo == 0 || !out || outSize == 0) {
            return 0;
        }
        // copyCut writes no terminator itself and depends on this zero-fill.
        std::memset(out, 0, outSize);
        // The text ends at textLen or at its first NUL, whichever comes first.
        std::string_view rest(text, ::strnlen(text, textLen));
        for (DWORD n = 1; n < lineNo; ++n) {
            size_t cr = rest.find('\r');
            if (cr == std::string_view::npos) {
                return 0;
            }
            rest.remove_prefix(cr + 1);
            if (!rest.empty() && rest.front() == '\n') {
                rest.remove_prefix(1);
            }
            if (!rest.empty() && rest.front() == '\f') {
                rest.remove_prefix(1);
            }
        }
        // Nothing is left after the last line end, so a text that ends in CR LF has no further
        // line. An empty line in the middle still succeeds, because rest then begins with its CR.
        if (rest.empty()) {
            return 0;
        }
        // A last line without a CR runs to the end of the text, as substr accepts npos for its
        // length.
        tools::copyCut(rest.substr(0, rest.find('\r')), out, outSize);
        return 1;
    });
}

// Returns len on success and 0 on failure. A length of 0 is refused, so this call cannot create or
// empty a file.
SUITE_API DWORD FileWrite(const char* path, const void* data, DWORD len) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        if (!nonEmpty(path) || !data || len == 0) {
            return 0;
        }
        std::string_view bytes(static_cast<const char*>(data), len);
        return platform::os::writeFileAtomically(path, bytes) ? len : 0;
    });
}

SUITE_API BOOL FileDelete(const char* path) {
    return guarded<BOOL>(kResultOnly, 0,
                         [&]() -> BOOL { return nonEmpty(path) && ::unlink(path) == 0 ? 1 : 0; });
}

SUITE_API BOOL FileMove(const char* from, const char* to) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!nonEmpty(from) || !nonEmpty(to)) {
            return 0;
        }
        struct stat source = {};
        struct stat target = {};
        if (::stat(from, &source) != 0) {
            return 0;
        }
        // An existing empty target is not replaced: the move fails, as it always has.
        if (::stat(to, &target) == 0 && S_ISREG(target.st_mode) && target.st_size == 0) {
            return 0;
        }
        if (::rename(from, to) == 0) {
            return 1;
        }
        // errno must be read before any other call can change it. EXDEV is the one failure of
        // rename that a copy can get round, and just a regular file can be copied this way.
        if (errno != EXDEV || !S_ISREG(source.st_mode)) {
            return 0;
        }
        // Across file systems: copy whole, then remove the original.
        // The moved file keeps its own mode, as a rename keeps it.
        auto data = platform::os::readWholeFile(from);
        if (!data || !platform::os::writeFileAtomically(to, *data, source.st_mode & 07777) ||
            ::chmod(to, source.st_mode & 07777) != 0) {
            return 0;
        }
        // The original goes last, so a failed copy leaves it in place. If this unlink fails, both
        // files exist and the move reports failure.
        return ::unlink(from) == 0 ? 1 : 0;
    });
}

// Tests whether a file can be written by writing its own bytes back through FileWrite.
// PREFILEWRITE_DONE means that worked; otherwise the code names the obstacle or, failing that, the
// kind of drive.
SUITE_API int PreFileWrite(const char* path) {
    return guarded(kResultOnly, PREFILEWRITE_OTHER, [&]() -> int {
        if (!path) {
            return PREFILEWRITE_NULL_PATH;
        }
        const std::filesystem::path asPath(path);
        const std::string folder =
            asPath.has_parent_path() ? asPath.parent_path().string() : std::string(".");
        // A file that does not exist yet is judged by the folder that would hold it.
        UINT drive = tools::driveTypeOf(::access(path, F_OK) == 0 ? path : folder.c_str());
        // Tested before the file itself, so a missing file on such a drive gives the CD-ROM code
        // and not PREFILEWRITE_NO_FILE.
        if (drive == DRIVE_CDROM) {
            return PREFILEWRITE_CDROM;
        }
        const int fallback = tools::fallbackCode(drive);
        struct stat linkStat = {};
        if (::lstat(path, &linkStat) != 0) {
            return PREFILEWRITE_NO_FILE;
        }
        // lstat does not follow links, so a symbolic link ends here like a directory does.
        if (!S_ISREG(linkStat.st_mode)) {
            return PREFILEWRITE_BAD_ATTRIBUTES;
        }
        // Passing 0 clears the read-only attribute. The file stays writable for its owner even if
        // a later step fails.
        if (!(linkStat.st_mode & S_IWUSR) && !FileAttributesSet(path, 0)) {
            return fallback;
        }
        // FileWrite refuses a length of 0, so an empty file cannot be put through the rewrite.
        if (linkStat.st_size == 0) {
            return fallback;
        }
        auto data = platform::os::readWholeFile(path, 0xFFFFFFFFu);
        // The limit above matches the DWORD length of FileWrite. A size other than the one lstat
        // gave stops here, so that a partial read is not written over the file.
        if (!data || data->size() != static_cast<size_t>(linkStat.st_size)) {
            return fallback;
        }
        DWORD written = FileWrite(path, data->data(), static_cast<DWORD>(data->size()));
        return written == data->size() ? PREFILEWRITE_DONE : fallback;
    });
}
