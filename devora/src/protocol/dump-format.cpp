// The text of the communication dump: entries, the line limit, and the masking of secrets.
#include <algorithm>

#include "protocol/protocol.h"

namespace devora {

namespace {

constexpr std::string_view kMasked = "[masked]";
constexpr std::string_view kMaskedId = "***";
constexpr std::string_view kPinKeys[] = {"JOBACCOUNTID=", "DELETE=", "REGISTRATION="};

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

// Replaces every account ID: the value after each ID key and each TAB-separated list entry.
std::string maskPins(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t valueStart = std::string_view::npos;
        size_t keyEnd = std::string_view::npos;
        for (std::string_view key : kPinKeys) {
            if (bytes.compare(pos, key.size(), key) == 0) {
                keyEnd = pos + key.size();
                break;
            }
        }
        if (keyEnd != std::string_view::npos) {
            out.append(bytes.substr(pos, keyEnd - pos));
            valueStart = keyEnd;
        } else if (bytes[pos] == '\t') {
            out.push_back('\t');
            valueStart = pos + 1;
        }
        if (valueStart == std::string_view::npos) {
            out.push_back(bytes[pos]);
            ++pos;
            continue;
        }
        size_t valueEnd = bytes.find_first_of(" \t\"\r\n\f", valueStart);
        if (valueEnd == std::string_view::npos) {
            valueEnd = bytes.size();
        }
        if (valueEnd > valueStart) {
            out.append(kMaskedId);
        }
        pos = valueEnd;
    }
    return out;
}

// The fields of one CSV line: split at the commas outside double quotes ("" inside quotes is a
// quote), each field as it stands, quotes included.
std::vector<std::string_view> csvFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ',' && !quoted) {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Masks the password columns of the profile list a block carries (the write's payload or the
// read's answer). The first line naming a column "...Password..." is the header; in every later
// line the fields of those columns are replaced. A row whose fields do not line up with the header
// (an unquoted comma or an unpaired quote, say) keeps only its first field, so that no part of a
// password can show.
std::string maskProfileCsv(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::vector<size_t> columns;
    size_t headerWidth = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t lf = bytes.find('\n', pos);
        size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
        std::string_view line = bytes.substr(pos, next - pos);
        size_t contentEnd = line.size();
        if (contentEnd > 0 && line[contentEnd - 1] == '\n') {
            --contentEnd;
        }
        if (contentEnd > 0 && line[contentEnd - 1] == '\r') {
            --contentEnd;
        }
        std::string_view ending = line.substr(contentEnd);
        line = line.substr(0, contentEnd);
        std::vector<std::string_view> fields = csvFields(line);
        if (columns.empty()) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].find("Password") != std::string_view::npos) {
                    columns.push_back(i);
                }
            }
            headerWidth = fields.size();
            out.append(line);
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
        pos = next;
    }
    return out;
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
                                                       : "<<<-------- Recieve --------------");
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
