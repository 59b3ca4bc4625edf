// Address-book and scan-profile resource calls.
#include <cstring>

#include "devora/devora.h"
#include "exports.h"
#include "platform/os/clock.h"

namespace devora {

namespace {

// Reads and writes the address-book and server-profile lists, which are addressed by the location
// names below. The read exports turn a location into an exchange and deliver its answer to a
// buffer or a callback; the combined ones place an item list directly behind its group list. The
// write exports turn a record array into a payload and replace the list with it. The exports are
// generated by macros or written as thin wrappers, so the checks and the refusal while a worker or
// discovery is active sit in the shared helpers.
constexpr const char* kEmailGroup = "email_group";
constexpr const char* kEmailAddress = "email_address";
constexpr const char* kFaxGroup = "fax_group";
constexpr const char* kFaxNumber = "fax_number";
constexpr const char* kServerProfile = "server_profile";

// The profile list carries the servers' passwords in its CSV; the dump must not show them.
DumpSecret secretOf(const char* location) {
    return std::strcmp(location, kServerProfile) == 0 ? DumpSecret::ProfileCsv : DumpSecret::None;
}

BOOL readSingle(const char* port, const char* location, DataReceiveProc callback, char* buffer,
                int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs, int32_t retry,
                int32_t intervalMs) {
    // The port is checked first because makeExchange builds the exchange from the pointer as it
    // is.
    if (exportsRefused() || !hasText(port)) {
        return 0;
    }
    return readIntoBuffer(makeExchange(port, resourceReadJob({location}), timeoutMs, retry,
                                       intervalMs, secretOf(location)),
                          callback, buffer, bufferSize, replyLength);
}

// Tries one list read up to retry + 1 times into buffer; the answer must be longer than the
// list's header line. Returns the accepted answer's length.
std::optional<size_t> readListPart(const Exchange& exchange, std::string_view header, char* buffer,
                                   size_t size) {
    const int32_t tries = attemptsOf(exchange.timing.retry);
    for (int32_t attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) {
            platform::os::sleepMs(exchange.timing.intervalMs < 0
                                      ? 0u
                                      : static_cast<uint32_t>(exchange.timing.intervalMs));
        }
        // The length is reset for each try, so a failed delivery cannot pass with the length of an
        // earlier answer.
        size_t length = 0;
        // An answer no longer than the header holds no rows and is tried again. With a
        // 40-character header, 40 characters are rejected and 41 are accepted, so a list that
        // stays empty ends as a failure.
        if (deliverToBuffer(exchangeAnswer(exchange), buffer, size, &length) &&
            length > header.size()) {
            return length;
        }
    }
    // A rejected try may have left text in the buffer, so it is cleared before the failure is
    // returned.
    if (buffer && size > 0) {
        std::memset(buffer, 0, size);
    }
    return std::nullopt;
}

BOOL readGroupsAndItems(const char* port, const char* groupLocation, const char* itemLocation,
                        std::string_view itemHeader, DataReceiveProc callback, char* buffer,
                        int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs, int32_t retry,
                        int32_t intervalMs) {
    if (exportsRefused() || !hasText(port)) {
        return 0;
    }
    // With a callback both lists are requested in a single job and the buffer arguments are
    // ignored. Without one they are read by two jobs, since the items can be placed only once the
    // groups' length is known.
    if (callback) {
        return readIntoBuffer(makeExchange(port, resourceReadJob({groupLocation, itemLocation}),
                                           timeoutMs, retry, intervalMs),
                              callback, nullptr, 0, nullptr);
    }
    // Set to 0 first, so a failed group read does not leave the caller's old value behind.
    if (replyLength) {
        *replyLength = 0;
    }
    const size_t size = sizeOf(bufferSize);
    auto groups = readListPart(
        makeExchange(port, resourceReadJob({groupLocation}), timeoutMs, retry, intervalMs),
        kGroupHeader, buffer, size);
    if (!groups) {
        return 0;
    }
    // Stored before the items are read: if that read fails, the call returns 0, but the groups
    // stay at the front of the buffer and replyLength still gives their length.
    if (replyLength) {
        *replyLength = static_cast<int32_t>(*groups);
    }
    // The items go right behind the groups. In a 1000-byte buffer with 300 bytes of groups they
    // get the 700 bytes from offset 300, and 200 bytes of items make a total of 500. The
    // subtraction relies on the accepted group length not exceeding size.
    auto items = readListPart(
        makeExchange(port, resourceReadJob({itemLocation}), timeoutMs, retry, intervalMs),
        itemHeader, buffer + *groups, size - *groups);
    if (!items) {
        return 0;
    }
    if (replyLength) {
        *replyLength = static_cast<int32_t>(*groups + *items);
    }
    return 1;
}

// Writes a whole list; refuses a missing record array or a negative count, which would
// otherwise empty the device's list, and records with a field that would break the device's row
// or the job: nothing is sent then.
template <typename Record, typename Payload>
BOOL writeList(const char* port, const char* location, const Record* records, int32_t count,
               int32_t timeoutMs, int32_t retry, int32_t intervalMs, Payload payload) {
    // A count of 0 is allowed even with a null array; it is the deliberate way to write an empty
    // list.
    if (exportsRefused() || !hasText(port) || count < 0 || (count > 0 && !records)) {
        return 0;
    }
    // An empty string and no value differ here: a count of 0 skips the payload builder and sends
    // an empty payload, while a builder that returns nothing stops the write below.
    std::optional<std::string> data =
        count > 0 ? payload(records, static_cast<size_t>(count)) : std::string();
    if (!data) {
        os::logMessage(
            os::LogLevel::Error, "devora",
            std::string("refused a record of ") + location +
                ": a field holds a line end, a form feed, ESC, or a comma or quote outside "
                "its quotes");
        return 0;
    }
    // The secret kind follows the location, so a profile write is treated in the dump like a
    // profile read.
    return exchangeWrite(makeExchange(port, resourceWriteJob(location, *data), timeoutMs, retry,
                                      intervalMs, secretOf(location)))
               ? 1
               : 0;
}

// Binds the e-mail header, because writeList calls its payload builder with just the records and
// their count.
std::optional<std::string> emailItemPayload(const RESOURCE_ITEM_RECORD* records, size_t count) {
    return itemPayload(kEmailItemHeader, records, count);
}

std::optional<std::string> faxItemPayload(const RESOURCE_ITEM_RECORD* records, size_t count) {
    return itemPayload(kFaxItemHeader, records, count);
}

} // namespace

} // namespace devora

using namespace devora;

// Expands to a whole exported function, so its uses take no semicolon. #name passes the export's
// own name to the log, and the lambda may capture by reference because guarded runs it before the
// export returns.
#define DEVORA_READ_EXPORT(name, location)                                                         \
    SUITE_API BOOL name(const char* port, DataReceiveProc callback, char* buffer,                  \
                        int32_t bufferSize, int32_t* replyLength, int32_t timeoutMs,               \
                        int32_t retry, int32_t intervalMs) {                                       \
        return guarded(#name, [&] {                                                                \
            return readSingle(port, location, callback, buffer, bufferSize, replyLength,           \
                              timeoutMs, retry, intervalMs);                                       \
        });                                                                                        \
    }

DEVORA_READ_EXPORT(Devora_GetEMailGroup, kEmailGroup)
DEVORA_READ_EXPORT(Devora_GetEMailItem, kEmailAddress)
DEVORA_READ_EXPORT(Devora_GetFaxGroup, kFaxGroup)
DEVORA_READ_EXPORT(Devora_GetFaxItem, kFaxNumber)
DEVORA_READ_EXPORT(Devora_GetProfileItem, kServerProfile)

SUITE_API BOOL Devora_GetEMailGroupAndItem(const char* port, DataReceiveProc callback, char* buffer,
                                           int32_t bufferSize, int32_t* replyLength,
                                           int32_t timeoutMs, int32_t retry, int32_t intervalMs) {
    return guarded("Devora_GetEMailGroupAndItem", [&] {
        // The item header must belong to the item location, since its length decides whether the
        // answer holds rows. The group header is the same for e-mail and fax and is fixed in the
        // helper.
        return readGroupsAndItems(port, kEmailGroup, kEmailAddress, kEmailItemHeader, callback,
                                  buffer, bufferSize, replyLength, timeoutMs, retry, intervalMs);
    });
}

SUITE_API BOOL Devora_GetFaxGroupAndItem(const char* port, DataReceiveProc callback, char* buffer,
                                         int32_t bufferSize, int32_t* replyLength,
                                         int32_t timeoutMs, int32_t retry, int32_t intervalMs) {
    return guarded("Devora_GetFaxGroupAndItem", [&] {
        return readGroupsAndItems(port, kFaxGroup, kFaxNumber, kFaxItemHeader, callback, buffer,
                                  bufferSize, replyLength, timeoutMs, retry, intervalMs);
    });
}

// Each write export: its record type, the resource location and the payload builder.
#define DEVORA_WRITE_EXPORT(name, Record, location, payload)                                       \
    SUITE_API BOOL name(const char* port, const Record* records, int32_t count, int32_t timeoutMs, \
                        int32_t retry, int32_t intervalMs) {                                       \
        return guarded(#name, [&] {                                                                \
            return writeList(port, location, records, count, timeoutMs, retry, intervalMs,         \
                             payload);                                                             \
        });                                                                                        \
    }

// The group exports share one builder because their record type is the same. The two profile
// exports write to the same location, so each replaces the list the other wrote; they differ in
// record type and builder.
DEVORA_WRITE_EXPORT(Devora_SetEMailGroup, RESOURCE_GROUP_RECORD, kEmailGroup, groupPayload)
DEVORA_WRITE_EXPORT(Devora_SetFaxGroup, RESOURCE_GROUP_RECORD, kFaxGroup, groupPayload)
DEVORA_WRITE_EXPORT(Devora_SetEMailItem, RESOURCE_ITEM_RECORD, kEmailAddress, emailItemPayload)
DEVORA_WRITE_EXPORT(Devora_SetFaxItem, RESOURCE_ITEM_RECORD, kFaxNumber, faxItemPayload)
DEVORA_WRITE_EXPORT(Devora_SetProfileItem, SERVER_PROFILE_RECORD, kServerProfile, profilePayload21)
DEVORA_WRITE_EXPORT(Devora_SetProfileItemVer2, SERVER_PROFILE_RECORD_VER2, kServerProfile,
                    profilePayload25)
