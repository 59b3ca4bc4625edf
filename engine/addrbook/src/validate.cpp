// Validation of a group or entry taken from a text, a CSV file or the device: its number
// against the model's entry number range, the characters of its name, and its value (a group's
// member list, an e-mail address, or a fax number with the device country's symbols); and the
// rules of the entry and group pages, which a CSV file's records must meet as well.
#include "addrbook.h"
#include "lang/ids.h"
#include "tools/text.h"

namespace addrbook {
namespace {

using Fault = engine::CsvFiles::ListFault;

struct Range {
    int min = 0;
    int max = 0;
    size_t minDigits = 0;
    size_t maxDigits = 0;
};

std::optional<int> digitsValue(const std::string& text) {
    int value = 0;
    if (text.empty() || !ChangeAsciiToBinEx(text.c_str(), static_cast<int>(text.size()), &value)) {
        return std::nullopt;
    }
    return value;
}

// A range from its end texts (a prefix character and decimal digits); nothing when either end
// does not hold a number.
std::optional<Range> rangeOf(const std::string& minId, const std::string& maxId) {
    if (minId.size() < 2 || maxId.size() < 2) {
        return std::nullopt;
    }
    auto low = digitsValue(minId.substr(1));
    auto high = digitsValue(maxId.substr(1));
    if (!low || !high) {
        return std::nullopt;
    }
    return Range{*low, *high, minId.size() - 1, maxId.size() - 1};
}

// The number after the prefix must have the range's digit count and lie inside the range.
bool numberInRange(const std::string& number, const Range& range) {
    const std::string digits = number.substr(1);
    if (digits.size() < range.minDigits || digits.size() > range.maxDigits) {
        return false;
    }
    auto value = digitsValue(digits);
    return value && *value >= range.min && *value <= range.max;
}

bool refuse(Fault* why, int reasonId, std::vector<std::string> values) {
    if (why) {
        *why = {0, reasonId, std::move(values)};
    }
    return false;
}

} // namespace

bool Engine::validateAddressItem(Framework& fw, const ADDRESS_ITEM& record,
                                 engine::CsvFiles::ListFault* why) {
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const std::string number = numberOf(record);
    const std::optional<Range> range = rangeOf(working.itemMinId, working.itemMaxId);
    if (!range) {
        return refuse(why, engine::kFaultOutOfRange, {number});
    }
    if (!number.empty()) {
        const char prefix = number[0];
        // A group number takes the digits of the group range where the model gives one (a model
        // whose entries run from #001 keeps its groups at G01).
        Range numberRange = *range;
        if ((prefix == 'G' || prefix == 'g') && working.groupMinId.size() >= 2 &&
            working.groupMaxId.size() >= 2) {
            numberRange.minDigits = working.groupMinId.size() - 1;
            numberRange.maxDigits = working.groupMaxId.size() - 1;
        }
        if ((prefix != 'G' && prefix != 'g' && prefix != '#') ||
            !numberInRange(number, numberRange)) {
            return refuse(why, engine::kFaultOutOfRange, {number});
        }
    }
    std::string name = textOf(record.name, sizeof record.name);
    int nameLength = static_cast<int>(name.size());
    if (!fw.commands().checkAllowedChars(name, nameLength, true)) {
        return refuse(why, engine::kFaultCharacter,
                      {fw.languageModules().string(lang::kStringAddressColumnName)});
    }
    const std::string value = textOf(record.value, sizeof record.value);
    if (record.header.kind == engine::kItemKindGroup) {
        if (value.empty()) {
            return true;
        }
        for (const std::string& member : splitMembers(value)) {
            if (member.empty() || member[0] != '#') {
                return refuse(
                    why, engine::kFaultInvalid,
                    {fw.languageModules().string(byBuild(lang::kStringFaxColumnMemberNo,
                                                         lang::kStringEmailColumnMemberNo))});
            }
            if (!numberInRange(member, *range)) {
                return refuse(why, engine::kFaultOutOfRange, {member});
            }
        }
        return true;
    }
    const std::string valueLabel = fw.languageModules().string(
        byBuild(lang::kStringAddressColumnFaxNumber, lang::kStringAddressColumnEmailAddress));
    if (kFax) {
        for (char c : value) {
            if (!isFaxNumberChar(m_country, c)) {
                return refuse(why, engine::kFaultCharacter, {valueLabel});
            }
        }
        return true;
    }
    std::string address = value;
    int length = static_cast<int>(address.size());
    return fw.commands().checkAllowedChars(address, length, false) ||
           refuse(why, engine::kFaultCharacter, {valueLabel});
}

void Engine::keepTakenMembers(Framework& fw, ADDRESS_ITEM& group,
                              std::vector<engine::ItemStores::UntakenMember>& untaken) {
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const std::optional<Range> range = rangeOf(working.itemMinId, working.itemMaxId);
    const std::string members = textOf(group.value, sizeof group.value);
    if (!range || members.empty()) {
        return; // without a range the group itself is refused
    }
    std::string kept;
    for (const std::string& member : splitMembers(members)) {
        if (member.empty()) {
            continue;
        }
        if (member[0] != '#') {
            untaken.push_back({numberOf(group), member, lang::kStringMemberNotEntryNumber});
        } else if (!numberInRange(member, *range)) {
            untaken.push_back({numberOf(group), member, lang::kStringMemberNumberOutside});
        } else {
            kept = withMember(kept, member);
        }
    }
    setText(group.value, sizeof group.value, kept);
}

bool Engine::pageRulesHold(Framework& fw, const ADDRESS_ITEM& record,
                           engine::CsvFiles::ListFault* why) {
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const bool group = record.header.kind == engine::kItemKindGroup;
    const std::string number = numberOf(record);
    const std::string name = textOf(record.name, sizeof record.name);
    const std::string value = textOf(record.value, sizeof record.value);
    const int nameLabel = lang::kStringAddressColumnName;
    const int valueLabel =
        group
            ? byBuild(lang::kStringFaxColumnMemberNo, lang::kStringEmailColumnMemberNo)
            : byBuild(lang::kStringAddressColumnFaxNumber, lang::kStringAddressColumnEmailAddress);
    if (!engine::CsvFiles::recordCarries(name)) {
        return refuse(why, engine::kFaultCharacter, {fw.languageModules().string(nameLabel)});
    }
    if (!engine::CsvFiles::recordCarries(value)) {
        return refuse(why, engine::kFaultCharacter, {fw.languageModules().string(valueLabel)});
    }
    // The model's limits, as the pages' fields hold them (in characters).
    const int nameLimit = working.limits[group ? kGroupNameLimit : kItemNameLimit];
    if (nameLimit > 0 && engine::CsvFiles::characterCount(name) > nameLimit) {
        return refuse(why, engine::kFaultTooLong,
                      {fw.languageModules().string(nameLabel), std::to_string(nameLimit)});
    }
    const int valueLimit = working.limits[kValueLimit];
    if (!group && valueLimit > 0 && engine::CsvFiles::characterCount(value) > valueLimit) {
        return refuse(why, engine::kFaultTooLong,
                      {fw.languageModules().string(valueLabel), std::to_string(valueLimit)});
    }
    // What the device's records hold (the write sends each field CSV-quoted).
    const size_t nameSize =
        group ? sizeof(RESOURCE_GROUP_RECORD::Name) : sizeof(RESOURCE_ITEM_RECORD::Name);
    const size_t valueSize =
        group ? sizeof(RESOURCE_GROUP_RECORD::Members) : sizeof(RESOURCE_ITEM_RECORD::Value);
    if (!engine::CsvFiles::fitsDeviceField(name, nameSize)) {
        return refuse(why, engine::kFaultRecordField,
                      {fw.languageModules().string(nameLabel), std::to_string(nameSize - 1)});
    }
    if (!engine::CsvFiles::fitsDeviceField(value, valueSize)) {
        return refuse(why, engine::kFaultRecordField,
                      {fw.languageModules().string(valueLabel), std::to_string(valueSize - 1)});
    }
    // The group page offers only the numbers of the group range.
    if (group && !number.empty()) {
        const std::optional<Range> groups = rangeOf(working.groupMinId, working.groupMaxId);
        if (!groups || !numberInRange(number, *groups)) {
            return refuse(why, engine::kFaultOutOfRange, {number});
        }
    }
    return true;
}

} // namespace addrbook
