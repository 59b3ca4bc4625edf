// Whether the icon theme certainly lacks an image, read from the themes' icon caches.
#include "icon-theme.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QIcon>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

namespace {

// The time a file was last changed, in nanoseconds; -1 when it cannot be had.
int64_t changedAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The icon cache of an icon theme's folder (icon-theme.cache, as the desktop's icon tools write
// it: big-endian offsets, a hash table of image names, the folders each image is in). Usable only
// when it is current: not older than the theme's folder nor than any folder it lists, the rule Qt
// applies before it trusts such a cache instead of looking into the folders.
class IconCache {
public:
    explicit IconCache(const std::string& themeFolder) {
        const std::string path = themeFolder + "/icon-theme.cache";
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size >= 12) {
            void* data = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (data != MAP_FAILED) {
                m_data = static_cast<const unsigned char*>(data);
                m_size = size_t(st.st_size);
            }
        }
        ::close(fd);
        const int64_t cachedAt = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
        const int64_t folderAt = changedAt(themeFolder);
        m_valid = m_data != nullptr && read16(0) == 1 && folderAt >= 0 && cachedAt >= folderAt;
        // Every folder the cache lists must be older than the cache.
        const uint32_t folders = read32(8);
        const uint32_t count = read32(folders);
        for (uint32_t i = 0; m_valid && i < count; ++i) {
            const char* name = text(read32(folders + 4 + 4 * i));
            m_valid = name != nullptr && changedAt(themeFolder + '/' + name) <= cachedAt;
        }
    }
    ~IconCache() {
        if (m_data != nullptr) {
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
        }
    }
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    bool valid() const { return m_valid; }

    // Whether the cache holds an image of that name (in any of its folders); true as well when
    // the cache turns out to be damaged on the way.
    bool lists(std::string_view name) const {
        if (!m_valid || name.empty()) {
            return true;
        }
        // The hash of the icon tools: over signed characters.
        uint32_t hash = uint32_t(int32_t(static_cast<signed char>(name[0])));
        for (size_t i = 1; i < name.size(); ++i) {
            hash = (hash << 5) - hash + uint32_t(int32_t(static_cast<signed char>(name[i])));
        }
        const uint32_t table = read32(4);
        const uint32_t buckets = read32(table);
        if (buckets == 0 || buckets == kNone) {
            return true;
        }
        // A chain ends at an offset of all ones (or of none, as Qt reads it).
        uint32_t entry = read32(table + 4 + 4 * (hash % buckets));
        for (size_t steps = 0; entry != kNone && entry != 0; ++steps) {
            const char* entryName = text(read32(entry + 4));
            if (entryName == nullptr || steps > m_size) {
                return true;
            }
            if (name == entryName) {
                return true;
            }
            entry = read32(entry);
        }
        return false;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    uint32_t read16(size_t at) const {
        if (m_data == nullptr || at + 2 > m_size) {
            return kNone;
        }
        return uint32_t(m_data[at]) << 8 | m_data[at + 1];
    }
    uint32_t read32(size_t at) const {
        if (m_data == nullptr || at + 4 > m_size) {
            return kNone;
        }
        return uint32_t(m_data[at]) << 24 | uint32_t(m_data[at + 1]) << 16 |
               uint32_t(m_data[at + 2]) << 8 | m_data[at + 3];
    }
    // The NUL-terminated text at an offset; null when it runs past the end.
    const char* text(uint32_t at) const {
        if (m_data == nullptr || at >= m_size ||
            std::memchr(m_data + at, '\0', m_size - at) == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<const char*>(m_data + at);
    }

    const unsigned char* m_data = nullptr;
    size_t m_size = 0;
    bool m_valid = false;
};

// Whether an index.theme names a theme to inherit images from other than the one given (or the
// last resort every theme falls back to). The file of the default theme runs to thousands of
// lines: only the lines that name the key are looked at.
bool inheritsOtherThemes(const std::string& index, const std::string& theme) {
    std::string text;
    const int fd = ::open(index.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    auto trimmed = [&](std::string_view v) {
        while (!v.empty() && isBlank(v.front())) {
            v.remove_prefix(1);
        }
        while (!v.empty() && isBlank(v.back())) {
            v.remove_suffix(1);
        }
        return v;
    };
    const std::string_view all(text);
    for (size_t at = 0; (at = all.find("nherits", at)) != std::string_view::npos; ++at) {
        const size_t begin =
            all.rfind('\n', at) == std::string_view::npos ? 0 : all.rfind('\n', at) + 1;
        const size_t end = std::min(all.find('\n', at), all.size());
        const std::string_view line = all.substr(begin, end - begin);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        if (key.size() != 8 || (key[0] != 'I' && key[0] != 'i') || key.substr(1) != "nherits") {
            continue;
        }
        std::string_view parents = line.substr(equals + 1);
        while (!parents.empty()) {
            const size_t comma = std::min(parents.find(','), parents.size());
            const std::string_view parent = trimmed(parents.substr(0, comma));
            if (!parent.empty() && parent != theme && parent != "hicolor") {
                return true;
            }
            parents.remove_prefix(std::min(comma + 1, parents.size()));
        }
    }
    return false;
}

} // namespace

bool iconThemeLacks(const QString& name) {
    // Only the theme Qt takes when no desktop names one (the last resort of every theme) is
    // known well enough here: a desktop's theme may come with an image engine of its own.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme != QIcon::fallbackThemeName()) {
        return false;
    }
    // Qt also looks for the name cut at its last dash, again and again (dialog-warning, dialog).
    std::vector<std::string> names{name.toStdString()};
    for (size_t dash = names.back().rfind('-'); dash != std::string::npos && dash > 0;
         dash = names.back().rfind('-')) {
        names.push_back(names.back().substr(0, dash));
    }
    bool indexSeen = false;
    for (const QString& path : QIcon::themeSearchPaths()) {
        if (path.startsWith(u':')) {
            if (QFileInfo::exists(path + u'/' + theme)) {
                return false; // images built into the program
            }
            continue;
        }
        const std::string folder = (path + u'/' + theme).toStdString();
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            continue;
        }
        const IconCache cache(folder);
        if (!cache.valid()) {
            return false;
        }
        for (const std::string& n : names) {
            if (cache.lists(n)) {
                return false;
            }
        }
        const std::string index = folder + "/index.theme";
        if (!indexSeen && ::access(index.c_str(), F_OK) == 0) {
            indexSeen = true;
            if (inheritsOtherThemes(index, theme.toStdString())) {
                return false;
            }
        }
    }
    if (!indexSeen) {
        return false;
    }
    // The folders of images outside any theme.
    for (const QString& path : QIcon::fallbackSearchPaths()) {
        for (const char* suffix : {".png", ".xpm", ".svg"}) {
            if (QFileInfo::exists(path + u'/' + name + QLatin1String(suffix))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace shell
