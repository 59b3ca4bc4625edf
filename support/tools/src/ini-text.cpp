// The INI dialect: line splitting (CR LF, LF or CR; a form feed after a line end is skipped),
// comments, section headers and key lines.
#include "ini-text.h"

#include "tools/text.h"

namespace tools::ini {
namespace {

struct Line {
    std::string_view raw;        // the line's bytes without its line end
    std::string_view terminator; // "\r\n", "\n", "\r" or "" at the end of the text
    std::string_view view;       // what the dialect compares: no leading form feed, <= kLineMax
    std::string_view whole;      // the same without the cut
};

// The text the dialect sees: up to the first NUL.
std::string_view textPart(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// Walks the lines of a text one by one, without copying.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    bool next(Line& line) {
        if (m_pos >= m_text.size()) {
            return false;
        }
        size_t end = m_pos;
        while (end < m_text.size() && m_text[end] != '\r' && m_text[end] != '\n') {
            ++end;
        }
        line.terminator = {};
        if (end == m_text.size()) {
            line.raw = m_text.substr(m_pos);
            m_pos = m_text.size();
        } else {
            line.raw = m_text.substr(m_pos, end - m_pos);
            const bool crLf =
                m_text[end] == '\r' && end + 1 < m_text.size() && m_text[end + 1] == '\n';
            line.terminator = m_text.substr(end, crLf ? 2 : 1);
            m_pos = end + line.terminator.size();
        }
        line.whole = line.raw;
        if (m_afterBreak && !line.whole.empty() && line.whole.front() == '\f') {
            line.whole.remove_prefix(1);
        }
        line.view = line.whole.substr(0, kLineMax);
        m_afterBreak = true;
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    bool m_afterBreak = false;
};

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    LineReader reader(text);
    for (Line line; reader.next(line);) {
        lines.push_back(line);
    }
    return lines;
}

bool isComment(std::string_view v) {
    return v.size() >= 2 && v[0] == '/' && v[1] == '/';
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

std::string header(std::string_view section) {
    std::string h = "[";
    h += section;
    h += "]";
    return h;
}

// For reading: a header line opens the section when it begins with "[section]".
bool opensForReading(std::string_view v, std::string_view wanted) {
    return v.size() >= wanted.size() && equalNoCase(v.substr(0, wanted.size()), wanted);
}

std::string_view keyOf(std::string_view v) {
    return v.substr(0, v.find('='));
}

// Walks the lines that are neither empty nor comments: onHeader(view) for a section header,
// onKey(line) for any other line until it returns false.
template <typename Header, typename Key>
void walkLines(std::string_view text, Header onHeader, Key onKey) {
    LineReader reader(textPart(text));
    for (Line line; reader.next(line);) {
        std::string_view v = line.view;
        if (v.empty() || isComment(v)) {
            continue;
        }
        if (v.front() == '[') {
            onHeader(v);
        } else if (!onKey(line)) {
            return;
        }
    }
}

// Walks the key lines inside section, calling fn(line) for each until it returns false.
template <typename Fn> void forEachKeyLine(std::string_view text, std::string_view section, Fn fn) {
    const std::string wanted = header(section);
    bool inside = false;
    walkLines(
        text, [&](std::string_view v) { inside = opensForReading(v, wanted); },
        [&](const Line& line) { return !inside || fn(line); });
}

// The line end a new line takes: that of the line before it, else that of the file's first
// line, else CR LF.
std::string_view lineEndFor(const std::vector<Line>& lines, size_t before) {
    if (before < lines.size() && !lines[before].terminator.empty()) {
        return lines[before].terminator;
    }
    for (const Line& line : lines) {
        if (!line.terminator.empty()) {
            return line.terminator;
        }
    }
    return "\r\n";
}

void appendLine(std::string& out, std::string_view raw, std::string_view terminator,
                std::string_view fallbackEnd) {
    out += raw;
    out += terminator.empty() ? fallbackEnd : terminator;
}

} // namespace

std::optional<std::string> findValue(std::string_view text, std::string_view section,
                                     std::string_view key, bool whole) {
    std::optional<std::string> value;
    forEachKeyLine(text, section, [&](const Line& line) {
        if (!equalNoCase(keyOf(line.view), key)) {
            return true;
        }
        // The "=" of a key that matched lies within the compared part of the line.
        const std::string_view v = whole ? line.whole : line.view;
        size_t eq = line.view.find('=');
        value = std::string(eq == std::string_view::npos ? std::string_view() : v.substr(eq + 1));
        return false;
    });
    return value;
}

namespace {

// The name as the index keeps it: ASCII letters in lower case, as equalNoCase compares.
void appendFolded(std::string& out, std::string_view name) {
    for (char c : name) {
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
}

std::string indexKey(std::string_view section, std::string_view key) {
    std::string k;
    k.reserve(section.size() + key.size() + 1);
    appendFolded(k, section);
    k += '\0';
    appendFolded(k, key);
    return k;
}

} // namespace

ValueIndex::ValueIndex(std::string_view text) {
    // The sections a header opens: every name it begins with between "[" and a "]" (the walk of
    // findValue opens a section at a header that begins with "[section]").
    std::vector<std::string_view> open;
    walkLines(
        text,
        [&](std::string_view v) {
            open.clear();
            for (size_t close = v.find(']'); close != std::string_view::npos;
                 close = v.find(']', close + 1)) {
                open.push_back(v.substr(1, close - 1));
            }
        },
        [&](const Line& line) {
            const std::string_view v = line.view;
            const size_t eq = v.find('=');
            const Value value{eq == std::string_view::npos ? std::string_view() : v.substr(eq + 1),
                              eq == std::string_view::npos ? std::string_view()
                                                           : line.whole.substr(eq + 1)};
            for (std::string_view section : open) {
                m_values.emplace(indexKey(section, keyOf(v)), value); // a key's first line wins
            }
            return true;
        });
}

std::optional<std::string> ValueIndex::find(std::string_view section, std::string_view key,
                                            bool whole) const {
    auto it = m_values.find(indexKey(section, key));
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return std::string(whole ? it->second.whole : it->second.cut);
}

std::vector<std::string> listKeys(std::string_view text, std::string_view section) {
    std::vector<std::string> keys;
    forEachKeyLine(text, section, [&](const Line& line) {
        keys.emplace_back(keyOf(line.view));
        return true;
    });
    return keys;
}

std::optional<std::string> replaceEntry(std::string_view text, std::string_view section,
                                        std::string_view key, std::string_view entry) {
    const std::string_view body = textPart(text);
    const std::string_view tail = text.substr(body.size()); // bytes after a NUL stay as they are
    const std::vector<Line> lines = splitLines(body);
    const std::string wanted = header(section);

    size_t at = 0;
    while (at < lines.size() && !equalNoCase(lines[at].view, wanted)) {
        ++at;
    }
    if (at == lines.size()) {
        return std::nullopt;
    }
    size_t next = at + 1;
    while (next < lines.size() && !(!lines[next].view.empty() && lines[next].view[0] == '[')) {
        ++next;
    }

    std::string out;
    out.reserve(body.size() + entry.size() + 4);
    const char* begin = body.data();
    out.append(begin, static_cast<size_t>(lines[at].raw.data() - begin));
    const std::string_view lineEnd = lineEndFor(lines, at);
    appendLine(out, lines[at].raw, lines[at].terminator, lineEnd);

    // The section's body: matching key lines become the entry; without one the entry comes
    // first. Empty lines at the start of the body are dropped.
    bool matched = false;
    for (size_t i = at + 1; i < next; ++i) {
        std::string_view v = lines[i].view;
        if (!v.empty() && !isComment(v) && equalNoCase(keyOf(v), key)) {
            matched = true;
        }
    }
    if (!matched) {
        appendLine(out, entry, {}, lineEnd);
    }
    bool leading = true;
    for (size_t i = at + 1; i < next; ++i) {
        const Line& line = lines[i];
        if (leading && line.view.empty()) {
            continue;
        }
        leading = false;
        if (!line.view.empty() && !isComment(line.view) && equalNoCase(keyOf(line.view), key)) {
            appendLine(out, entry, line.terminator, lineEnd);
        } else {
            appendLine(out, line.raw, line.terminator, lineEnd);
        }
    }
    if (next < lines.size()) {
        out.append(lines[next].raw.data(),
                   static_cast<size_t>(body.data() + body.size() - lines[next].raw.data()));
    }
    out += tail;
    return out;
}

} // namespace tools::ini
