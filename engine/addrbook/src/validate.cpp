// Validation of a group or entry taken from a text, a CSV file or the device: its number
// against the model's entry number range, the characters of its name, and its value (a group's
// member list, an e-mail address, or a fax number with the device country's symbols); and the
// rules of the entry and group pages, which a CSV file's records must meet as well.
#include <climits>
#include <cstdint>

#include "addrbook.h"
#include "lang/ids.h"

namespace addrbook {
namespace {

using engine::Framework;
using Fault = engine::CsvFiles::ListFault;

// The value of a text of decimal digits, read as the suite's number reading does (a NUL ends the
// text); nothing when it is empty, holds another character or passes INT_MAX. Read in place: a
// file's every number is read so.
std::optional<int> digitsValue(std::string_view text) {
    int64_t value = 0;
    size_t digits = 0;
    for (const char c : text) {
        if (c == '\0') {
            break;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > INT_MAX) {
            return std::nullopt;
        }
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// A range from its end texts (a prefix character and decimal digits); nothing when either end
// does not hold a number.
std::optional<NumberRange> rangeOf(std::string_view minId, std::string_view maxId) {
    if (minId.size() < 2 || maxId.size() < 2) {
        return std::nullopt;
    }
    auto low = digitsValue(minId.substr(1));
    auto high = digitsValue(maxId.substr(1));
    if (!low || !high) {
        return std::nullopt;
    }
    return NumberRange{*low, *high, minId.size() - 1, maxId.size() - 1};
}

// The number after the prefix must have the range's digit count and lie inside the range.
bool numberInRange(std::string_view number, const NumberRange& range) {
    const std::string_view digits = number.substr(1);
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

// A record's texts, each measured once for all its checks and read in place.
struct RecordTexts {
    explicit RecordTexts(const ADDRESS_ITEM& record)
        : number(viewOf(record.header.id, sizeof record.header.id)),
          name(viewOf(record.name, sizeof record.name)),
          value(viewOf(record.value, sizeof record.value)) {}
    std::string_view number;
    std::string_view name;
    std::string_view value;
};

// The character check of a text, on a copy in checked (the check cuts a text it refuses).
bool allowedChars(Framework& fw, std::string_view text, bool useChecker, std::string& checked) {
    checked.assign(text);
    int length = static_cast<int>(checked.size());
    return fw.commands().checkAllowedChars(checked, length, useChecker);
}

} // namespace

RecordRules Engine::recordRules(Framework& fw) {
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    RecordRules rules;
    rules.entries = rangeOf(working.itemMinId, working.itemMaxId);
    // A group number takes the digits of the group range where the model gives one (a model
    // whose entries run from #001 keeps its groups at G01).
    rules.groupNumbers = rules.entries;
    if (rules.groupNumbers && working.groupMinId.size() >= 2 && working.groupMaxId.size() >= 2) {
        rules.groupNumbers->minDigits = working.groupMinId.size() - 1;
        rules.groupNumbers->maxDigits = working.groupMaxId.size() - 1;
    }
    rules.groups = rangeOf(working.groupMinId, working.groupMaxId);
    rules.limits = working.limits;
    rules.faxSymbols = faxNumberSymbols(m_country);
    return rules;
}

namespace {

// The rules of every record (validateAddressItem); checked holds the copy the character check
// reads.
bool itemValid(Framework& fw, const RecordRules& rules, const ADDRESS_ITEM& record,
               const RecordTexts& texts, std::string& checked, Fault* why) {
    const std::string_view number = texts.number;
    if (!rules.entries) {
        return refuse(why, engine::kFaultOutOfRange, {std::string(number)});
    }
    if (!number.empty()) {
        const char prefix = number[0];
        const bool group = prefix == 'G' || prefix == 'g';
        if ((!group && prefix != '#') ||
            !numberInRange(number, group ? *rules.groupNumbers : *rules.entries)) {
            return refuse(why, engine::kFaultOutOfRange, {std::string(number)});
        }
    }
    if (!allowedChars(fw, texts.name, true, checked)) {
        return refuse(why, engine::kFaultCharacter,
                      {fw.languageModules().string(lang::kStringAddressColumnName)});
    }
    const std::string_view value = texts.value;
    if (record.header.kind == engine::kItemKindGroup) {
        if (value.empty()) {
            return true;
        }
        return everyMember(value, [&](std::string_view member) {
            if (member.empty() || member[0] != '#') {
                return refuse(
                    why, engine::kFaultInvalid,
                    {fw.languageModules().string(byBuild(lang::kStringFaxColumnMemberNo,
                                                         lang::kStringEmailColumnMemberNo))});
            }
            if (!numberInRange(member, *rules.entries)) {
                return refuse(why, engine::kFaultOutOfRange, {std::string(member)});
            }
            return true;
        });
    }
    auto refuseValue = [&] {
        return refuse(
            why, engine::kFaultCharacter,
            {fw.languageModules().string(byBuild(lang::kStringAddressColumnFaxNumber,
                                                 lang::kStringAddressColumnEmailAddress))});
    };
    if (kFax) {
        for (char c : value) {
            if (!isFaxNumberChar(rules.faxSymbols, c)) {
                return refuseValue();
            }
        }
        return true;
    }
    return allowedChars(fw, value, false, checked) || refuseValue();
}

// Whether a text has more characters than a limit; a text of no more bytes than the limit has
// no more characters either, and is not counted.
bool longerThan(std::string_view text, int limit) {
    return text.size() > static_cast<size_t>(limit) &&
           engine::CsvFiles::characterCount(text) > limit;
}

// CsvFiles::fitsDeviceField of a record's text (it holds no NUL): a text that fits even with
// each of its bytes a doubled quote inside the two enclosing ones is not scanned.
bool fitsDevice(std::string_view text, size_t fieldSize) {
    return 2 * text.size() + 2 < fieldSize || engine::CsvFiles::fitsDeviceField(text, fieldSize);
}

// The rules of the entry and group pages (pageRulesHold).
bool pageRulesMet(Framework& fw, const RecordRules& rules, const ADDRESS_ITEM& record,
                  const RecordTexts& texts, Fault* why) {
    const bool group = record.header.kind == engine::kItemKindGroup;
    const std::string_view number = texts.number;
    const std::string_view name = texts.name;
    const std::string_view value = texts.value;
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
    const int nameLimit = rules.limits[group ? kGroupNameLimit : kItemNameLimit];
    if (nameLimit > 0 && longerThan(name, nameLimit)) {
        return refuse(why, engine::kFaultTooLong,
                      {fw.languageModules().string(nameLabel), std::to_string(nameLimit)});
    }
    const int valueLimit = rules.limits[kValueLimit];
    if (!group && valueLimit > 0 && longerThan(value, valueLimit)) {
        return refuse(why, engine::kFaultTooLong,
                      {fw.languageModules().string(valueLabel), std::to_string(valueLimit)});
    }
    // What the device's records hold (the write sends each field CSV-quoted).
    const size_t nameSize =
        group ? sizeof(RESOURCE_GROUP_RECORD::Name) : sizeof(RESOURCE_ITEM_RECORD::Name);
    const size_t valueSize =
        group ? sizeof(RESOURCE_GROUP_RECORD::Members) : sizeof(RESOURCE_ITEM_RECORD::Value);
    if (!fitsDevice(name, nameSize)) {
        return refuse(why, engine::kFaultRecordField,
                      {fw.languageModules().string(nameLabel), std::to_string(nameSize - 1)});
    }
    if (!fitsDevice(value, valueSize)) {
        return refuse(why, engine::kFaultRecordField,
                      {fw.languageModules().string(valueLabel), std::to_string(valueSize - 1)});
    }
    // The group page offers only the numbers of the group range.
    if (group && !number.empty() && (!rules.groups || !numberInRange(number, *rules.groups))) {
        return refuse(why, engine::kFaultOutOfRange, {std::string(number)});
    }
    return true;
}

} // namespace

bool Engine::recordHolds(Framework& fw, const RecordRules& rules, const ADDRESS_ITEM& record,
                         bool pageRules, engine::CsvFiles::ListFault* why) {
    const RecordTexts texts(record);
    return itemValid(fw, rules, record, texts, m_checkedText, why) &&
           (!pageRules || pageRulesMet(fw, rules, record, texts, why));
}

bool Engine::validateAddressItem(Framework& fw, const ADDRESS_ITEM& record,
                                 engine::CsvFiles::ListFault* why) {
    return recordHolds(fw, recordRules(fw), record, false, why);
}

bool Engine::pageRulesHold(Framework& fw, const ADDRESS_ITEM& record,
                           engine::CsvFiles::ListFault* why) {
    return pageRulesMet(fw, recordRules(fw), record, RecordTexts(record), why);
}

void Engine::keepTakenMembers(Framework& fw, ADDRESS_ITEM& group,
                              std::vector<engine::ItemStores::UntakenMember>& untaken) {
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const std::optional<NumberRange> range = rangeOf(working.itemMinId, working.itemMaxId);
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

} // namespace addrbook
