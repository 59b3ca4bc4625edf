// The fuzz entry point: langpack's readers' promises, for the fixed-seed test and for libFuzzer.
#include "langpack-fuzz-target.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "langpack-sources.h"
#include "testsupport/fuzz-driver.h"

namespace langpack_fuzz {
namespace {

// Puts one arbitrary input through the string table reader and then through the template reader,
// and answers the first promise found broken, or an empty string. A reader may refuse input with a
// std::runtime_error, and then only its message is checked. What a reader takes is checked in
// full: a table is written out again through escaped and read a second time, and the texts of both
// go through checkLiteral, which decodes the generated literal with a parser of its own.
constexpr const char* kTable = "strings-fuzz.txt";
// checkTemplate expects id 150 and the name FuzzPage for this file, so changing the file name
// means changing those values too.
constexpr const char* kTemplate = "150-fuzz-page.ui";

// A text as a string table line writes it between its quotes.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The bytes of a generated C string literal: pieces in quotes, parted by blanks and line ends,
// holding printable characters and three-digit octal escapes. Nothing when it is no such literal.
std::optional<std::string> literalBytes(const std::string& literal) {
    std::string out;
    // i moves over the literal while inside tells whether it stands within quotes. Neighbouring
    // pieces join up, so "ab" "c" gives abc.
    size_t i = 0;
    bool inside = false;
    while (i < literal.size()) {
        const char c = literal[i];
        if (!inside) {
            if (c == '"') {
                inside = true;
            } else if (c != ' ' && c != '\n') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        if (c == '"') {
            inside = false;
            ++i;
        } else if (c == '\\') {
            // All three places after the backslash must hold octal digits. For "\101" with the
            // backslash at 1, the first other character is the closing quote at 5, not below 5, so
            // 101 is read as 65, the letter A.
            if (i + 3 >= literal.size() || literal.find_first_not_of("01234567", i + 1) < i + 4) {
                return std::nullopt;
            }
            out += static_cast<char>(std::stoi(literal.substr(i + 1, 3), nullptr, 8));
            i += 4;
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            // Bytes from 0x80 up end here whether char is signed (they are below 0x20) or not. A
            // bare question mark is refused too, as two of them can begin a trigraph.
            return std::nullopt;
        } else {
            out += c;
            ++i;
        }
    }
    if (inside) {
        return std::nullopt;
    }
    return out;
}

// A refusal names the source, and a table's the line: "<file>:<line>: ".
bool namesItsSource(const std::string& message, const std::string& file, size_t lines) {
    if (message.rfind(file + ":", 0) != 0) {
        return false;
    }
    // A template's message need only begin with its file name, which is why checkTemplate can pass
    // 0 for lines.
    if (file != kTable) {
        return true;
    }
    const size_t at = file.size() + 1;
    const size_t end = message.find(':', at);
    // At most nine digits are taken, so std::stoul cannot overflow. In "strings-fuzz.txt:12: ..."
    // at is 17 and end is 19, and the digits must run right up to that colon.
    if (end == std::string::npos || end == at || end - at > 9 ||
        message.find_first_not_of("0123456789", at) != end) {
        return false;
    }
    const size_t line = std::stoul(message.substr(at, end - at));
    return line >= 1 && line <= lines;
}

std::string checkLiteral(const std::string& text) {
    const std::optional<std::string> bytes = literalBytes(langpack::literal(text));
    // An empty optional equals no string, not even an empty one, so a malformed literal fails for
    // every text.
    return bytes == text ? "" : "a text the generated source does not write as itself";
}

std::string checkTable(const std::string& text) {
    // The last line needs no line end: "a\nb" has two lines and empty input has one.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::vector<langpack::Resource> strings;
    try {
        strings = langpack::readStrings(text, kTable, 0x409);
    } catch (const std::runtime_error& e) {
        return namesItsSource(e.what(), kTable, lines) ? "" : "a table refused without its line";
    }
    std::string written;
    for (const langpack::Resource& r : strings) {
        if (r.type != langpack::kTypeString || r.id < 1 || r.id > 65535 || r.language != 0x409) {
            return "a string of another kind, id or language than its line's";
        }
        written += std::to_string(r.id) + (r.name.empty() ? "" : " " + r.name) + " \"" +
                   escaped(r.data) + "\"\n";
        if (std::string broken = checkLiteral(r.data); !broken.empty()) {
            return broken;
        }
    }
    std::vector<langpack::Resource> again;
    try {
        // What the reader took once it must take again, so a refusal here is a failure, whatever
        // line it names.
        again = langpack::readStrings(written, kTable, 0x409);
    } catch (const std::runtime_error& e) {
        return std::string("a table written again that is refused: ") + e.what();
    }
    if (again.size() != strings.size()) {
        return "a table written again with other strings";
    }
    for (size_t i = 0; i < again.size(); ++i) {
        if (again[i].id != strings[i].id || again[i].name != strings[i].name ||
            again[i].data != strings[i].data) {
            return "a table written again with other strings";
        }
    }
    return "";
}

std::string checkTemplate(const std::string& xml) {
    langpack::Resource dialog;
    try {
        dialog = langpack::readDialog(xml, kTemplate, 0x409);
    } catch (const std::runtime_error& e) {
        return namesItsSource(e.what(), kTemplate, 0) ? "" : "a template refused without its file";
    }
    if (dialog.type != langpack::kTypeDialog || dialog.id != 150 || dialog.data != xml ||
        dialog.name != "FuzzPage") {
        return "a template of another kind, id, text or name than its file's";
    }
    std::set<int> ids;
    for (const langpack::Control& c : dialog.controls) {
        // insert answers false in second for an id already in the set, which is how a repeated id
        // is caught.
        if (c.id < 1 || c.id > 65535 || !ids.insert(c.id).second || c.className.empty()) {
            return "a control without its own id or its class";
        }
        for (const std::string& text : {c.className, c.objectName}) {
            if (std::string broken = checkLiteral(text); !broken.empty()) {
                return broken;
            }
        }
    }
    return checkLiteral(dialog.data);
}

} // namespace

std::string check(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (std::string broken = checkTable(text); !broken.empty()) {
        return broken;
    }
    return checkTemplate(text);
}

} // namespace langpack_fuzz

SUITE_FUZZ_ENTRY_POINT(langpack_fuzz::check)
