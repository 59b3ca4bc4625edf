// Profile INI files with the semantics of the system's profile-string functions.
//
// A file is read as lines ending in LF or CR LF (a UTF-8 byte-order mark before the first line
// is skipped). A file that begins with the UTF-16LE byte-order mark (FF FE) is UTF-16LE text: it
// is decoded to UTF-8 before the lines are read and encoded back, byte-order mark first, when it
// is written; the parser is the same for both. After trimming spaces and tabs, a line is
//   empty                  blank;
//   ";..."                 a comment;
//   "[name]..."            a section header (name up to the first ']', or the line's end);
//   "key = value"          an entry of the section above it (split at the first '=');
//   anything else          text that no read sees.
// Section and key names compare without case (ASCII); the first of duplicate sections or keys
// wins; values are trimmed and lose one pair of surrounding quotes ('...' or "...").
// A write keeps every line it does not have to touch byte for byte, with its own line end, and
// new lines take the line end of the file's first line (LF for a new file).
//
// A file of the suite folder is read where settingsReadPath finds it, and a write that changes
// it replaces the user's copy (made from the file read, mode 0600); a write that changes nothing
// makes no copy.
#include "platform/os/profile.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/os/atomic-file.h"
#include "platform/os/codepage.h"
#include "platform/os/lasterror.h"
#include "platform/os/runtime.h"
#include "posix-util.h"

namespace platform::os {

namespace {

using detail::equalsNoCase;
using detail::trimBlanks;

enum class LineKind { Other, Section, Entry };

struct Line {
    std::string text; // without its line end
    std::string end;  // "\r\n", "\n", or "" for a last line without one
    LineKind kind = LineKind::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // entry value, trimmed, quotes kept
};

void classify(Line& line, bool first) {
    std::string_view t = line.text;
    if (first && t.substr(0, 3) == "\xEF\xBB\xBF") {
        t.remove_prefix(3);
    }
    t = trimBlanks(t);
    line.kind = LineKind::Other;
    line.name.clear();
    line.value.clear();
    if (t.empty() || t[0] == ';') {
        return;
    }
    if (t[0] == '[') {
        size_t close = t.find(']');
        line.kind = LineKind::Section;
        line.name = std::string(trimBlanks(
            t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
        return;
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) {
        return;
    }
    line.kind = LineKind::Entry;
    line.name = std::string(trimBlanks(t.substr(0, eq)));
    line.value = std::string(trimBlanks(t.substr(eq + 1)));
}

std::string unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// The encodings a profile file may have; a file keeps its encoding when it is written.
enum class FileEncoding { Utf8, Utf16Le };

struct DecodedFile {
    std::string text; // UTF-8 (or the bytes as they are, for an 8-bit file)
    FileEncoding encoding = FileEncoding::Utf8;
    bool lossless = true; // false when a UTF-16 file held an unpaired surrogate or an odd byte
};

// A UTF-16LE file (after its byte-order mark) as UTF-8; an unpaired surrogate or a last odd byte
// becomes U+FFFD and marks the result lossy, so that no write replaces the file with it.
DecodedFile decodeFile(std::string raw) {
    DecodedFile file;
    if (raw.size() < 2 || static_cast<unsigned char>(raw[0]) != 0xFF ||
        static_cast<unsigned char>(raw[1]) != 0xFE) {
        file.text = std::move(raw);
        return file;
    }
    file.encoding = FileEncoding::Utf16Le;
    std::u16string units;
    units.reserve(raw.size() / 2);
    for (size_t pos = 2; pos + 1 < raw.size(); pos += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[pos]) |
                                              static_cast<unsigned char>(raw[pos + 1]) << 8));
    }
    if (raw.size() % 2 != 0) {
        units.push_back(u'\uFFFD');
        file.lossless = false;
    }
    // Unpaired surrogates become U+FFFD.
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            units[i] = u'\uFFFD';
            file.lossless = false;
        }
    }
    file.text = fromUtf16(units, kCodePageUtf8).value_or(std::string());
    return file;
}

// The text of a file in its encoding; nothing when UTF-8 text for a UTF-16 file is not valid.
std::optional<std::string> encodeFile(const std::string& text, FileEncoding encoding) {
    if (encoding == FileEncoding::Utf8) {
        return text;
    }
    std::optional<std::u16string> units = toUtf16(text, kCodePageUtf8);
    if (!units) {
        return std::nullopt;
    }
    std::string out("\xFF\xFE", 2);
    out.reserve(2 + units->size() * 2);
    for (char16_t u : *units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

class IniDocument {
public:
    explicit IniDocument(std::string_view data) {
        size_t pos = 0;
        while (pos < data.size()) {
            size_t lf = data.find('\n', pos);
            Line line;
            if (lf == std::string_view::npos) {
                line.text = std::string(data.substr(pos));
                pos = data.size();
            } else {
                size_t end = lf;
                if (end > pos && data[end - 1] == '\r') {
                    --end;
                }
                line.text = std::string(data.substr(pos, end - pos));
                line.end = std::string(data.substr(end, lf + 1 - end));
                pos = lf + 1;
            }
            if (line.text.size() && line.text.back() == '\r' && line.end.empty()) {
                line.text.pop_back();
                line.end = "\r";
            }
            classify(line, m_lines.empty());
            m_lines.push_back(std::move(line));
        }
    }

    std::string serialize() const {
        std::string out;
        for (const Line& line : m_lines) {
            out += line.text;
            out += line.end;
        }
        return out;
    }

    // Index of the first header of the section, or npos. The name asked for is trimmed as the
    // names in the file are.
    size_t findSection(std::string_view section) const {
        section = trimBlanks(section);
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].kind == LineKind::Section && equalsNoCase(m_lines[i].name, section)) {
                return i;
            }
        }
        return npos;
    }

    // One past the last line of the section whose header is at index header.
    size_t sectionEnd(size_t header) const {
        size_t i = header + 1;
        while (i < m_lines.size() && m_lines[i].kind != LineKind::Section) {
            ++i;
        }
        return i;
    }

    size_t findEntry(size_t header, std::string_view key) const {
        key = trimBlanks(key);
        if (key.empty()) {
            return npos;
        }
        for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
            if (m_lines[i].kind == LineKind::Entry && equalsNoCase(m_lines[i].name, key)) {
                return i;
            }
        }
        return npos;
    }

    std::optional<std::string> value(std::string_view section, std::string_view key) const {
        size_t header = findSection(section);
        if (header == npos) {
            return std::nullopt;
        }
        size_t entry = findEntry(header, key);
        if (entry == npos) {
            return std::nullopt;
        }
        return unquote(m_lines[entry].value);
    }

    std::vector<std::string> sections() const {
        std::vector<std::string> names;
        for (const Line& line : m_lines) {
            if (line.kind == LineKind::Section) {
                addUnique(names, line.name);
            }
        }
        return names;
    }

    std::vector<std::string> keys(std::string_view section) const {
        std::vector<std::string> names;
        size_t header = findSection(section);
        if (header != npos) {
            for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
                if (m_lines[i].kind == LineKind::Entry) {
                    addUnique(names, m_lines[i].name);
                }
            }
        }
        return names;
    }

    // Every "key=value" entry of the section, duplicates included, values as written.
    std::vector<std::string> sectionLines(std::string_view section) const {
        std::vector<std::string> entries;
        size_t header = findSection(section);
        if (header != npos) {
            for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
                if (m_lines[i].kind == LineKind::Entry && !m_lines[i].name.empty()) {
                    entries.push_back(m_lines[i].name + "=" + m_lines[i].value);
                }
            }
        }
        return entries;
    }

    // Lines that no read sees although they hold text: neither blank, a comment, a section
    // header closed by ']', nor an entry with a name; 1-based numbers.
    std::vector<ProfileLineProblem> malformed() const {
        std::vector<ProfileLineProblem> problems;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            const Line& line = m_lines[i];
            std::string_view t = line.text;
            if (i == 0 && t.substr(0, 3) == "\xEF\xBB\xBF") {
                t.remove_prefix(3);
            }
            t = trimBlanks(t);
            bool bad = false;
            if (line.kind == LineKind::Other) {
                bad = !t.empty() && t[0] != ';';
            } else if (line.kind == LineKind::Section) {
                bad = t.find(']') == std::string_view::npos;
            } else {
                bad = line.name.empty();
            }
            if (bad) {
                problems.push_back({i + 1, std::string(t)});
            }
        }
        return problems;
    }

    // 1-based line of the entry a read of section/key returns, or 0.
    size_t entryLine(std::string_view section, std::string_view key) const {
        size_t header = findSection(section);
        if (header == npos) {
            return 0;
        }
        size_t entry = findEntry(header, key);
        return entry == npos ? 0 : entry + 1;
    }

    // Sets key in the first section of that name; true when anything changed.
    bool set(std::string_view section, std::string_view key, std::string_view value) {
        size_t header = findSection(section);
        if (header == npos) {
            terminateLastLine();
            m_lines.push_back(makeLine("[" + std::string(section) + "]"));
            m_lines.push_back(makeLine(std::string(key) + "=" + std::string(value)));
            return true;
        }
        size_t entry = findEntry(header, key);
        if (entry != npos) {
            Line& line = m_lines[entry];
            if (line.value == value) {
                return false;
            }
            line.text = line.name + "=" + std::string(value);
            classify(line, false);
            return true;
        }
        // After the section's last entry (or its header), before blank lines and comments that
        // lead into the next section.
        size_t at = header + 1;
        for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
            if (m_lines[i].kind == LineKind::Entry) {
                at = i + 1;
            }
        }
        if (at == m_lines.size()) {
            terminateLastLine();
        }
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                       makeLine(std::string(key) + "=" + std::string(value)));
        return true;
    }

    // Removes the key from the first section of that name (all its duplicates there, so that no
    // later duplicate shows through); true when anything changed.
    bool removeKey(std::string_view section, std::string_view key) {
        size_t header = findSection(section);
        if (header == npos) {
            return false;
        }
        bool changed = false;
        size_t entry;
        while ((entry = findEntry(header, key)) != npos) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(entry));
            changed = true;
        }
        return changed;
    }

    // Removes every section of that name with all its lines; true when anything changed.
    bool removeSection(std::string_view section) {
        bool changed = false;
        size_t header;
        while ((header = findSection(section)) != npos) {
            std::string bom = header == 0 ? bomOf(m_lines[0].text) : std::string();
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                          m_lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd(header)));
            if (!bom.empty()) {
                m_lines.insert(m_lines.begin(), Line{bom, ""});
            }
            changed = true;
        }
        return changed;
    }

    static constexpr size_t npos = std::string::npos;

    const std::vector<Line>& lines() const { return m_lines; }

private:
    static void addUnique(std::vector<std::string>& names, const std::string& name) {
        if (name.empty()) {
            return;
        }
        for (const std::string& known : names) {
            if (equalsNoCase(known, name)) {
                return;
            }
        }
        names.push_back(name);
    }

    static std::string bomOf(std::string_view text) {
        return text.substr(0, 3) == "\xEF\xBB\xBF" ? std::string(text.substr(0, 3)) : "";
    }

    // The line end of new lines: that of the first line, LF for a new file. A bare CR (which
    // only the last line can have) ends no line for a reader, so it stands for CR LF.
    std::string lineEnd() const {
        if (!m_lines.empty() && !m_lines.front().end.empty()) {
            return m_lines.front().end == "\r" ? "\r\n" : m_lines.front().end;
        }
        return "\n";
    }

    Line makeLine(std::string text) const {
        Line line{std::move(text), lineEnd()};
        classify(line, false);
        return line;
    }

    // Gives the last line a line end before a line is added after it; a bare CR becomes a real
    // line end, else the new line would join the last one for a reader.
    void terminateLastLine() {
        if (!m_lines.empty() && (m_lines.back().end.empty() || m_lines.back().end == "\r")) {
            m_lines.back().end = lineEnd();
        }
    }

    std::vector<Line> m_lines;
};

IniDocument loadDocument(const std::string& path) {
    std::optional<std::string> data =
        path.empty() ? std::nullopt : readWholeFile(settingsReadPath(path));
    return IniDocument(data ? decodeFile(std::move(*data)).text : std::string());
}

// Copies text into out (size > 0), cut to size - 1 characters; the characters copied.
DWORD copyString(std::string_view text, char* out, DWORD size) {
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies NUL-separated names with a final extra NUL into out (size > 0); when they do not fit,
// the last name is cut and the list ends in two NULs at size - 2.
DWORD copyList(const std::vector<std::string>& items, char* out, DWORD size) {
    std::string list;
    for (const std::string& item : items) {
        list += item;
        list.push_back('\0');
    }
    list.push_back('\0');
    if (list.size() <= size) {
        std::memcpy(out, list.data(), list.size());
        if (list.size() == 1 && size >= 2) {
            out[1] = '\0';
        }
        return static_cast<DWORD>(list.size() - 1);
    }
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Checks and normalises a write's names; false (invalid parameter) for names that a read could
// not find again or that would split the line.
bool validNames(std::string_view& section, std::string_view* key) {
    section = trimBlanks(section);
    if (section.empty() || hasLineBreak(section) || section.find(']') != std::string_view::npos) {
        return false;
    }
    if (key) {
        *key = trimBlanks(*key);
        if (key->empty() || hasLineBreak(*key) || key->find('=') != std::string_view::npos ||
            key->front() == '[' || key->front() == ';') {
            return false;
        }
    }
    return true;
}

enum class WriteOp { Set, RemoveKey, RemoveSection };

bool updateFile(const std::string& path, WriteOp op, std::string_view section, std::string_view key,
                std::string_view value) {
    if (path.empty()) {
        setLastError(kErrorInvalidName);
        return false;
    }
    // A file of the suite folder is written as the user's copy, made from the file a read sees.
    std::filesystem::path file = settingsWritePath(path);
    if (file.empty()) {
        return false;
    }
    std::filesystem::path folder = file.parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        setLastError(kErrorPathNotFound);
        return false;
    }
    FileUpdateLock lock(file);
    if (!lock.owns()) {
        return false;
    }
    // Under the lock: another process may have made the user's copy meanwhile.
    const std::filesystem::path source = settingsReadPath(path);
    // A file that exists but cannot be read is never replaced by one that lacks its lines.
    std::optional<std::string> data = readWholeFile(source);
    if (!data && lastError() != kErrorFileNotFound) {
        return false;
    }
    DecodedFile decoded = decodeFile(data ? std::move(*data) : std::string());
    if (!decoded.lossless) {
        setLastError(kErrorInvalidData);
        return false;
    }
    IniDocument doc(decoded.text);
    bool changed = false;
    switch (op) {
    case WriteOp::Set:
        changed = doc.set(section, key, value);
        break;
    case WriteOp::RemoveKey:
        changed = doc.removeKey(section, key);
        break;
    case WriteOp::RemoveSection:
        changed = doc.removeSection(section);
        break;
    }
    if (!changed) {
        return true;
    }
    std::optional<std::string> bytes = encodeFile(doc.serialize(), decoded.encoding);
    if (!bytes) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    return writeFileAtomically(file, *bytes, source == file ? 0666 : 0600);
}

} // namespace

std::string profilePath(std::string_view file) {
    try {
        if (file.empty()) {
            return {};
        }
        if (isBareFileName(file)) {
            return (suiteFolder() / std::string(file)).string();
        }
        return std::string(file);
    } catch (...) {
        return {};
    }
}

DWORD getPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                              DWORD size, const char* file) {
    if (!out || size == 0) {
        return 0;
    }
    try {
        IniDocument doc = loadDocument(profilePath(file ? file : ""));
        if (!section) {
            return copyList(doc.sections(), out, size);
        }
        if (!key) {
            return copyList(doc.keys(section), out, size);
        }
        std::optional<std::string> value = doc.value(section, key);
        if (value) {
            return copyString(*value, out, size);
        }
        // The default loses its trailing blanks, as the system's function does.
        std::string_view fallback = def ? def : "";
        while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) {
            fallback.remove_suffix(1);
        }
        return copyString(fallback, out, size);
    } catch (...) {
        out[0] = '\0';
        setLastError(kErrorNotEnoughMemory);
        return 0;
    }
}

UINT getPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
    if (!section || !key) {
        return static_cast<UINT>(def);
    }
    try {
        std::optional<std::string> value = profileValue(file ? file : "", section, key);
        if (!value || value->empty()) {
            return static_cast<UINT>(def);
        }
        // The system's reading: an optional sign, "0x", "0o" or "0b" for bases 16, 8 and 2, the
        // digits up to the first other character, all modulo 2^32; no digits read as 0.
        std::string_view text = *value;
        bool negative = false;
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        uint32_t base = 10;
        if (text.size() >= 2 && text[0] == '0' &&
            (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
            base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
            text.remove_prefix(2);
        }
        uint32_t number = 0;
        for (char c : text) {
            int digit = detail::hexDigit(c);
            if (digit < 0 || static_cast<uint32_t>(digit) >= base) {
                break;
            }
            number = number * base + static_cast<uint32_t>(digit);
        }
        return negative ? 0u - number : number;
    } catch (...) {
        return static_cast<UINT>(def);
    }
}

DWORD getPrivateProfileSection(const char* section, char* out, DWORD size, const char* file) {
    if (!out || size == 0) {
        return 0;
    }
    try {
        if (!section) {
            return copyList({}, out, size);
        }
        IniDocument doc = loadDocument(profilePath(file ? file : ""));
        return copyList(doc.sectionLines(section), out, size);
    } catch (...) {
        out[0] = '\0';
        setLastError(kErrorNotEnoughMemory);
        return 0;
    }
}

BOOL writePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    try {
        if (!file) {
            setLastError(kErrorInvalidParameter);
            return 0;
        }
        if (!section) {
            // The "flush the cache" form: nothing is cached here.
            if (!key && !value) {
                return 1;
            }
            setLastError(kErrorInvalidParameter);
            return 0;
        }
        std::optional<std::string_view> v;
        if (value) {
            v = value;
        }
        if (!key) {
            std::string_view s = section;
            if (!validNames(s, nullptr)) {
                setLastError(kErrorInvalidParameter);
                return 0;
            }
            return updateFile(profilePath(file), WriteOp::RemoveSection, s, {}, {}) ? 1 : 0;
        }
        return setProfileValue(file, section, key, v) ? 1 : 0;
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return 0;
    }
}

std::optional<std::string> profileValue(const std::string& file, std::string_view section,
                                        std::string_view key) {
    try {
        return loadDocument(profilePath(file)).value(section, key);
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return std::nullopt;
    }
}

std::string profileString(const std::string& file, std::string_view section, std::string_view key,
                          std::string_view def) {
    std::optional<std::string> value = profileValue(file, section, key);
    return value ? *value : std::string(def);
}

std::vector<std::string> profileKeys(const std::string& file, std::string_view section) {
    try {
        return loadDocument(profilePath(file)).keys(section);
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return {};
    }
}

std::vector<std::string> profileSections(const std::string& file) {
    try {
        return loadDocument(profilePath(file)).sections();
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return {};
    }
}

bool setProfileValue(const std::string& file, std::string_view section, std::string_view key,
                     std::optional<std::string_view> value) {
    try {
        if (!validNames(section, &key) ||
            (value && (hasLineBreak(*value) || value->find('\0') != std::string_view::npos))) {
            setLastError(kErrorInvalidParameter);
            return false;
        }
        std::string path = profilePath(file);
        if (value) {
            return updateFile(path, WriteOp::Set, section, key, *value);
        }
        return updateFile(path, WriteOp::RemoveKey, section, key, {});
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return false;
    }
}

std::vector<ProfileLineProblem> profileMalformedLines(const std::string& file) {
    try {
        return loadDocument(profilePath(file)).malformed();
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return {};
    }
}

size_t profileValueLine(const std::string& file, std::string_view section, std::string_view key) {
    try {
        return loadDocument(profilePath(file)).entryLine(section, key);
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return 0;
    }
}

// Names compared as the reads compare them (ASCII letters without case), looked up by view.
struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept {
        uint64_t h = 14695981039346656037ull;
        for (char c : name) {
            h = (h ^ static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) *
                1099511628211ull;
        }
        return static_cast<size_t>(h);
    }
};

struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return equalsNoCase(a, b);
    }
};

// The document with, for the first section of each name, where its first entry of each key
// name is.
struct ProfileSnapshot::Parsed {
    struct Section {
        std::vector<std::string> keys; // in file order, each name once
        std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual> entries;
    };

    explicit Parsed(const std::string& file) : doc(loadDocument(profilePath(file))) {
        const std::vector<Line>& lines = doc.lines();
        Section* current = nullptr;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.kind == LineKind::Section) {
                auto [it, added] = sections.try_emplace(line.name);
                current = added ? &it->second : nullptr; // a later duplicate is never read
            } else if (line.kind == LineKind::Entry && current && !line.name.empty()) {
                if (current->entries.try_emplace(line.name, i).second) {
                    current->keys.push_back(line.name);
                }
            }
        }
    }

    const Section* section(std::string_view name) const {
        auto it = sections.find(trimBlanks(name));
        return it == sections.end() ? nullptr : &it->second;
    }

    // The line of the entry a read of section/key returns, or npos.
    size_t entry(std::string_view sectionName, std::string_view key) const {
        const Section* s = section(sectionName);
        key = trimBlanks(key);
        if (!s || key.empty()) {
            return IniDocument::npos;
        }
        auto it = s->entries.find(key);
        return it == s->entries.end() ? IniDocument::npos : it->second;
    }

    IniDocument doc;
    std::unordered_map<std::string, Section, NoCaseHash, NoCaseEqual> sections;
};

ProfileSnapshot::ProfileSnapshot(const std::string& file) : m_parsed(new Parsed(file)) {}

ProfileSnapshot::~ProfileSnapshot() = default;

std::optional<std::string> ProfileSnapshot::value(std::string_view section,
                                                  std::string_view key) const {
    const size_t line = m_parsed->entry(section, key);
    if (line == IniDocument::npos) {
        return std::nullopt;
    }
    return unquote(m_parsed->doc.lines()[line].value);
}

std::vector<std::string> ProfileSnapshot::keys(std::string_view section) const {
    const Parsed::Section* s = m_parsed->section(section);
    return s ? s->keys : std::vector<std::string>();
}

size_t ProfileSnapshot::valueLine(std::string_view section, std::string_view key) const {
    const size_t line = m_parsed->entry(section, key);
    return line == IniDocument::npos ? 0 : line + 1;
}

std::vector<ProfileLineProblem> ProfileSnapshot::malformedLines() const {
    return m_parsed->doc.malformed();
}

} // namespace platform::os
