// Profile INI files with the semantics of the system's profile-string functions: section and key
// names compared without case, values trimmed of spaces and of one pair of surrounding quotes,
// the first of duplicate sections or keys wins, missing files and sections created on write.
// Lines are read with CR LF or LF ends; a write changes only the lines it must and replaces the
// file atomically (lock, temp file, rename). A bare file name means a file in the suite folder;
// such a file is read where settingsReadPath finds it and a write that changes it goes to the
// user's copy (settingsWritePath, runtime.h), made from the file read.
// Files are UTF-8 (or 8-bit) text, or UTF-16LE text when they begin with the byte-order mark
// FF FE; texts in and out are UTF-8 either way, and a write keeps the file's encoding (a UTF-16
// file that holds broken UTF-16 is never rewritten: the write fails with kErrorInvalidData).
// (The Tools library's own INI parser is a different dialect and lives in Tools.)
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace platform::os {

// GetPrivateProfileString: copies the value (or def when the key is missing) into out, cut to
// size - 1 characters and NUL-terminated; returns the characters copied. A null key lists the
// section's keys, a null section the file's sections, each NUL-terminated with a final extra
// NUL (cut lists end in two NULs and return size - 2). size 0 copies nothing.
PLATFORM_API DWORD getPrivateProfileString(const char* section, const char* key, const char* def,
                                           char* out, DWORD size, const char* file);

// GetPrivateProfileInt: the value's leading number as the system reads it (an optional sign,
// "0x" for hexadecimal, modulo 2^32), 0 when the value holds no number, def when the key is
// missing or its value empty.
PLATFORM_API UINT getPrivateProfileInt(const char* section, const char* key, int def,
                                       const char* file);

// GetPrivateProfileSection: "key=value" lines of the section, each NUL-terminated, with a final
// extra NUL; returns characters copied (size - 2 when cut).
PLATFORM_API DWORD getPrivateProfileSection(const char* section, char* out, DWORD size,
                                            const char* file);

// WritePrivateProfileString: sets key = value; a null value deletes the key, a null key the
// whole section. Returns 1 when the file now says so, 0 on failure (last error set).
PLATFORM_API BOOL writePrivateProfileString(const char* section, const char* key, const char* value,
                                            const char* file);

// C++ forms of the same reads and write.
PLATFORM_API std::optional<std::string>
profileValue(const std::string& file, std::string_view section, std::string_view key);
PLATFORM_API std::string profileString(const std::string& file, std::string_view section,
                                       std::string_view key, std::string_view def = "");
PLATFORM_API std::vector<std::string> profileKeys(const std::string& file,
                                                  std::string_view section);
PLATFORM_API std::vector<std::string> profileSections(const std::string& file);
PLATFORM_API bool setProfileValue(const std::string& file, std::string_view section,
                                  std::string_view key, std::optional<std::string_view> value);

// A line of a file that no read sees although it holds text (not blank, not a comment, not a
// section header closed by ']', not an entry with a name), for callers that report such lines.
struct ProfileLineProblem {
    size_t line;      // 1-based
    std::string text; // the line, trimmed, UTF-8
};
PLATFORM_API std::vector<ProfileLineProblem> profileMalformedLines(const std::string& file);

// The 1-based line of the entry that a read of section/key returns; 0 when there is none.
PLATFORM_API size_t profileValueLine(const std::string& file, std::string_view section,
                                     std::string_view key);

// The full path a profile file name stands for (a bare name lies in the suite folder).
PLATFORM_API std::string profilePath(std::string_view file);

// A profile file read and parsed once, answering the reads above (same results) from that one
// reading, each in constant time: for a caller that reads many values of a large file in one
// go. It does not follow later changes of the file; read it again to see them.
class PLATFORM_API ProfileSnapshot {
public:
    // Reads the file now; a missing or unreadable file reads as one without sections.
    explicit ProfileSnapshot(const std::string& file);
    ~ProfileSnapshot();
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::vector<std::string> keys(std::string_view section) const;
    size_t valueLine(std::string_view section, std::string_view key) const;
    std::vector<ProfileLineProblem> malformedLines() const;

private:
    struct Parsed;
    std::unique_ptr<Parsed> m_parsed;
};

} // namespace platform::os
