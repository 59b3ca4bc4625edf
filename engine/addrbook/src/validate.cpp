// Validation of a group or entry taken from a text, a CSV file or the device: its number
// against the model's entry number range, the characters of its name, and its value (a group's
// member list, an e-mail address, or a fax number with the device country's symbols).
#include "addrbook.h"
#include "tools/text.h"

namespace addrbook {
namespace {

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

// The number after the prefix must have the range's digit count and lie inside the range.
bool numberInRange(const std::string& number, const Range& range) {
    const std::string digits = number.substr(1);
    if (digits.size() < range.minDigits || digits.size() > range.maxDigits) {
        return false;
    }
    auto value = digitsValue(digits);
    return value && *value >= range.min && *value <= range.max;
}

} // namespace

bool Engine::validateAddressItem(Framework& fw, const ADDRESS_ITEM& record, int* reason) {
    // What refuses the record: its number (or a member's), else another value.
    if (reason) {
        *reason = engine::kUnreadNumberForm;
    }
    const engine::ItemStore& working = fw.store(engine::kStoreWorking);
    if (working.itemMinId.size() < 2 || working.itemMaxId.size() < 2) {
        return false;
    }
    auto low = digitsValue(working.itemMinId.substr(1));
    auto high = digitsValue(working.itemMaxId.substr(1));
    if (!low || !high) {
        return false;
    }
    const Range range{*low, *high, working.itemMinId.size() - 1, working.itemMaxId.size() - 1};
    const std::string number = numberOf(record);
    if (!number.empty()) {
        const char prefix = number[0];
        // A group number takes the digits of the group range where the model gives one (a
        // model whose entries run from #001 keeps its groups at G01).
        Range numberRange = range;
        if ((prefix == 'G' || prefix == 'g') && working.groupMinId.size() >= 2 &&
            working.groupMaxId.size() >= 2) {
            numberRange.minDigits = working.groupMinId.size() - 1;
            numberRange.maxDigits = working.groupMaxId.size() - 1;
        }
        if ((prefix != 'G' && prefix != 'g' && prefix != '#') ||
            !numberInRange(number, numberRange)) {
            return false;
        }
    }
    const std::string value = textOf(record.value, sizeof record.value);
    if (record.header.kind == engine::kItemKindGroup) {
        for (const std::string& member : splitMembers(value)) {
            if (member.empty() || member[0] != '#' || !numberInRange(member, range)) {
                return false;
            }
        }
    }
    if (reason) {
        *reason = engine::kUnreadNotValid;
    }
    std::string name = textOf(record.name, sizeof record.name);
    int nameLength = static_cast<int>(name.size());
    if (!fw.checkAllowedChars(name, nameLength, true)) {
        return false;
    }
    if (record.header.kind == engine::kItemKindGroup) {
        return true;
    }
    if (kFax) {
        for (char c : value) {
            if (!isFaxNumberChar(m_country, c)) {
                return false;
            }
        }
        return true;
    }
    std::string address = value;
    int length = static_cast<int>(address.size());
    return fw.checkAllowedChars(address, length, false);
}

} // namespace addrbook
