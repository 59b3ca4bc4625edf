// The status exports: what a printer sent back becomes a list of STATUS_BUFFER records, through
// the port stack's PJL parser (with this generation's rules) or the binary frame parser.
#include <string_view>

#include "baselib/baselib.h"
#include "internal.h"
#include "platform/os/export-guard.h"
#include "portsupport/shared.h"
#include "status-frames.h"

using platform::os::guarded;
using platform::os::kNoMemoryError;
using namespace platform::os;

SUITE_API int GetPrinterResponseDataKind(const char* data, DWORD length) {
    return guarded<int>(kNoMemoryError, STATUS_REPLY_NONE, [&]() -> int {
        if (!data || length == 0) {
            setLastError(kErrorInvalidParameter);
            return STATUS_REPLY_NONE;
        }
        // Clearing the error lets a caller tell a buffer of neither form (0) from a bad argument
        // (87), as both return STATUS_REPLY_NONE.
        setLastError(0);
        return baselib::responseKind(std::string_view(data, length));
    });
}

SUITE_API BOOL GetStatusCodeFromReadData(int* kind, const char* data, DWORD length,
                                         STATUS_BUFFER** list, int* count, int* pages) {
    return guarded<BOOL>(kNoMemoryError, FALSE, [&]() -> BOOL {
        // Cleared before the arguments are checked, so the page count is defined after a refused
        // call too.
        if (pages)
            *pages = 0;
        if (!kind || !data || length == 0 || !list) {
            setLastError(kErrorInvalidParameter);
            return FALSE;
        }
        const std::string_view reply(data, length);
        // A kind of 1 or 2 is taken from the caller without looking at the data. A detected kind
        // is written back, even when it is STATUS_REPLY_NONE and the call then fails.
        if (*kind != STATUS_REPLY_BINARY && *kind != STATUS_REPLY_PJL)
            *kind = baselib::responseKind(reply);
        if (*kind == STATUS_REPLY_NONE) {
            setLastError(kErrorInvalidData);
            return FALSE;
        }
        portsupport::shared::ParsedStatusReply parsed;
        if (*kind == STATUS_REPLY_PJL) {
            portsupport::shared::StatusParseOptions options;
            options.onlineCarriesOver = true;
            options.strictBareCodes = true;
            parsed = portsupport::shared::parseStatusReply(reply, options);
        } else {
            parsed = baselib::parseStatusFrames(reply);
        }
        // Handed out before the records are built, because a reply made up of page reports alone
        // has a count to give although the call returns FALSE.
        if (pages)
            *pages = parsed.pages;
        portsupport::shared::StatusRecordOptions records;
        records.nullDisplayWhenNone = true;
        int built = 0;
        STATUS_BUFFER* head =
            portsupport::shared::buildStatusRecords(parsed.blocks, records, &built);
        // Set after parsing and building, so that no error left by those steps shows through.
        // FALSE with 0 then means that the reply had a known form but gave no record.
        setLastError(0);
        if (built == 0)
            return FALSE;
        *list = head;
        if (count)
            *count = built;
        return TRUE;
    });
}
