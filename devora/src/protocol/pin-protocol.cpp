// The job-account (PIN) protocol: the ID list, the permission inquiries and their answers, the
// PIN device list text, and the commands of the three write passes.
#include <algorithm>

#include "protocol/protocol.h"

namespace devora {

namespace {

// Reads and writes job accounts as text. On the read side, parsePinIdList yields the IDs,
// pinInquiryJob asks about them, parsePinAnswers reads the replies and buildPinList prints them as
// comma-separated rows. On the write side, pinRecordId checks the ID of a record first, and each
// pass returns one command line, or nothing when the record does not concern it. IDs listed by the
// device may hold other printable characters, while those of records must be digits.
constexpr std::string_view kReservedIds[] = {"0", "1879048192"};

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// An ID as the device lists it: printable, no blank, no quote, no '='.
bool isDeviceId(std::string_view id) {
    if (id.empty() || id.size() > kPinIdMaxLength) {
        return false;
    }
    // Bytes are tested as unsigned, so those from 0x80 up fail the upper bound. Blanks are refused
    // because pinInquiryJob writes the ID unquoted.
    for (unsigned char c : id) {
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '=') {
            return false;
        }
    }
    return true;
}

// The permission fields of a record in ATTRIBUTE order with their names.
struct PermissionField {
    const char* name;
    std::string_view value;
};

// The views point into the record, so the result must not outlive it. pinAttributeCommand writes
// the permissions in this order.
std::vector<PermissionField> permissionFields(const PIN_ITEM_RECORD& r) {
    return {{"PRINT", fieldText(r.Print)},
            {"COLOR", fieldText(r.Color)},
            {"SCANTOEMAIL", fieldText(r.ScanToEmail)},
            {"SCANTOSERVER", fieldText(r.ScanToServer)},
            {"SCANTOUSBMEMORY", fieldText(r.ScanToUsbMemory)},
            {"FAX", fieldText(r.Fax)}};
}

} // namespace

size_t parsePinMaxUsers(std::string_view answer) {
    std::string_view digits = answer.substr(0, std::min(answer.find('\r'), answer.size()));
    // Nine digits at most, so that the sum below cannot overflow even a 32-bit size_t. The text
    // "300" runs through 3, 30 and 300 and then comes back as 256.
    if (digits.empty() || digits.size() > 9) {
        return 0;
    }
    size_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    return std::min(value, kPinTableSize);
}

bool isPinId(std::string_view id, size_t maxLength) {
    if (id.empty() || id.size() > maxLength) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::vector<std::string>> parsePinIdList(std::string_view answer, size_t limit) {
    std::vector<std::string> ids;
    // A limit of 0 becomes 1 and a limit of 1000 becomes 256. Empty entries do not count towards
    // it.
    size_t wanted = std::max<size_t>(std::min(limit, kPinTableSize), 1);
    size_t tab = answer.find('\t');
    while (tab != std::string_view::npos && ids.size() < wanted) {
        size_t start = tab + 1;
        size_t end = answer.find('\r', start);
        if (end == std::string_view::npos) {
            end = answer.size();
        }
        std::string_view id = answer.substr(start, end - start);
        if (!id.empty()) {
            if (!isDeviceId(id)) {
                // One bad ID drops the whole list, with the IDs already read. An answer without a
                // TAB gives an empty list instead, which is not a failure.
                return std::nullopt;
            }
            ids.emplace_back(id);
        }
        // Searching from start is enough: an accepted ID holds no TAB, so the next one found lies
        // past it.
        tab = answer.find('\t', start);
    }
    return ids;
}

std::string pinInquiryJob(const std::vector<std::string>& ids) {
    JobBuilder job;
    for (const std::string& id : ids) {
        // Nothing splits the list here, so a batch has to be cut to kPinBatchSize beforehand.
        job.command(formatText("@PJL QORJOBACCOUNTINQUIRE JOBACCOUNTID=%s<CR><LF>", id.c_str()));
    }
    return job.finish();
}

std::vector<PinAnswer> parsePinAnswers(std::string_view reply) {
    std::vector<PinAnswer> answers;
    size_t at = reply.find(kPinInquiryPrefix);
    while (at != std::string_view::npos) {
        size_t idStart = at + kPinInquiryPrefix.size();
        size_t next = reply.find(kPinInquiryPrefix, idStart);
        size_t limit = next == std::string_view::npos ? reply.size() : next;
        size_t formFeed = reply.find('\f', idStart);
        size_t idEnd = reply.find_first_of("\r\n", idStart);
        // The form feed must come before the next echo, otherwise it closes a later answer and
        // this one was cut off. A line end must come before the form feed too, since it marks
        // where the ID stops.
        if (formFeed != std::string_view::npos && formFeed < limit &&
            idEnd != std::string_view::npos && idEnd < formFeed) {
            PinAnswer answer;
            answer.id = std::string(trimBlanks(reply.substr(idStart, idEnd - idStart)));
            std::string_view body = reply.substr(idEnd, formFeed - idEnd);
            size_t pos = 0;
            // The body begins with the line end after the ID, and each CR LF yields an empty line
            // between its two characters. Lines without "=" are skipped, so these add no
            // permission.
            while (pos < body.size()) {
                size_t lineEnd = body.find_first_of("\r\n", pos);
                if (lineEnd == std::string_view::npos) {
                    lineEnd = body.size();
                }
                std::string_view line = body.substr(pos, lineEnd - pos);
                size_t eq = line.find('=');
                if (eq != std::string_view::npos) {
                    std::string_view name = trimBlanks(line.substr(0, eq));
                    std::string_view value = trimBlanks(line.substr(eq + 1));
                    if (!name.empty()) {
                        answer.permissions.emplace_back(std::string(name), std::string(value));
                    }
                }
                pos = lineEnd + 1;
            }
            answers.push_back(std::move(answer));
        }
        at = next;
    }
    return answers;
}

std::string buildPinList(size_t maxUsers, const std::vector<PinAnswer>& answers) {
    std::string out = formatText("ID=%s-%s(%d)", "0", "999999999", static_cast<int>(maxUsers));
    std::vector<std::string> names;
    // The first answer sets the columns for every row. A permission that only a later answer has
    // gets no column, and with no answers the list is the header line alone.
    if (!answers.empty()) {
        for (const auto& permission : answers.front().permissions) {
            names.push_back(permission.first);
            out.push_back(',');
            out.append(permission.first);
        }
    }
    out.append("\r\n");
    for (const PinAnswer& answer : answers) {
        out.push_back('#');
        out.append(answer.id);
        out.push_back(',');
        // A reserved ID gets an extra field ahead of its permissions: with PRINT=ON as the one
        // permission, account 0 gives "#0,ORDER_ID,Enable" and account 1234 gives "#1234,Enable".
        if (std::find(std::begin(kReservedIds), std::end(kReservedIds), answer.id) !=
            std::end(kReservedIds)) {
            out.append("ORDER_ID,");
        }
        for (size_t i = 0; i < names.size(); ++i) {
            auto found = std::find_if(answer.permissions.begin(), answer.permissions.end(),
                                      [&](const auto& p) { return p.first == names[i]; });
            if (i > 0) {
                out.push_back(',');
            }
            // A permission missing from this answer prints as Disable, and so does any value but
            // the exact text ON.
            bool on = found != answer.permissions.end() && found->second == "ON";
            out.append(on ? "Enable" : "Disable");
        }
        out.append("\r\n");
    }
    return out;
}

std::optional<std::string> pinRecordId(const PIN_ITEM_RECORD& record) {
    std::string_view id = fieldText(record.Id);
    if (id.empty() || id.front() != '#') {
        return std::nullopt;
    }
    id.remove_prefix(1);
    // With its "#" the ID takes 15 characters at most. It stays text, so "#0012" gives "0012" with
    // its leading zeros.
    if (!isPinId(id, 14)) {
        return std::nullopt;
    }
    return std::string(id);
}

std::optional<std::string> pinDeleteCommand(const PIN_ITEM_RECORD& record) {
    auto id = pinRecordId(record);
    if (!record.Delete || !id) {
        return std::nullopt;
    }
    // The joined string is a temporary that lives until formatText returns, so its pointer stays
    // valid for the call.
    return formatText("@PJL QORJOBACCOUNTID %s<CR><LF>", ("DELETE=" + *id).c_str());
}

std::optional<std::string> pinRegistrationCommand(const PIN_ITEM_RECORD& record) {
    auto id = pinRecordId(record);
    if (!record.Registration || !id) {
        return std::nullopt;
    }
    return formatText("@PJL QORJOBACCOUNTID %s<CR><LF>", ("REGISTRATION=" + *id).c_str());
}

std::optional<std::string> pinAttributeCommand(const PIN_ITEM_RECORD& record) {
    auto id = pinRecordId(record);
    if (!id) {
        return std::nullopt;
    }
    std::vector<PermissionField> fields = permissionFields(record);
    // A record being registered needs this command only if some permission is set to other than
    // Enable, and Modify is not looked at then. Print "Enable" with Color "Disable" gives PRINT=ON
    // COLOR=OFF, while fields that are all Enable or empty give no command. Without Registration,
    // Modify alone decides.
    bool included;
    if (!record.Registration) {
        included = record.Modify != 0;
    } else {
        included = std::any_of(fields.begin(), fields.end(), [](const PermissionField& f) {
            return !f.value.empty() && f.value != "Enable";
        });
    }
    std::string list;
    for (const PermissionField& f : fields) {
        // An empty field leaves its permission out of the command, which is different from turning
        // it off; any other text than Enable is sent as OFF.
        if (f.value.empty()) {
            continue;
        }
        if (!list.empty()) {
            list.push_back(' ');
        }
        list.append(f.name);
        list.append(f.value == "Enable" ? "=ON" : "=OFF");
    }
    // A change that names no permission says nothing to the device.
    if (!included || list.empty()) {
        return std::nullopt;
    }
    std::string argument =
        formatText("JOBACCOUNTID=%s ATTRIBUTE=\"%s\"", id->c_str(), list.c_str());
    return formatText("@PJL QORJOBACCOUNTATTRIBUTE %s<CR><LF>", argument.c_str());
}

} // namespace devora
