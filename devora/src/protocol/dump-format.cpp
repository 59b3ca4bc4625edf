// The text of the communication dump: entries, the line limit, and the masking of secrets.
#include <algorithm>

#include "protocol/protocol.h"

namespace devora {

namespace {

constexpr std::string_view kMasked = "[masked]";
constexpr std::string_view kMaskedId = "***";
constexpr std::string_view kPinKeys[] = {"JOBACCOUNTID=", "DELETE=", "REGISTRATION="};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when text at pos begins with word, compared without case (ASCII).
bool startsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
    if (text.size() - pos < word.size()) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        if (upper(text[pos + i]) != upper(word[i])) {
            return false;
        }
    }
    return true;
}

bool containsNoCase(std::string_view text, std::string_view word) {
    for (size_t pos = 0; pos + word.size() <= text.size(); ++pos) {
        if (startsWithNoCase(text, pos, word)) {
            return true;
        }
    }
    return false;
}

// Keeps the first @PJL line (the command or its echo) and a closing exit sequence; everything
// else is replaced by one marker.
std::string maskPayload(std::string_view bytes) {
    size_t pjl = bytes.find("@PJL");
    size_t keep = 0;
    if (pjl != std::string_view::npos) {
        size_t lf = bytes.find('\n', pjl);
        keep = lf == std::string_view::npos ? bytes.size() : lf + 1;
    }
    std::string out(bytes.substr(0, keep));
    std::string_view rest = bytes.substr(keep);
    bool closed = rest.size() >= kUel.size() && rest.substr(rest.size() - kUel.size()) == kUel;
    if (closed) {
        rest.remove_suffix(kUel.size());
    }
    if (!rest.empty()) {
        out.append(kMasked);
    }
    if (closed) {
        out.append(kUel);
    }
    return out;
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\f';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Masks the value that starts at pos (after blanks): a quoted value up to its closing quote,
// else the text up to the next blank, quote or line end. Returns where the value ended.
size_t maskValue(std::string_view bytes, size_t pos, std::string& out) {
    while (pos < bytes.size() && bytes[pos] == ' ') {
        out.push_back(bytes[pos++]);
    }
    size_t end;
    if (pos < bytes.size() && bytes[pos] == '"') {
        out.push_back('"');
        ++pos;
        end = bytes.find('"', pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        // A quote left open masks the rest of its line.
        size_t lineEnd = pos;
        while (lineEnd < end && !isLineEnd(bytes[lineEnd])) {
            ++lineEnd;
        }
        end = lineEnd;
    } else {
        end = pos;
        while (end < bytes.size() && !isBlank(bytes[end]) && bytes[end] != '"' &&
               !isLineEnd(bytes[end])) {
            ++end;
        }
    }
    if (end > pos) {
        out.append(kMaskedId);
    }
    return end;
}

// Replaces every account ID: the value after each ID key (any case, quoted or not) and every
// entry of a TAB-introduced list line (entries separated by blanks or TABs).
std::string maskPins(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t keyEnd = std::string_view::npos;
        for (std::string_view key : kPinKeys) {
            if (startsWithNoCase(bytes, pos, key)) {
                keyEnd = pos + key.size();
                break;
            }
        }
        if (keyEnd != std::string_view::npos) {
            out.append(bytes.substr(pos, keyEnd - pos));
            pos = maskValue(bytes, keyEnd, out);
        } else if (bytes[pos] == '\t') {
            // The rest of the line is a list of IDs.
            while (pos < bytes.size() && !isLineEnd(bytes[pos])) {
                if (isBlank(bytes[pos])) {
                    out.push_back(bytes[pos++]);
                    continue;
                }
                size_t end = pos;
                while (end < bytes.size() && !isBlank(bytes[end]) && !isLineEnd(bytes[end])) {
                    ++end;
                }
                out.append(kMaskedId);
                pos = end;
            }
        } else {
            out.push_back(bytes[pos]);
            ++pos;
        }
    }
    return out;
}

// The fields of one CSV record: split at the commas outside double quotes ("" inside quotes is a
// quote), each field as it stands, quotes included.
std::vector<std::string_view> csvFields(std::string_view record) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < record.size(); ++i) {
        if (record[i] == '"') {
            quoted = !quoted;
        } else if (record[i] == ',' && !quoted) {
            fields.push_back(record.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(record.substr(start));
    return fields;
}

// The length of the CSV record at the start of text: up to and including the first LF outside
// double quotes, so that a quoted field holding a line end stays in its record.
size_t csvRecordLength(std::string_view text) {
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == '\n' && !quoted) {
            return i + 1;
        }
    }
    return text.size();
}

// Masks the password columns of the profile list a block carries (the write's payload or the
// read's answer). The first record naming a column "...password..." (any case) is the header; in
// every later record the fields of those columns are replaced. A record whose fields do not line
// up with the header (an unquoted comma or an unpaired quote, say) keeps only its first field, so
// that no part of a password can show.
std::string maskProfileCsv(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::vector<size_t> columns;
    size_t headerWidth = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Before the header, lines are the command or its echo: they end at their own LF.
        size_t length = columns.empty() ? std::min(bytes.find('\n', pos), bytes.size()) + 1 - pos
                                        : csvRecordLength(bytes.substr(pos));
        length = std::min(length, bytes.size() - pos);
        std::string_view record = bytes.substr(pos, length);
        size_t contentEnd = record.size();
        if (contentEnd > 0 && record[contentEnd - 1] == '\n') {
            --contentEnd;
        }
        if (contentEnd > 0 && record[contentEnd - 1] == '\r') {
            --contentEnd;
        }
        std::string_view ending = record.substr(contentEnd);
        record = record.substr(0, contentEnd);
        std::vector<std::string_view> fields = csvFields(record);
        if (columns.empty()) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (containsNoCase(fields[i], "password")) {
                    columns.push_back(i);
                }
            }
            headerWidth = fields.size();
            out.append(record);
        } else {
            const bool aligned = fields.size() == headerWidth;
            for (size_t i = 0; i < fields.size(); ++i) {
                bool secret =
                    aligned ? std::find(columns.begin(), columns.end(), i) != columns.end() : i > 0;
                if (i > 0) {
                    out.push_back(',');
                }
                out.append(secret && !fields[i].empty() ? kMaskedId : fields[i]);
            }
        }
        out.append(ending);
        pos += length;
    }
    return out;
}

// What a block of a raw exchange carries, found from the commands it holds or echoes.
DumpSecret detectSecret(std::string_view bytes) {
    const bool password = containsNoCase(bytes, "QORRESOURCEREADDATA") ||
                          containsNoCase(bytes, "ADMINISTRATORPASSWORD");
    const bool profiles = containsNoCase(bytes, "server_profile");
    const bool pins = containsNoCase(bytes, "JOBACCOUNT");
    if (password || (profiles && pins)) {
        return DumpSecret::PasswordJob; // everything after the first command line
    }
    if (profiles) {
        return DumpSecret::ProfileCsv;
    }
    return pins ? DumpSecret::Pin : DumpSecret::None;
}

} // namespace

std::string maskForDump(std::string_view bytes, DumpSecret secret) {
    switch (secret) {
    case DumpSecret::None:
        return std::string(bytes);
    case DumpSecret::PasswordJob:
    case DumpSecret::PasswordAnswer:
        return maskPayload(bytes);
    case DumpSecret::Pin:
        return maskPins(bytes);
    case DumpSecret::ProfileCsv:
        return maskProfileCsv(bytes);
    case DumpSecret::Detect:
        return maskForDump(bytes, detectSecret(bytes));
    }
    return std::string(kMasked);
}

std::optional<size_t> parseDumpLimit(std::string_view setting) {
    if (setting == "0" || setting == "NoLimit") {
        return std::nullopt;
    }
    if (setting.empty()) {
        return size_t{0};
    }
    // A limit too large to count stays the largest one, never a small number.
    constexpr size_t kLargest = size_t{1} << 48;
    size_t value = 0;
    for (char c : setting) {
        if (c < '0' || c > '9') {
            return size_t{0};
        }
        value = std::min(value * 10 + static_cast<size_t>(c - '0'), kLargest);
    }
    return value;
}

size_t countDumpLines(std::string_view text, size_t stop) {
    size_t lines = 0;
    size_t pos = 0;
    while (lines < stop) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string_view::npos) {
            if (pos < text.size()) {
                ++lines;
            }
            break;
        }
        ++lines;
        pos = end + 2;
    }
    return lines;
}

std::string dumpEntry(DumpDirection direction, const DumpTime& t, std::string_view bytes) {
    std::string entry(direction == DumpDirection::Send ? "-------- Send ----------------->>>"
                                                       : "<<<-------- Receive --------------");
    entry.append("\t\t\t\t\t\t\t");
    entry.append(formatText("[Time=%04d/%02d/%02d %02d:%02d:%02d:%03d]", t.year, t.month, t.day,
                            t.hour, t.minute, t.second, t.millisecond));
    entry.append("\r\n");
    entry.append(bytes);
    return entry;
}

std::string appendDumpEntry(std::string_view oldText, std::optional<size_t> limit,
                            std::string_view entry) {
    if (oldText.empty() || (limit && countDumpLines(oldText, *limit) >= *limit)) {
        return std::string(entry);
    }
    std::string text(oldText);
    text.append("\r\n");
    text.append(entry);
    return text;
}

} // namespace devora
