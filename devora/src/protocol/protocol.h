// The PJL protocol of Devora as pure functions of bytes: job frames and command lines, answer
// extraction, the CSV payloads of the resource writes, the PIN list reader's parsing and list
// building, the value texts of the colour and density calls, and the dump entry format. Nothing
// here does I/O or keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devora/devora.h"
#include "pjlframe/framing.h"

namespace devora {

// Size of the work buffers of the exchange: the reply buffer and the largest reply accepted.
inline constexpr size_t kWorkBufferSize = 51'200;

// The Universal Exit Language sequence that opens and closes every job.
inline constexpr std::string_view kUel = pjlframe::kExitSequence;

// ---- Jobs --------------------------------------------------------------------------------------

// Replaces every "<CR><LF>" tag of a command template by CR LF; nothing else changes.
std::string expandCrLfTags(std::string_view text);

// A caller's raw job: the tags of its text part (up to its first NUL byte) are expanded, the
// bytes from that NUL on are kept unchanged.
std::string expandCallerJob(std::string_view job);

// printf into a string (bounded by nothing but memory).
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A job under construction: the exit sequence, command lines (templates with their tags expanded
// as they are added), payload bytes appended unchanged, and the closing exit sequence.
class JobBuilder {
public:
    JobBuilder() : m_bytes(kUel) {}
    // Adds one formatted command template ending in "<CR><LF>".
    JobBuilder& command(std::string_view templateLine);
    // Appends payload bytes as they are (never tag-expanded).
    JobBuilder& payload(std::string_view bytes);
    // Closes the job with exitCount exit sequences and returns it.
    std::string finish(int exitCount = 1);
    size_t size() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

// Command templates.
inline constexpr const char* kReadTemplate = "@PJL QORRESOURCEREAD LOCATION=\"%s\"<CR><LF>";
inline constexpr const char* kWriteTemplate =
    "@PJL QORRESOURCEWRITE LOCATION=\"%s\" SIZE=%zu<CR><LF>";
inline constexpr const char* kDinquireTemplate = "@PJL DINQUIRE %s<CR><LF>";
inline constexpr const char* kInquireTemplate = "@PJL INQUIRE %s<CR><LF>";
inline constexpr const char* kInfoTemplate = "@PJL INFO %s<CR><LF>";
inline constexpr const char* kDefaultTemplate = "@PJL DEFAULT %s=%s<CR><LF>";

// A job of read commands, one per location, in order.
std::string resourceReadJob(const std::vector<std::string_view>& locations);
// A resource write: the write command with SIZE = payload length, the payload, the exit sequence.
std::string resourceWriteJob(std::string_view location, std::string_view payload);
// One job holding one command per item of commands (templates already formatted, with tags).
std::string commandJob(const std::vector<std::string>& commands);
// The copy-density download: header line, the data bytes unchanged, two exit sequences.
std::string densityDownloadJob(std::string_view data);

// ---- Answer extraction -------------------------------------------------------------------------

// Cuts from reply the answer to each @PJL line of job and joins them, in job order. The job is
// read as the device reads it: a line runs to its CR, the payload a " SIZE=n" line announces is
// passed over, a bare "@PJL" line asks nothing. A line's echo is the line (cut before " SIZE=")
// at the start of a device line; a repeated line takes the echoes in turn. Its answer is what
// follows the echo's line end, up to the last form feed before the next "@PJL" that starts a
// device line (the next echo, or a status the device adds), form feed included; a "@PJL" inside
// a line (a name in a list) is text. Empty unless the reply is whole: every line echoed and every
// answer ended by its form feed, so a reply cut short is never taken for a shorter list.
std::string extractAnswers(std::string_view job, std::string_view reply);

// ---- Resource payloads -------------------------------------------------------------------------

// The text of a fixed-width field: up to its first NUL, never past its width.
template <size_t N> std::string_view fieldText(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != '\0') {
        ++n;
    }
    return std::string_view(field, n);
}

inline constexpr const char* kGroupHeader = "EntryNumber,Name,Members";
inline constexpr const char* kEmailItemHeader = "EntryNumber,Name,EmailAddress";
inline constexpr const char* kFaxItemHeader = "EntryNumber,Name,FaxNumber";

// True for a field that can stand in a row of the device's CSV as it is: no CR, LF, form feed or
// ESC, and either no comma and no leading quote, or quoted whole with every inner quote doubled.
bool isDeviceCsvField(std::string_view field);

// The payloads of the list writes; nothing when a field of a record cannot stand in its row.
std::optional<std::string> groupPayload(const RESOURCE_GROUP_RECORD* records, size_t count);
std::optional<std::string> itemPayload(std::string_view header, const RESOURCE_ITEM_RECORD* records,
                                       size_t count);
std::optional<std::string> profilePayload21(const SERVER_PROFILE_RECORD* records, size_t count);
std::optional<std::string> profilePayload25(const SERVER_PROFILE_RECORD_VER2* records,
                                            size_t count);

// ---- PIN job accounts --------------------------------------------------------------------------

inline constexpr size_t kPinBatchSize = 100;  // inquiries or commands per job
inline constexpr size_t kPinTableSize = 256;  // accounts read at most
inline constexpr size_t kPinIdMaxLength = 15; // an ID text of the 16-character table
inline constexpr std::string_view kPinInquiryPrefix = "@PJL QORJOBACCOUNTINQUIRE JOBACCOUNTID=";

// The largest number of accounts from its inquiry's answer: the decimal text up to the first CR
// (0 when it holds anything else), at most 256.
size_t parsePinMaxUsers(std::string_view answer);

// The account IDs of the ID-list answer: the text after each TAB up to the next CR, at most
// max(limit, 1) of them. Nothing when an ID is too long or holds characters that do not belong
// in a PJL command (the list would then be incomplete or unsafe to inquire).
std::optional<std::vector<std::string>> parsePinIdList(std::string_view answer, size_t limit);

// True for an ID the commands may carry: 1 to maxLength characters, digits only.
bool isPinId(std::string_view id, size_t maxLength);

// The inquiry job of a batch.
std::string pinInquiryJob(const std::vector<std::string>& ids);

// One complete account answer: its ID and its permissions by name, in the device's order.
struct PinAnswer {
    std::string id;
    std::vector<std::pair<std::string, std::string>> permissions;
};

// Every complete answer (the inquiry echo, its permission lines and the closing form feed) in
// reply order; an answer cut off before its form feed is left out.
std::vector<PinAnswer> parsePinAnswers(std::string_view reply);

// The PIN device list: the header (largest number, the permission names of the first answer) and
// one row per answer, each permission looked up by its header name.
std::string buildPinList(size_t maxUsers, const std::vector<PinAnswer>& answers);

// Commands of the three write passes (each a template line with its tag). Nothing for a record
// that the pass does not concern.
std::optional<std::string> pinDeleteCommand(const PIN_ITEM_RECORD& record);
std::optional<std::string> pinRegistrationCommand(const PIN_ITEM_RECORD& record);
std::optional<std::string> pinAttributeCommand(const PIN_ITEM_RECORD& record);

// The account ID of a record (the text after its "#"), when it is a valid ID.
std::optional<std::string> pinRecordId(const PIN_ITEM_RECORD& record);

// ---- Colour and density values -----------------------------------------------------------------

inline constexpr size_t kValueMaxLength = 15;

// The hue sign rule (both directions): "0" stays, a leading "-" goes, anything else gets one.
std::string turnHueSign(std::string_view hue);

// Hue and saturation from the answer of the two inquiries, the hue's sign turned; nothing when a
// value is too long for its field.
std::optional<COLOR_ADJUST_VALUE> parseColorAnswer(std::string_view answer);

// The 28 density values of an answer; false unless all 28 were read.
bool parseDensityAnswer(std::string_view answer, SCANNER_DENSITY_PARAMS& params);

// The value list of the density setter: " v1, v2, ... v28,".
std::string densityValueList(const SCANNER_DENSITY_PARAMS& params);

// True for a value text that may stand in a PJL line (no control character).
bool isLineSafe(std::string_view text);

// ---- Communication dump ------------------------------------------------------------------------

enum class DumpDirection { Send = 0, Receive = 1 };

// What an exchange carries that the dump must not show.
enum class DumpSecret {
    None,           // nothing secret
    PasswordJob,    // a password command: its payload is masked both ways
    PasswordAnswer, // the administrator-password inquiry: the answer after the echo is masked
    Pin,            // job accounts: every account ID is masked
    ProfileCsv,     // scan profiles: every CSV column whose header names a password is masked
    Detect,         // a caller's raw job: the kind above that the block's commands or echoes name
};

// The bytes of one block as the dump shows them.
std::string maskForDump(std::string_view bytes, DumpSecret secret);

// The line limit of CommandDumpMaxRow: nothing for no limit ("0", "NoLimit"), the number for
// decimal digits, 0 for any other text.
std::optional<size_t> parseDumpLimit(std::string_view setting);

// Lines of a dump text (CR LF ends a line; text after the last one counts), counted up to stop.
size_t countDumpLines(std::string_view text, size_t stop);

struct DumpTime {
    int year, month, day, hour, minute, second, millisecond;
};

// One entry: header, seven TABs, the time stamp, CR LF and the bytes.
std::string dumpEntry(DumpDirection direction, const DumpTime& time, std::string_view bytes);

// The new dump text after adding one entry to the old text under the limit.
std::string appendDumpEntry(std::string_view oldText, std::optional<size_t> limit,
                            std::string_view entry);

} // namespace devora
