// The status exports: the parsed blocks of a reply become STATUS_BUFFER records in global memory,
// each code rated through the status tables loaded for the call.
#include "portsupport/status.h"
#include "internal.h"
#include "portsupport/shared.h"
#include "status-tables.h"

using namespace portsupport::detail;
using namespace portsupport::shared;

SUITE_API BOOL GetStatusCodeFromReadData(int* format, const char* data, DWORD length,
                                         STATUS_BUFFER** list, int* count, int* pages) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        // Cleared before the arguments are checked, so pages is defined even when the call fails;
        // list and count are touched only once the arguments have passed.
        if (pages)
            *pages = 0;
        if (!data || length == 0 || !list) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        *list = nullptr;
        if (count)
            *count = 0;
        const ParsedStatusReply reply = parseStatusReply(std::string_view(data, length));
        if (pages)
            *pages = reply.pages;
        // A reply without blocks gives FALSE with the success code, which sets it apart from bad
        // arguments. pages may still be above 0 here.
        if (reply.blocks.empty()) {
            platform::os::setLastError(platform::os::kErrorSuccess);
            return FALSE;
        }
        // Loaded once for the whole reply, so its codes are all rated by the same tables.
        const StatusTables tables = currentStatusTables();
        StatusRecordOptions options;
        options.level = [&tables](uint32_t code, uint32_t online) -> std::optional<uint32_t> {
            const auto rating = rateStatusCode(tables, code, online);
            // The fallback level of an unknown code is dropped here, and the record gets level 0
            // through levelOf.
            return rating.found ? std::optional<uint32_t>(rating.level) : std::nullopt;
        };
        int built = 0;
        STATUS_BUFFER* head = buildStatusRecords(reply.blocks, options, &built);
        // There were blocks but no record came of them, which is reported as lack of memory; the
        // caller's list stays null.
        if (built == 0) {
            platform::os::setLastError(platform::os::kErrorNotEnoughMemory);
            return FALSE;
        }
        *list = head;
        if (count)
            *count = built;
        if (format)
            *format = STATUS_FORMAT_RECORDS;
        platform::os::setLastError(platform::os::kErrorSuccess);
        return TRUE;
    });
}

SUITE_API BOOL GetStatusLevel(DWORD code, DWORD online, STATUS_RATING* out) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!out) {
            platform::os::setLastError(platform::os::kErrorInvalidParameter);
            return FALSE;
        }
        const auto rating = rateStatusCode(currentStatusTables(), code, online);
        out->code = code;
        out->category = rating.category;
        out->level = rating.level;
        // The rating is filled in for unknown codes too. With the built-in tables, code 50000 and
        // online 0 return FALSE with category 0x1000 and STATUS_ALARM.
        return rating.found ? TRUE : FALSE;
    });
}
