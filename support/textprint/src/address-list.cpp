// Parsing the engines' print text into entries and groups.
#include "address-list.h"

#include "tools/ini.h"

#include <QString>
#include <QStringDecoder>

#include <optional>

namespace textprint {
namespace {

constexpr size_t kLineSize = 4096; // a line is at most 658 bytes; longer ones are cut

// A field's text: a U+FEFF it begins with is a character of the field (the plain UTF-8 decoder
// would drop it as a byte-order mark).
std::u16string utf16(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size()))))
        .toStdU16String();
}

// The decimal number of the digits that follow "#" at the start of text.
std::optional<int> numberAfterHash(std::string_view text) {
    if (text.empty() || text[0] != '#' || text.size() < 2) {
        return std::nullopt;
    }
    int value = 0;
    size_t i = 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > 99999) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return i > 1 ? std::optional<int>(value) : std::nullopt;
}

std::optional<Entry> parseEntry(std::string_view line) {
    const size_t first = line.find(',');
    const size_t last = line.rfind(',');
    const auto number = numberAfterHash(line.substr(0, first));
    if (!number) {
        return std::nullopt;
    }
    Entry e;
    e.number = *number;
    if (first != std::string_view::npos) {
        if (last > first) {
            e.name = utf16(line.substr(first + 1, last - first - 1));
            e.address = utf16(line.substr(last + 1));
        } else {
            e.name = utf16(line.substr(first + 1));
        }
    }
    return e;
}

Group parseGroup(std::string_view line) {
    Group g;
    const size_t first = line.find(',');
    g.number = utf16(line.substr(0, first));
    if (first == std::string_view::npos) {
        return g;
    }
    const size_t last = line.rfind(',');
    const size_t unused = last > first ? line.rfind(',', last - 1) : std::string_view::npos;
    std::string_view members;
    if (unused != std::string_view::npos && unused > first) {
        g.name = utf16(line.substr(first + 1, unused - first - 1));
        members = line.substr(last + 1);
    } else {
        g.name = utf16(line.substr(first + 1, last > first ? last - first - 1 : line.npos));
        if (last > first) {
            members = line.substr(last + 1);
        }
    }
    while (!members.empty()) {
        const size_t end = members.find(';');
        if (const auto n = numberAfterHash(members.substr(0, end))) {
            g.members.push_back(*n);
        }
        members = end == std::string_view::npos ? std::string_view() : members.substr(end + 1);
    }
    return g;
}

} // namespace

AddressList parseAddressList(std::string_view text) {
    AddressList list;
    const std::string terminated(text); // the line splitter needs a NUL-terminated text
    std::string line(kLineSize, '\0');
    for (DWORD lineNo = 1;; ++lineNo) {
        if (!GetFileOneLine(terminated.c_str(), static_cast<DWORD>(terminated.size()), lineNo,
                            line.data(), static_cast<DWORD>(line.size()))) {
            break;
        }
        const std::string_view current(line.c_str());
        if (current.empty()) {
            break;
        }
        if (current[0] == '#') {
            if (auto e = parseEntry(current)) {
                list.entries.push_back(std::move(*e));
            }
        } else if (current[0] == 'G' || current[0] == 'g') {
            list.groups.push_back(parseGroup(current));
        }
    }
    return list;
}

} // namespace textprint
