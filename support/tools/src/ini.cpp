// The INI exports: reads and writes of the suite's own dialect on whole files.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "copy-out.h"
#include "ini-text.h"
#include "platform/os/atomic-file.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/runtime.h"
#include "semaphore-table.h"
#include "tools/ini.h"
#include "tools/text.h"

namespace tools {
namespace {

bool nonEmpty(const char* s) {
    return s && *s;
}

// Tables by a file's path, looked up with the path as it comes.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <typename T> using ByPath = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// INI files are read only while the lock table is on, as every other list and block service. A
// file of the suite folder is read where the user's copy or a machine default overrides it.
// A file's text as read, with the index of its values, made at the first look-up of a value.
class IniText {
public:
    explicit IniText(std::string text) : text(std::move(text)) {}

    std::optional<std::string> value(std::string_view section, std::string_view key,
                                     bool whole = false) const {
        std::call_once(m_indexed, [&] { m_index = std::make_unique<ini::ValueIndex>(text); });
        return m_index->find(section, key, whole);
    }

    const std::string text;

private:
    mutable std::once_flag m_indexed;
    mutable std::unique_ptr<ini::ValueIndex> m_index;
};

// A file's text as last read, with what told that file apart then: a write replaces a settings
// file whole (through a new file put in its place), so a file that shows the same inode, size
// and change times is the one read.
struct KeptText {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec modified = {};
    struct timespec changed = {};
    std::shared_ptr<const IniText> text;

    bool sameFileAs(const struct stat& st) const {
        return dev == st.st_dev && ino == st.st_ino && size == st.st_size &&
               modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec &&
               changed.tv_sec == st.st_ctim.tv_sec && changed.tv_nsec == st.st_ctim.tv_nsec;
    }
};

// The files read lately by the path they were read from: many look-ups of one file (the columns
// of a list, a model's limits) read it once.
constexpr size_t kKeptTexts = 32;

std::mutex& keptTextsLock() {
    static auto* lock = new std::mutex; // kept until exit, for late readers
    return *lock;
}

ByPath<KeptText>& keptTexts() {
    static auto* texts = new ByPath<KeptText>;
    return *texts;
}

// Where a path given to a read is read from, kept by the path as given: working it out joins and
// normalises paths, which costs more than taking a kept text. It holds while the process's
// settings folders stay the same. Its files are looked at in turn at every read and the first
// that exists is read, the last when none does, so a user's copy made or removed since (by this
// process or another) is seen at once.
struct Resolution {
    platform::os::SettingsFolders folders; // the folders it was made with
    std::vector<std::string> files;        // the user's and the machine's copies, then the file
};

bool sameFolders(const platform::os::SettingsFolders& a, const platform::os::SettingsFolders& b) {
    return a.inPlace == b.inPlace && a.suite.native() == b.suite.native() &&
           a.user.native() == b.user.native() && a.machine.native() == b.machine.native();
}

// The files a read of path looks at, as platform::os::resolveSettingsFile tells them: a file of
// the suite folder is read from the first folder that holds it, the user's, the machine's, then
// the suite folder; any other path (or a suite folder whose files are read in place) as it is.
std::shared_ptr<const Resolution> resolve(const char* path,
                                          const platform::os::SettingsFolders& folders) {
    auto resolution = std::make_shared<Resolution>();
    resolution->folders = folders;
    // The suite folder alone: the file as shipped, and no write path for a file of the suite.
    const platform::os::SettingsFile shipped =
        platform::os::resolveSettingsFile(path, {{}, {}, folders.suite, false});
    if (!folders.inPlace && shipped.write.empty()) {
        const std::filesystem::path name = shipped.read.filename();
        for (const std::filesystem::path& layer : {folders.user, folders.machine}) {
            if (!layer.empty()) {
                resolution->files.push_back((layer / name).string());
            }
        }
    }
    resolution->files.push_back(shipped.read.string());
    return resolution;
}

ByPath<std::shared_ptr<const Resolution>>& keptResolutions() {
    static auto* resolutions = new ByPath<std::shared_ptr<const Resolution>>;
    return *resolutions;
}

// Keeps value under key in a table of at most kKeptTexts entries.
template <typename T> void keep(ByPath<T>& table, std::string_view key, T value) {
    auto found = table.find(key);
    if (found != table.end()) {
        found->second = std::move(value);
        return;
    }
    if (table.size() >= kKeptTexts) {
        table.erase(table.begin());
    }
    table.emplace(std::string(key), std::move(value));
}

// The file a read of path opens, with what stat told of it; empty when there is none.
std::string readSource(const char* path, struct stat* st) {
    try {
        const platform::os::SettingsFolders folders = platform::os::settingsFolders();
        std::shared_ptr<const Resolution> resolution;
        {
            std::lock_guard<std::mutex> guard(keptTextsLock());
            auto kept = keptResolutions().find(std::string_view(path));
            if (kept != keptResolutions().end() && sameFolders(kept->second->folders, folders)) {
                resolution = kept->second;
            }
        }
        if (!resolution) {
            resolution = resolve(path, folders);
            std::lock_guard<std::mutex> guard(keptTextsLock());
            keep(keptResolutions(), path, resolution);
        }
        const std::vector<std::string>& files = resolution->files;
        for (size_t i = 0; i + 1 < files.size(); ++i) {
            if (::stat(files[i].c_str(), st) == 0) {
                return files[i];
            }
        }
        const std::string& file = files.back();
        return !file.empty() && ::stat(file.c_str(), st) == 0 ? file : std::string();
    } catch (...) {
        platform::os::setLastError(platform::os::kErrorNotEnoughMemory);
        return {};
    }
}

std::shared_ptr<const IniText> readIniText(const char* path) {
    static const auto kNone = std::make_shared<const IniText>(std::string());
    if (!processLockTable().ready()) {
        return kNone;
    }
    struct stat st = {};
    const std::string source = readSource(path, &st);
    if (source.empty() || !S_ISREG(st.st_mode)) {
        return kNone;
    }
    {
        std::lock_guard<std::mutex> guard(keptTextsLock());
        auto kept = keptTexts().find(std::string_view(source));
        if (kept != keptTexts().end() && kept->second.sameFileAs(st)) {
            return kept->second.text;
        }
    }
    // Should the file be replaced between the look at it and the read, the text read is kept
    // with what was seen before, and the next read sees the difference.
    auto text = std::make_shared<const IniText>(
        platform::os::readWholeFile(source).value_or(std::string()));
    std::lock_guard<std::mutex> guard(keptTextsLock());
    keep(keptTexts(), source,
         KeptText{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, text});
    return text;
}

// The file name in the suite folder. A bare name is put after the folder as it stands, which is
// what the path join gives for it; anything else is joined as a path.
std::string besideSuite(const char* fileName) {
    const std::filesystem::path folder = platform::os::suiteFolder();
    const std::string& base = folder.native();
    if (*fileName == '\0' || *fileName == '/' || base.empty() || base.back() == '/') {
        return (folder / fileName).string();
    }
    std::string path;
    path.reserve(base.size() + 1 + std::strlen(fileName));
    path += base;
    path += '/';
    path += fileName;
    return path;
}

// A text that would end or split the entry's line.
bool holdsLineBreak(const char* s) {
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

// A key name that a read would not find again as a key: one holding "=" (the value would
// start there), a bracket (a header to the reader) or starting as a comment.
bool isWritableKey(const char* key) {
    return !std::strpbrk(key, "=[]") && key[0] != ';' && std::strncmp(key, "//", 2) != 0;
}

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::kResultOnly;
using tools::nonEmpty;

namespace tools {
namespace {

// GetPrivateProfileStrEx on a text read, its arguments checked.
int stringValue(const IniText& kept, const char* section, const char* key, const char* def,
                char* out, DWORD outSize) {
    std::memset(out, 0, outSize);
    int result = 0;
    if (key) {
        auto value = kept.value(section, key);
        if (value && !value->empty()) {
            result = static_cast<int>(copyCut(*value, out, outSize));
        }
    } else {
        // Each name and its NUL, keeping room for the NUL that closes the list.
        size_t written = 0;
        for (const std::string& name : ini::listKeys(kept.text, section)) {
            if (name.empty() || written + name.size() + 2 > outSize) {
                continue;
            }
            std::memcpy(out + written, name.data(), name.size());
            written += name.size() + 1;
        }
        result = written > 0 ? static_cast<int>(written - 1) : 0;
    }
    if (result == 0 && def) {
        copyWhole(def, out, outSize);
    }
    return result;
}

// The start of a string read by file name or handle: out zero-filled, and def put in it when
// there is no file to read. False when there is nothing to read (the result is then 0).
bool startRead(bool file, const char* def, char* out, DWORD outSize) {
    if (!out || outSize == 0) {
        return false;
    }
    std::memset(out, 0, outSize);
    if (!file && def) {
        copyWhole(def, out, outSize);
    }
    return file;
}

// GetPrivateProfileIntEx on a text read, its arguments checked.
int intValue(const IniText& kept, const char* section, const char* key, int def) {
    char text[256] = {};
    int n = stringValue(kept, section, key, "DEFAULT", text, sizeof text);
    if (n == 0 || CompareNoCase(text, "DEFAULT")) {
        return def;
    }
    int value = 0;
    bool ok = (n > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
                  ? ChangeAsciiToHexEx(text + 2, n - 2, &value)
                  : ChangeAsciiToBinEx(text, n, &value);
    return ok ? value : def;
}

} // namespace
} // namespace tools

SUITE_API int GetPrivateProfileStrEx(const char* section, const char* key, const char* def,
                                     char* out, DWORD outSize, const char* path) {
    return guarded(kResultOnly, 0, [&]() -> int {
        if (!nonEmpty(path) || !nonEmpty(section) || (key && !*key) || !out || outSize == 0) {
            return 0;
        }
        return tools::stringValue(*tools::readIniText(path), section, key, def, out, outSize);
    });
}

SUITE_API int GetPrivateProfileIntEx(const char* section, const char* key, int def,
                                     const char* path) {
    return guarded(kResultOnly, def, [&]() -> int {
        if (!nonEmpty(section) || !nonEmpty(key) || !nonEmpty(path)) {
            return def;
        }
        return tools::intValue(*tools::readIniText(path), section, key, def);
    });
}

namespace tools {
namespace {

// Writes key=value (value NULL: the bare key) into the first "[section]" of the file at path.
// With an expected value the write happens only when the key's present value equals it (NULL:
// the key has no line); the comparison and the write are one step under the update lock.
BOOL writeEntry(const char* section, const char* key, const char* value, const char* path,
                const std::optional<const char*>& expected) {
    if (!nonEmpty(path) || !nonEmpty(section) || !nonEmpty(key) || tools::holdsLineBreak(key) ||
        !tools::isWritableKey(key) || tools::holdsLineBreak(value) ||
        tools::holdsLineBreak(section) || !tools::processLockTable().ready()) {
        return 0;
    }
    std::string entry = key;
    if (value) {
        entry += '=';
        entry += value;
    }
    if (entry.size() > INI_LINE_MAX) {
        return 0;
    }
    // A missing file is never created, so nothing is left beside it either (the lock file
    // below). Two writers of one file must not lose each other's change. A file of the suite
    // folder is written as the user's copy, made from the file a read sees.
    struct stat st = {};
    const std::filesystem::path seen = platform::os::settingsReadPath(path);
    if (::stat(seen.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        return 0;
    }
    const std::filesystem::path target = platform::os::settingsWritePath(path);
    if (target.empty()) {
        return 0;
    }
    platform::os::FileUpdateLock lock(target);
    if (!lock.owns()) {
        return 0;
    }
    // Under the lock: another process may have made the user's copy meanwhile.
    const std::filesystem::path source = platform::os::settingsReadPath(path);
    auto text = platform::os::readWholeFile(source);
    if (!text || text->empty()) {
        return 0;
    }
    if (expected) {
        auto present = tools::ini::findValue(*text, section, key);
        if (present.has_value() != (*expected != nullptr) || (present && *present != *expected)) {
            return 0;
        }
    }
    auto rewritten = tools::ini::replaceEntry(*text, section, key, entry);
    if (!rewritten) {
        return 0;
    }
    if (*rewritten == *text) {
        return 1;
    }
    return platform::os::writeFileAtomically(target, *rewritten, source == target ? 0666 : 0600)
               ? 1
               : 0;
}

} // namespace
} // namespace tools

SUITE_API BOOL WritePrivateProfileStrEx(const char* section, const char* key, const char* value,
                                        const char* path) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        return tools::writeEntry(section, key, value, path, std::nullopt);
    });
}

SUITE_API BOOL WriteFileValueStringIf(const char* fileName, const char* section, const char* key,
                                      const char* expected, const char* value) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!fileName) {
            return 0;
        }
        return tools::writeEntry(section, key, value, tools::besideSuite(fileName).c_str(),
                                 std::optional<const char*>(expected));
    });
}

SUITE_API BOOL WritePrivateProfileIntEx(const char* section, const char* key, int value,
                                        const char* path, BOOL hex) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!nonEmpty(path) || !nonEmpty(section) || !nonEmpty(key)) {
            return 0;
        }
        char text[16] = {};
        if (hex) {
            std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
        } else {
            std::snprintf(text, sizeof text, "%d", value);
        }
        return WritePrivateProfileStrEx(section, key, text, path);
    });
}

SUITE_API int GetFileValueInt(const char* fileName, const char* section, const char* key, int def) {
    return guarded(kResultOnly, def, [&] {
        if (!fileName) {
            return def;
        }
        return GetPrivateProfileIntEx(section, key, def, tools::besideSuite(fileName).c_str());
    });
}

SUITE_API int GetFileValueString(const char* fileName, const char* section, const char* key,
                                 const char* def, char* out, DWORD outSize) {
    return guarded(kResultOnly, 0, [&] {
        if (!tools::startRead(fileName != nullptr, def, out, outSize)) {
            return 0;
        }
        return GetPrivateProfileStrEx(section, key, def, out, outSize,
                                      tools::besideSuite(fileName).c_str());
    });
}

SUITE_API int GetFileValueStringWhole(const char* fileName, const char* section, const char* key,
                                      char* out, DWORD outSize) {
    return guarded(kResultOnly, 0, [&]() -> int {
        if (out && outSize > 0) {
            std::memset(out, 0, outSize);
        }
        if (!fileName || !nonEmpty(section) || !nonEmpty(key)) {
            return 0;
        }
        const std::shared_ptr<const tools::IniText> text =
            tools::readIniText(tools::besideSuite(fileName).c_str());
        const auto value = text->value(section, key, true);
        if (!value || value->empty()) {
            return 0;
        }
        if (out && outSize > 0) {
            tools::copyCut(*value, out, outSize);
        }
        return static_cast<int>(std::min<size_t>(value->size(), INT_MAX));
    });
}

SUITE_API BOOL WriteFileValueString(const char* fileName, const char* section, const char* key,
                                    const char* value) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!fileName) {
            return 0;
        }
        return WritePrivateProfileStrEx(section, key, value, tools::besideSuite(fileName).c_str());
    });
}

SUITE_API BOOL WriteFileValueInt(const char* fileName, const char* section, const char* key,
                                 int value) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%d", value);
    return WriteFileValueString(fileName, section, key, text);
}

SUITE_API void GetFilePath(const char* name, char* out, DWORD outSize) {
    platform::os::guardedVoid(platform::os::kResultOnly, [&] {
        if (!out || outSize == 0) {
            return;
        }
        std::memset(out, 0, outSize);
        std::string path = platform::os::suiteFolder().string();
        if (name) {
            path += '/';
            path += name;
        }
        tools::copyWhole(path, out, outSize);
    });
}

SUITE_API BOOL GetTempDirPath(char* out, DWORD outSize) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!out || outSize == 0) {
            return 0;
        }
        std::memset(out, 0, outSize);
        std::string folder = platform::os::runtimeFolder().string();
        if (folder.empty()) {
            return 0;
        }
        folder += '/';
        return tools::copyWhole(folder, out, outSize) ? 1 : 0;
    });
}
