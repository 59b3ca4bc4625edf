// The PJL status reply parser. A reply is scanned for status header lines; each opens a block of
// CODE<n>, DISPLAY<n> and ONLINE lines (and, after ONLINE, bare five-digit codes) that ends at the
// form feed closing the reply or where no further complete line remains. A malformed block is
// left out. Every scan moves forward, so the work is linear in the reply's length.
#include <optional>

#include "portsupport/shared.h"
#include "portsupport/status.h"

namespace portsupport::shared {
namespace {

constexpr std::size_t npos = std::string_view::npos;

struct Header {
    std::string_view line;
    uint32_t kind;
};

constexpr Header kHeaders[] = {
    {"@PJL INFO STATUS\r\n", STATUS_KIND_INFO_STATUS},
    {"@PJL USTATUS DEVICE\r\n", STATUS_KIND_USTATUS_DEVICE},
    {"@PJL USTATUS TIMED\r\n", STATUS_KIND_USTATUS_TIMED},
    {"@PJL INFO QORSTATUS\r\n", STATUS_KIND_INFO_QORSTATUS},
    {"@PJL USTATUS QORDEVICE\r\n", STATUS_KIND_USTATUS_QORDEVICE},
};
constexpr std::string_view kPageHeader = "@PJL USTATUS PAGE\r\n";

constexpr std::size_t kCodeDigits = 5;
constexpr std::size_t kIndexDigitLimit = 9;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A text line without its LF and one CR before it.
std::string_view lineBody(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// "<key>[index][blanks]=" at the start of a line whose key is already known to match: the
// entry index (none or 0 meaning 1) and the text behind the '='; nothing when malformed.
struct KeyedValue {
    uint32_t index;
    std::string_view value;
};

std::optional<KeyedValue> keyedValue(std::string_view body, std::size_t keyLength) {
    std::size_t pos = keyLength;
    uint32_t index = 0;
    std::size_t digits = 0;
    while (pos < body.size() && isDigit(body[pos])) {
        if (++digits > kIndexDigitLimit)
            return std::nullopt;
        index = index * 10 + static_cast<uint32_t>(body[pos] - '0');
        ++pos;
    }
    while (pos < body.size() && isBlank(body[pos]))
        ++pos;
    if (pos >= body.size() || body[pos] != '=')
        return std::nullopt;
    return KeyedValue{index == 0 ? 1 : index, body.substr(pos + 1)};
}

// Exactly five decimal digits, with blanks, tabs or '=' only before the first and after the
// fifth.
std::optional<uint32_t> fiveDigitCode(std::string_view text) {
    auto filler = [](char c) { return isBlank(c) || c == '='; };
    std::size_t pos = 0;
    while (pos < text.size() && filler(text[pos]))
        ++pos;
    uint32_t code = 0;
    for (std::size_t i = 0; i < kCodeDigits; ++i, ++pos) {
        if (pos >= text.size() || !isDigit(text[pos]))
            return std::nullopt;
        code = code * 10 + static_cast<uint32_t>(text[pos] - '0');
    }
    for (; pos < text.size(); ++pos)
        if (!filler(text[pos]))
            return std::nullopt;
    return code;
}

// The text between the first pair of double quotes; nothing when there is none or it is empty.
std::optional<std::string_view> quotedText(std::string_view text) {
    const std::size_t open = text.find('"');
    if (open == npos)
        return std::nullopt;
    const std::size_t close = text.find('"', open + 1);
    if (close == npos || close == open + 1)
        return std::nullopt;
    return text.substr(open + 1, close - open - 1);
}

// "ONLINE=" then blanks or tabs, then TRUE or FALSE (blanks or tabs may follow).
std::optional<uint32_t> onlineValue(std::string_view body) {
    constexpr std::string_view key = "ONLINE=";
    if (body.substr(0, key.size()) != key)
        return std::nullopt;
    std::string_view rest = body.substr(key.size());
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && isBlank(rest.back()))
        rest.remove_suffix(1);
    if (rest == "TRUE")
        return 1;
    if (rest == "FALSE")
        return 0;
    return std::nullopt;
}

// A bare code line after ONLINE: starts with a digit and holds exactly five digits.
std::optional<uint32_t> bareCode(std::string_view body) {
    while (!body.empty() && isBlank(body.back()))
        body.remove_suffix(1);
    if (body.size() != kCodeDigits)
        return std::nullopt;
    return fiveDigitCode(body);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Parses the lines of one block from pos (just behind its header line); formFeed is the first
// form feed behind pos (npos when none). Returns where scanning goes on: the form feed that
// completed the block, the line that dropped it, or the end of the complete lines. block is set
// when the block is complete and has a status. replyOnline is the last ONLINE value read in the
// reply so far; the block updates it.
std::size_t parseBlock(std::string_view data, std::size_t pos, std::size_t formFeed, uint32_t kind,
                       const StatusParseOptions& options, uint32_t& replyOnline,
                       std::optional<ParsedStatusBlock>& block) {
    ParsedStatusBlock current{kind, 0, {}};
    bool afterOnline = false;
    uint32_t bareIndex = 0;
    // The last entry read, also when the entry bound left it out.
    bool haveLast = false;
    bool lastStored = false;
    uint32_t lastIndex = 0;

    auto addEntry = [&](uint32_t index, uint32_t code) {
        haveLast = true;
        lastIndex = index;
        lastStored = current.entries.size() < options.maxEntries;
        if (lastStored)
            current.entries.push_back({index, code, {}, false});
    };

    while (true) {
        const std::size_t lf = data.find('\n', pos);
        if (lf == npos || (formFeed != npos && formFeed < lf)) {
            if (options.onlineCarriesOver)
                current.online = replyOnline;
            if (!current.entries.empty())
                block = std::move(current);
            return formFeed != npos ? formFeed : pos;
        }
        const std::size_t lineStart = pos;
        const std::string_view body = lineBody(data.substr(pos, lf + 1 - pos));
        pos = lf + 1;

        if (startsWith(body, "CODE")) {
            auto keyed = keyedValue(body, 4);
            auto code = keyed ? fiveDigitCode(keyed->value) : std::nullopt;
            if (!code)
                return lineStart;
            if (keyed->index == 1) {
                if (haveLast)
                    return lineStart; // a second status in one block
                addEntry(1, *code);
            } else {
                if (!haveLast)
                    return lineStart; // a further entry before the status
                addEntry(keyed->index, *code);
            }
        } else if (startsWith(body, "DISPLAY")) {
            auto keyed = keyedValue(body, 7);
            auto text = keyed ? quotedText(keyed->value) : std::nullopt;
            if (!text || !haveLast || keyed->index != lastIndex)
                return lineStart;
            if (lastStored) {
                current.entries.back().text = std::string(*text);
                current.entries.back().hasText = true;
            }
        } else if (startsWith(body, "ONLINE")) {
            auto online = onlineValue(body);
            if (!online)
                return lineStart;
            current.online = *online;
            replyOnline = *online;
            afterOnline = true;
        } else if (afterOnline && !body.empty() && isDigit(body.front())) {
            auto code = bareCode(body);
            if (options.strictBareCodes && (!code || !haveLast))
                return lineStart;
            if (code)
                addEntry(++bareIndex, *code);
        }
    }
}

} // namespace

ParsedStatusReply parseStatusReply(std::string_view data, const StatusParseOptions& options) {
    ParsedStatusReply reply;
    uint32_t replyOnline = 0;
    std::size_t pos = 0;
    // The next LF and form feed at or after pos, kept so that a run of '@' bytes on one line
    // does not search the rest of the reply again for each of them.
    std::size_t nextLf = 0, nextFf = 0;
    bool lfKnown = false, ffKnown = false;

    while (pos < data.size()) {
        if (data[pos] != '@') {
            ++pos;
            continue;
        }
        if (!lfKnown || nextLf < pos) {
            nextLf = data.find('\n', pos);
            lfKnown = true;
        }
        if (!ffKnown || nextFf < pos) {
            nextFf = data.find('\f', pos);
            ffKnown = true;
        }
        if (nextLf == npos || (nextFf != npos && nextFf < nextLf))
            break;
        const std::string_view line = data.substr(pos, nextLf + 1 - pos);
        if (line == kPageHeader) {
            ++reply.pages;
            pos = nextLf + 1;
            continue;
        }
        const Header* header = nullptr;
        for (const auto& h : kHeaders)
            if (line == h.line)
                header = &h;
        if (!header) {
            ++pos;
            continue;
        }
        std::optional<ParsedStatusBlock> block;
        pos = parseBlock(data, nextLf + 1, nextFf, header->kind, options, replyOnline, block);
        if (block && reply.blocks.size() < options.maxBlocks)
            reply.blocks.push_back(std::move(*block));
    }
    return reply;
}

} // namespace portsupport::shared
