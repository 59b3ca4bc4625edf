// CSV fields and the CSV file writer.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "copy-out.h"
#include "platform/os/atomic-file.h"
#include "platform/os/export-guard.h"
#include "record-list.h"
#include "tools/csv.h"

namespace tools {
namespace {

// The extra byte makes the >= tests below accept a text of exactly CSV_TEXT_MAX bytes.
constexpr size_t kTextLimit = CSV_TEXT_MAX + 1; // the text must stay below this many bytes

bool startsWithCrLf(std::string_view s) {
    return s.size() >= 2 && s[0] == '\r' && s[1] == '\n';
}

bool endsWithCrLf(std::string_view s) {
    return s.size() >= 2 && s[s.size() - 2] == '\r' && s.back() == '\n';
}

// Joins the pieces after text (which already ends with CR LF or is empty) with the separator
// rules of the writer, stopping at the first piece that would pass the size limit.
void joinPieces(std::string& text, const std::vector<std::string>& pieces) {
    // True until the current row has received a piece that does not itself begin with CR LF or a
    // comma. The pieces a, b, CR LF c, d give the rows "a,b" and "c,d", the last one closed with
    // CR LF.
    bool rowStart = true;
    for (const std::string& piece : pieces) {
        const bool newRow = startsWithCrLf(piece);
        if (newRow) {
            rowStart = true;
        }
        // A piece that begins with a comma brings its own separator, so none is added, and
        // rowStart stays as it was for the piece after it.
        if (!piece.empty() && piece[0] == ',') {
            if (text.size() + piece.size() >= kTextLimit) {
                break;
            }
            text += piece;
            continue;
        }
        // The 1 reserves room for a separator, even when the test below then adds none.
        if (text.size() + 1 + piece.size() >= kTextLimit) {
            break;
        }
        // No comma goes at the start of the text, before or right after a row break, or after a
        // comma that opened the row. So "," then "b" gives ",b", while "a", "," and "b" give
        // "a,,b".
        if (!text.empty() && !newRow && !endsWithCrLf(text) && (!rowStart || text.back() != ',')) {
            text += ',';
        }
        if (!newRow) {
            rowStart = false;
        }
        text += piece;
    }
    // The closing CR LF is left out when it would pass the limit; the pieces already joined stay.
    if (!endsWithCrLf(text) && text.size() + 2 < kTextLimit) {
        text += "\r\n";
    }
}

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::kResultOnly;

SUITE_API BOOL MakeCSVFile(const char* path, CSV_ITEM_LIST* list, BOOL overwrite) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!path || !*path || !list || !IsHeapAddress(list)) {
            return 0;
        }
        std::string text;
        // Without overwrite the new rows follow the old contents; when stat fails the text starts
        // empty, as for a new file.
        if (!overwrite) {
            struct stat st = {};
            if (::stat(path, &st) == 0) {
                if (static_cast<uint64_t>(st.st_size) >= tools::kTextLimit) {
                    return 0;
                }
                auto contents = platform::os::readWholeFile(path);
                // A length other than the one stat gave means the file was not read as measured,
                // so the call gives up rather than write back partial contents.
                if (!contents || contents->size() != static_cast<uint64_t>(st.st_size)) {
                    return 0;
                }
                text = std::move(*contents);
                if (!text.empty() && !tools::endsWithCrLf(text)) {
                    text += "\r\n";
                }
            }
        }
        std::vector<std::string> pieces;
        {
            // The lock covers just the copying of the records; joining and writing work on the
            // copies after it is released.
            tools::ListLock lock;
            if (!lock.held()) {
                return 0;
            }
            pieces = tools::listRecordsLocked(list, CSV_PIECE_MAX);
        }
        tools::joinPieces(text, pieces);
        return platform::os::writeFileAtomically(path, text) ? 1 : 0;
    });
}

SUITE_API BOOL MakeCSVOneItem(const char* text, char* out, DWORD outSize) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!text || !out || outSize == 0) {
            return 0;
        }
        // Clearing first means that a field too long for out leaves an empty string, since
        // copyWhole then writes nothing.
        std::memset(out, 0, outSize);
        std::string field;
        if (!std::strpbrk(text, ",\"")) {
            field = text;
        } else {
            // Quotes inside are doubled: a"b becomes "a""b", six characters, so outSize must be at
            // least 7.
            field = "\"";
            for (const char* p = text; *p; ++p) {
                field += *p;
                if (*p == '"') {
                    field += '"';
                }
            }
            field += '"';
        }
        return tools::copyWhole(field, out, outSize) ? 1 : 0;
    });
}

SUITE_API char* GetCSVOneItem(const char* cursor, char* out, DWORD outSize) {
    return guarded<char*>(kResultOnly, nullptr, [&]() -> char* {
        if (!cursor || !out || outSize == 0) {
            return nullptr;
        }
        std::memset(out, 0, outSize);
        auto copyIfFits = [&](std::string_view field) { tools::copyWhole(field, out, outSize); };
        // An unquoted field runs to the next comma, and the result points just past it. For "a,"
        // that is the closing NUL, so one more call yields an empty last field and null.
        if (*cursor != '"') {
            const char* comma = std::strchr(cursor, ',');
            if (comma) {
                copyIfFits(std::string_view(cursor, static_cast<size_t>(comma - cursor)));
                return const_cast<char*>(comma + 1);
            }
            // The last field is cut to fit, whereas a field followed by a comma is left empty when
            // it is too long.
            tools::copyCut(cursor, out, outSize);
            return nullptr;
        }
        // A quoted field: "" inside stands for one quote; the field ends at a single quote.
        std::string field;
        const char* p = cursor + 1;
        for (;;) {
            const char* quote = std::strchr(p, '"');
            // Without a closing quote out stays empty and the walk ends.
            if (!quote) {
                return nullptr;
            }
            field.append(p, static_cast<size_t>(quote - p));
            // For "a""b",c the first quote found is doubled, so field becomes a" and the scan
            // resumes at b. The next one is followed by a comma, so a"b is copied and the result
            // points at c.
            if (quote[1] == '"') {
                field += '"';
                p = quote + 2;
                continue;
            }
            copyIfFits(field);
            if (quote[1] == '\0') {
                return nullptr;
            }
            return const_cast<char*>(quote + 2);
        }
    });
}
