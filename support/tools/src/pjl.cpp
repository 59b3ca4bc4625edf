// PJL reply parsing: sections, the SIZE parameter, status sections and the menu-setting table.
// Every parser works on its own NUL-terminated copy of the reply and stays within its buffers.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "copy-out.h"
#include "platform/os/export-guard.h"
#include "tools/pjl.h"
#include "tools/text.h"

namespace tools {
namespace {

// Cuts a PJL reply into sections, each running from one "@PJL" to the next, and turns the status
// sections among them into records. Status calls go through statusRecords, which copies the reply,
// steps a cursor over it with AbstructionOneCommand, sorts each section by its opening words and
// fills a record from its fields. The exports then hand out those records, count them, or reduce
// each to one code and text. The SIZE reader and the menu-setting table search the text on their
// own. Nothing is kept between calls.
constexpr size_t kSectionTail =
    6; // a section start is looked for up to this many bytes before the end

// The opening words that mark a section as a status section. No prefix here is the start of
// another, so the order of the rows does not matter. A kind must not be 0, which kindOf returns
// for a section of another sort.
const struct {
    const char* prefix;
    int kind;
} kStatusKinds[] = {
    {"@PJL USTATUS DEVICE", PJL_STATUS_USTATUS_DEVICE},
    {"@PJL USTATUS QORDEVICE", PJL_STATUS_USTATUS_QORDEVICE},
    {"@PJL INFO STATUS", PJL_STATUS_INFO_STATUS},
    {"@PJL INFO QORSTATUS", PJL_STATUS_INFO_QORSTATUS},
    {"@PJL USTATUS TIMED", PJL_STATUS_USTATUS_TIMED},
};

// The length is compared first because text is a view that may end before the prefix does.
// CompareNoCaseN is true on a match, unlike strncmp.
bool startsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           CompareNoCaseN(text.data(), prefix.data(), static_cast<int>(prefix.size()));
}

bool isSectionStart(const char* p, const char* end) {
    return end - p >= 4 && CompareNoCaseN(p, "@PJL", 4);
}

int kindOf(std::string_view section) {
    for (const auto& k : kStatusKinds) {
        if (startsNoCase(section, k.prefix)) {
            return k.kind;
        }
    }
    return 0;
}

// The text after key up to the next CR (or the section's end).
std::string_view valueAfter(std::string_view section, std::string_view key) {
    // The "=" is part of the key, so "CODE=" does not stop at "CODE2=", nor "DISPLAY=" at
    // "DISPLAY2=". The search is case-sensitive and takes the first hit anywhere in the section.
    size_t at = section.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view rest = section.substr(at + key.size());
    // With no CR, find gives npos and substr then keeps the whole rest.
    return rest.substr(0, rest.find('\r'));
}

// The two ends are dropped by position: "READY" with its quotes is 7 characters, and the 5 from
// index 1 are kept. A value shorter than 2 characters gives an empty text.
void copyDisplay(std::string_view quoted, char* out, size_t outSize) {
    // Without the opening quote and the last character before the CR (the closing quote).
    std::string_view inner =
        quoted.size() >= 2 ? quoted.substr(1, quoted.size() - 2) : std::string_view();
    copyCut(inner, out, outSize);
}

// From a section holding CODE=10001, DISPLAY="READY" and ONLINE=TRUE on lines of their own, the
// record gets code 10001, display READY and online 1. The record is cleared first, so one that is
// reused carries nothing over.
void parseStatusSection(std::string_view section, int kind, PJL_STATUS_RECORD& record) {
    std::memset(&record, 0, sizeof record);
    record.kind = kind;
    std::string_view code = valueAfter(section, "CODE=");
    record.code = ChangeAsciiToBin(code.data(), static_cast<int>(code.size()));
    copyDisplay(valueAfter(section, "DISPLAY="), record.display, sizeof record.display);
    std::string_view code2 = valueAfter(section, "CODE2=");
    record.code2 = ChangeAsciiToBin(code2.data(), static_cast<int>(code2.size()));
    copyDisplay(valueAfter(section, "DISPLAY2="), record.display2, sizeof record.display2);
    size_t online = section.find("ONLINE=");
    // 7 is the length of "ONLINE=". Only the start of the value is compared, in any case; a
    // missing field or another value counts as off line.
    record.online =
        online != std::string_view::npos && startsNoCase(section.substr(online + 7), "TRUE") ? 1
                                                                                             : 0;
}

// The status sections of a reply, at most maxRecords of them.
std::vector<PJL_STATUS_RECORD> statusRecords(const char* reply, DWORD len, size_t maxRecords) {
    std::vector<PJL_STATUS_RECORD> records;
    std::string copy(reply, len);
    // Appended before the pointers below are taken, since growing the string could move its bytes.
    // The end pointer stays at len, so these NULs are never scanned as part of the reply.
    copy.append(4, '\0');
    // A section is at most len bytes, so it always fits here and a return of 0 in the loop cannot
    // mean that the buffer was too small.
    std::string section(static_cast<size_t>(len) + 4, '\0');
    char* cursor = copy.data();
    const char* end = copy.data() + len;
    while (records.size() < maxRecords && cursor < end) {
        std::fill(section.begin(), section.end(), '\0');
        // Moves cursor to the start of the next section, or to end after the last one, so each
        // pass makes progress and the loop finishes.
        DWORD n = AbstructionOneCommand(&cursor, static_cast<DWORD>(end - cursor), section.data(),
                                        static_cast<DWORD>(section.size()));
        // No section begins in what is left, or fewer than kSectionTail bytes remain.
        if (n == 0) {
            break;
        }
        std::string_view text(section.data(), n);
        int kind = kindOf(text);
        // Other PJL sections are passed over and do not count towards maxRecords.
        if (kind != 0) {
            records.emplace_back();
            parseStatusSection(text, kind, records.back());
        }
    }
    return records;
}

// The position of pattern (any case) at or after from, or npos.
size_t findNoCase(const std::string& text, size_t from, const char* pattern) {
    // The search runs on a C string, so it stops at the first NUL; from must not be beyond the
    // text's length.
    const char* hit = strnostr(text.c_str() + from, pattern);
    return hit ? static_cast<size_t>(hit - text.c_str()) : std::string::npos;
}

// Tells whether the second code and display stand for the record instead of the first. A code2 of
// 0 never does. Otherwise it does when the device is on line, when code is 19999 or less, or when
// code is listed: off line with a code2 set, 30114 gives way to code2 but 30115 does not.
bool codeTwoRules(const PJL_STATUS_RECORD& r) {
    static const int kCodes[] = {30114, 30993, 40978, 40988, 40994};
    if (r.code2 == 0) {
        return false;
    }
    return r.online || r.code <= 19999 ||
           std::find(std::begin(kCodes), std::end(kCodes), r.code) != std::end(kCodes);
}

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::kResultOnly;

// Finds the size word, then the first "=" after it, and converts what follows. In "@PJL FSDOWNLOAD
// SIZE=1024 " the S of FSDOWNLOAD is tried and rejected, then SIZE matches and 1024 is read. No
// text, no size word or no "=" gives 0.
SUITE_API int GetPJLCommandUsedSize(const char* text) {
    return guarded(kResultOnly, 0, [&]() -> int {
        if (!text) {
            return 0;
        }
        // The parameter name: "size" or "SIZE", the lower-case spelling looked for first.
        const char* from = text;
        const char* name = nullptr;
        for (;;) {
            const char* candidate = std::strchr(from, 's');
            if (!candidate) {
                candidate = std::strchr(from, 'S');
            }
            if (!candidate) {
                return 0;
            }
            // strncmp stops at the NUL, so a candidate among the last characters of the text is
            // not read past its end.
            if (std::strncmp(candidate, "size", 4) == 0 ||
                std::strncmp(candidate, "SIZE", 4) == 0) {
                name = candidate;
                break;
            }
            // Going on one character later is what lets the loop end when no candidate fits.
            from = candidate + 1;
        }
        const char* eq = std::strchr(name, '=');
        if (!eq) {
            return 0;
        }
        // The value ends at the first blank or line end after the "="; a value that nothing
        // ends (the text stops inside it) gives 0.
        const size_t valueLen = std::strcspn(eq + 1, " \r\n");
        if (eq[1 + valueLen] == '\0') {
            return 0;
        }
        std::string_view value(eq + 1, valueLen);
        // A leading H marks a hexadecimal value: "H1F" is passed on as the two digits 1F, which is
        // 31. Without it the digits are read as decimal.
        if (!value.empty() && value.front() == 'H') {
            value.remove_prefix(1);
            return ChangeAsciiToHex(value.data(), static_cast<int>(value.size()));
        }
        return ChangeAsciiToBin(value.data(), static_cast<int>(value.size()));
    });
}

// Copies the next section to out and returns its length, without adding a NUL, so callers must use
// the length or clear out first. Bytes before the first "@PJL" are skipped. Given "xx@PJL
// A\r\n@PJL B\r\n", the first call returns the 8 bytes from offset 2 and leaves the cursor at
// offset 10, where the second section begins.
SUITE_API DWORD AbstructionOneCommand(char** cursor, DWORD remaining, char* out, DWORD outSize) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        if (!cursor || !*cursor || remaining == 0 || !out || outSize == 0) {
            return 0;
        }
        const char* p = *cursor;
        const char* end = p + remaining;
        if (remaining < tools::kSectionTail) {
            return 0;
        }
        const char* start = nullptr;
        const char* stop = end;
        // The first start found opens the section and the second closes it. With no second one,
        // stop keeps its value of end and the section takes all that remains.
        for (; static_cast<size_t>(end - p) >= tools::kSectionTail; ++p) {
            if (!tools::isSectionStart(p, end)) {
                continue;
            }
            if (!start) {
                start = p;
            } else {
                stop = p;
                break;
            }
        }
        *cursor = const_cast<char*>(stop);
        if (!start) {
            return 0;
        }
        const size_t n = static_cast<size_t>(stop - start);
        if (n > outSize) {
            return 0;
        }
        std::memcpy(out, start, n);
        return static_cast<DWORD>(n);
    });
}

SUITE_API DWORD GetStatusCode(const char* reply, DWORD len, PJL_STATUS_RECORD* records,
                              DWORD maxRecords) {
    return guarded<DWORD>(kResultOnly, 0, [&]() -> DWORD {
        if (!reply || len == 0 || !records || maxRecords == 0) {
            return 0;
        }
        // maxRecords limits the parsing itself, so the copy below cannot run past the caller's
        // array. Entries after the returned count are left as they were.
        auto parsed = tools::statusRecords(reply, len, maxRecords);
        std::copy(parsed.begin(), parsed.end(), records);
        return static_cast<DWORD>(parsed.size());
    });
}

SUITE_API int GetPrinterStatusFromReadDataNum(const char* reply, DWORD len) {
    return guarded(kResultOnly, 0, [&]() -> int {
        if (!reply || len == 0) {
            return 0;
        }
        // Uses the same section limit as GetPrinterStatusFromReadData, so a caller can size that
        // call's buffer from this count: one int, then this many PRINTER_STATUS_RECORDs.
        return static_cast<int>(tools::statusRecords(reply, len, PJL_STATUS_MAX_SECTIONS).size());
    });
}

SUITE_API BOOL GetPrinterStatusFromReadData(const char* reply, DWORD len, int* out,
                                            int maxRecords) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!reply || len == 0 || !out || maxRecords <= 0) {
            return 0;
        }
        auto parsed = tools::statusRecords(reply, len, PJL_STATUS_MAX_SECTIONS);
        const size_t count = std::min(parsed.size(), static_cast<size_t>(maxRecords));
        // The count goes in the first int and the records follow directly. A reply without status
        // sections still succeeds, with a count of 0.
        out[0] = static_cast<int>(count);
        auto* records = reinterpret_cast<PRINTER_STATUS_RECORD*>(out + 1);
        for (size_t i = 0; i < count; ++i) {
            const PJL_STATUS_RECORD& s = parsed[i];
            PRINTER_STATUS_RECORD r = {};
            // The first code is kept here even when the second one is reported in code.
            r.rawCode = s.code;
            const bool second = tools::codeTwoRules(s);
            r.code = second ? s.code2 : s.code;
            // Copies the full length of text, so display and display2 must each be at least that
            // long.
            std::memcpy(r.text, second ? s.display2 : s.display, sizeof r.text);
            r.online = s.online;
            std::memcpy(&records[i], &r, sizeof r);
        }
        return 1;
    });
}

SUITE_API int CreatePJLMenuSettingValueDumpFile(const char* reply, DWORD len, char* out,
                                                DWORD outSize) {
    return guarded(kResultOnly, 0, [&]() -> int {
        constexpr size_t kLine = 128;
        constexpr size_t kValueColumn = 48;
        constexpr size_t kLongestLine = kLine - 3; // the line, CR LF and the NUL after it
        if (!reply || len == 0 || !out || outSize <= 137) {
            return 0;
        }
        std::memset(out, 0, outSize);
        // Ends at the first NUL within len, because findNoCase could not see beyond one.
        const std::string copy(reply, ::strnlen(reply, len));
        if (copy.empty()) {
            return 0;
        }
        std::string text = "Item                                            Value\r\n"
                           "-----------------------------------------------+"
                           "------------------------------\r\n";
        const std::string_view all(copy);
        size_t pos = 0;
        for (;;) {
            const size_t a = tools::findNoCase(copy, pos, "@PJL DEFAULT ");
            const size_t b = tools::findNoCase(copy, pos, "@PJL QORFACTORYSET ");
            // npos is the largest size_t, so min picks whichever command comes first and gives
            // npos only when neither is left.
            const size_t at = std::min(a, b);
            if (at == std::string::npos) {
                break;
            }
            pos =
                at + (at == a ? std::strlen("@PJL DEFAULT ") : std::strlen("@PJL QORFACTORYSET "));
            // A finished line is at most 125 characters, and CR LF makes 127, so 128 free bytes
            // always leave one for the closing NUL. The table ends early rather than showing part
            // of a line.
            if (outSize - text.size() < kLine) {
                break;
            }
            std::string line(kValueColumn, ' ');
            size_t nameEnd = all.find_first_of("=@", pos);
            if (nameEnd == std::string::npos) {
                break;
            }
            std::string_view name = all.substr(pos, nameEnd - pos);
            // The name is cut to 47 characters, which keeps at least one blank before the value
            // column. As many characters are replaced as are put in, so the line stays 48 wide:
            // COPIES is followed by 42 blanks.
            line.replace(0, std::min(name.size(), kValueColumn - 1),
                         name.substr(0, kValueColumn - 1));
            pos = nameEnd;
            // Another command begins before any "=", so this one has no value and gets no line.
            // pos stays on the "@" for the next search to find it.
            if (all[nameEnd] == '@') {
                continue;
            }
            ++pos;
            size_t valueEnd = all.find_first_of(" @\r\x1b", pos);
            // A value that nothing ends may have been cut off with the reply, so it is left out
            // and the table closes with the lines before it.
            if (valueEnd == std::string::npos) {
                break;
            }
            for (char c : all.substr(pos, valueEnd - pos)) {
                // Quotes are dropped and do not protect a blank: the value "A B" ended at its
                // blank above and shows as A. Characters beyond the longest line are dropped too.
                if (c != '"' && line.size() < kLongestLine) {
                    line += c;
                }
            }
            pos = valueEnd;
            text += line;
            text += "\r\n";
        }
        text.resize(std::min(text.size(), static_cast<size_t>(outSize) - 1));
        // out was zeroed and at least its last byte is not written, so the table ends in a NUL,
        // which the returned length does not count.
        std::memcpy(out, text.data(), text.size());
        return static_cast<int>(text.size());
    });
}
