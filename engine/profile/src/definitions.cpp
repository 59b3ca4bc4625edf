// The model's profile definitions, the two wordings of a setting and the validation of a
// profile.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "profile.h"
#include "tools/text.h"

namespace faldor {
namespace {

// Loads a model's profile definitions from its ini file into an item store, translates settings
// between definition wording and device wording, and checks profiles against the loaded
// definitions. Loading has to come first: a ProfileChecks takes its limits, choice lists and
// ranges from the working store when it is constructed. Its checks then walk a profile's fields in
// a fixed order and stop at the first one refused, reporting that field's label. It remembers the
// last item matched in each list and the settings of the last valid profile, so a run of similar
// profiles on one object costs less than separate validations.
constexpr const char* kSection = "Profile_Def";

// The length limits' keys, in the store's order.
constexpr std::array<const char*, 6> kLimitKeys = {"ItemNameMax", "URLMax",      "PortMax",
                                                   "UserNameMax", "PasswordMax", "FileNameMax"};

// The value maps (device value, definition text), searched in this order: on and off, the
// paper sizes, the compressions, the host character codes, the FTP and the CIFS encryption.
struct Pair {
    std::string_view value;
    // Not unique: "None" stands in two pairs, so a search by text always ends at the earlier one.
    std::string_view text;
};
// The order counts where a text repeats. "None" leads to FTPNONE, which stands before CIFSNONE;
// encodeCommunicationView puts that right for the other protocol. A new pair whose text is already
// present is reachable from its value only.
constexpr Pair kValuePairs[] = {
    {"ON", "On"},
    {"OFF", "Off"},
    {"LETTER", "Letter"},
    {"LEGAL", "Legal14"},
    {"LEGAL13", "Legal13"},
    {"LEGAL135", "Legal13.5"},
    {"LOW", "Low"},
    {"MEDIUM", "Medium"},
    {"HIGH", "High"},
    {"RAW", "Raw"},
    {"EUC", "EUC"},
    {"SJIS", "Shift-JIS"},
    {"UTF8", "UTF-8"},
    {"UTF16", "UTF-16"},
    {"FTPNONE", "None"},
    {"FTPIMPLICIT", "Implicit"},
    {"FTPEXPLICIT", "Explicit"},
    {"CIFSNONE", "None"},
};

// Both sides of every pair fit a setting's device record field as they are.
constexpr bool pairsFitAsTheyAre() {
    // Runs in the static_assert below, so a pair that breaks the rule stops the build instead of
    // damaging a record.
    for (const Pair& pair : kValuePairs) {
        for (const std::string_view side : {pair.value, pair.text}) {
            // A side as long as the field is refused too, because the terminator needs a byte. The
            // explicit length 3 keeps the NUL in the set of forbidden characters; without it the
            // view would end after the quote.
            if (side.size() >= kSettingSize ||
                side.find_first_of(std::string_view(",\"\0", 3)) != std::string_view::npos) {
                return false;
            }
        }
    }
    return true;
}
static_assert(pairsFitAsTheyAre(), "a wording of a setting that needs quoting or room");

// The pairs of each length of one side (value or text), by index in search order: a look-up
// compares only the pairs whose side is as long as its text. The tables are made while the
// engine is built: a side too long for them, or a length with more pairs than a row holds, stops
// the build.
constexpr size_t kLongestPairSide = 15;
// The fullest row at present has four pairs: the values OFF, LOW, RAW and EUC, all three
// characters long. A seventh pair of one length would no longer fit.
constexpr size_t kPairsOfOneLength = 6;
using PairsByLength = std::array<std::array<int, kPairsOfOneLength>, kLongestPairSide + 1>;
// Takes the side as a member pointer, so the same code builds the table for either direction of
// the look-up.
constexpr PairsByLength pairsByLength(std::string_view Pair::*side) {
    PairsByLength table{};
    for (auto& row : table) {
        // -1 marks a free place. Index 0 is a real pair, so zeroed rows would not do.
        row.fill(-1);
    }
    for (size_t i = 0; i < std::size(kValuePairs); ++i) {
        // at() rather than [] is what makes the build stop: an index out of range throws, and a
        // throw is not allowed in a constant expression.
        auto& row = table.at((kValuePairs[i].*side).size());
        size_t k = 0;
        // Places fill from the front, which keeps the search order within a row and lets findPair
        // stop at the first -1.
        while (row.at(k) >= 0) {
            ++k;
        }
        row.at(k) = static_cast<int>(i);
    }
    return table;
}

// The other side of the first pair whose side is text.
template <std::string_view Pair::*Side, std::string_view Pair::*Other>
std::optional<std::string_view> findPair(std::string_view text) {
    // One table for each direction, made at compile time and shared by all calls.
    static constexpr PairsByLength kByLength = pairsByLength(Side);
    static_assert(kByLength[0][0] < 0, "no side is empty");
    // The upper bound keeps the index below inside the table; the empty text has no pair.
    if (text.empty() || text.size() > kLongestPairSide) {
        return std::nullopt;
    }
    // For the text "None" the row of length 4 holds the pairs 8 (High), 14 and 17 (both None).
    // High fails on its first byte, 14 matches, and FTPNONE is returned. Case counts, so "none"
    // finds nothing.
    for (const int i : kByLength[text.size()]) {
        if (i < 0) {
            break;
        }
        // A byte loop after the first byte's test: the texts are too short for a call to memcmp
        // to pay.
        const std::string_view candidate = kValuePairs[i].*Side;
        if (candidate[0] != text[0]) {
            continue;
        }
        size_t k = 1;
        while (k < candidate.size() && candidate[k] == text[k]) {
            ++k;
        }
        if (k == candidate.size()) {
            // The view points into a string literal, so it stays valid after the call.
            return kValuePairs[i].*Other;
        }
    }
    return std::nullopt;
}

// The part of a choice list before its default.
std::string_view choicesPart(std::string_view list) {
    // Without a comma find gives npos, and substr then returns the whole list.
    return list.substr(0, list.find(','));
}

// Whether value, followed by suffix, is a whole item of a "/" list (case counting).
bool inList(std::string_view list, std::string_view value, std::string_view suffix = {}) {
    // With the value "200" and the suffix " dpi", the list "100/200 dpi/300 dpi" matches at
    // position 4: a "/" stands before it, and position 11, just past the suffix, is a "/" again.
    // The default after the comma does not count, since a comma is no valid start.
    size_t pos = 0;
    while ((pos = list.find(value, pos)) != std::string_view::npos) {
        const bool starts = pos == 0 || list[pos - 1] == '/';
        const size_t after = pos + value.size() + suffix.size();
        const bool ends = after == list.size() ||
                          (after < list.size() && (list[after] == '/' || list[after] == ','));
        if (starts && ends && list.substr(pos + value.size()).starts_with(suffix)) {
            return true;
        }
        // Moves on by a single character, because an occurrence inside a longer item may be
        // followed by a whole one: "Low" in "Lower/Low".
        ++pos;
    }
    return false;
}

bool isDecimal(std::string_view text) {
    // Refuses the empty text and any sign, which signedNumber alone is not asked to do.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int64_t> signedNumber(std::string_view text) {
    return engine::Pages::parseSignedNumber(std::string(text));
}

bool withinLimit(std::string_view value, int limit) {
    // Counts bytes, not characters. The empty text passes whatever the limit; a limit of 0 admits
    // nothing else.
    return value.empty() || static_cast<int64_t>(value.size()) <= limit;
}

} // namespace

// ---- Definitions ----------------------------------------------------------------------------

void loadProfileDefinitions(Framework& fw, int store) {
    const std::string file = fw.settings().defIniFileName(fw.splitCommandLine().model);
    // Without a definitions file for the model the store keeps what it had.
    if (file.empty()) {
        return;
    }
    const std::string minId = fw.settings().iniString(file, kSection, "ItemMinRecID", 16);
    const std::string maxId = fw.settings().iniString(file, kSection, "ItemMaxRecID", 16);
    // The range is set only when both ends are given; one end alone changes nothing.
    if (!minId.empty() && !maxId.empty()) {
        fw.itemStores().setItemIdRange(minId, store, maxId);
    }
    for (size_t i = 0; i < kLimitKeys.size(); ++i) {
        const int limit = fw.settings().iniInt(file, kSection, kLimitKeys[i], 0);
        fw.itemStores().store(store).limits[i] = limit;
        // The device store gets the same length limits as the working store; loading any other
        // store leaves it alone.
        if (store == engine::kStoreWorking) {
            fw.itemStores().store(engine::kStoreDevice).limits[i] = limit;
        }
    }
    std::array<std::string, engine::kDefListCount> lists;
    for (size_t i = 0; i < engine::kProfileDefListKeys.size(); ++i) {
        lists[i] = fw.settings().iniString(file, kSection, engine::kProfileDefListKeys[i],
                                           ENGINE_TEXT_SIZE);
    }
    // A colour mode's format, compression and resolution go together.
    for (int first : {kListColorFormat, kListBwFormat, kListGrayFormat}) {
        // Relies on the three list constants of a mode being consecutive: format, compression,
        // resolution. If one of them is empty, all three are cleared and so not handed to the
        // store below.
        const auto at = [&](int k) -> std::string& { return lists[static_cast<size_t>(k)]; };
        if (at(first).empty() || at(first + 1).empty() || at(first + 2).empty()) {
            at(first).clear();
            at(first + 1).clear();
            at(first + 2).clear();
        }
    }
    for (size_t i = 0; i < lists.size(); ++i) {
        // An empty list is skipped, so it does not overwrite the one the store holds.
        if (!lists[i].empty()) {
            fw.itemStores().setItemDefValue(static_cast<int>(i), store, lists[i]);
        }
    }
}

// Reads "1-65535,21" as 1 to 65535: the default after the comma is cut off first. A list with a
// "/" is a list of choices and gives no range, as does a part without a dash or with an end that
// is no number.
std::optional<Range> parseRange(std::string_view list) {
    std::string_view part = choicesPart(list);
    if (part.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    // The search starts at 1 so that a leading minus belongs to the low end: "-3-3" splits at
    // position 2 into -3 and 3.
    size_t dash = part.find('-', 1);
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    auto low = engine::Pages::parseSignedNumber(std::string(part.substr(0, dash)));
    auto high = engine::Pages::parseSignedNumber(std::string(part.substr(dash + 1)));
    if (!low || !high) {
        return std::nullopt;
    }
    return Range{*low, *high};
}

// ---- The two wordings -----------------------------------------------------------------------

std::optional<std::string_view> definitionTextToDeviceValue(std::string_view text) {
    // For "None" this gives FTPNONE whatever the protocol; use encodeCommunicationView for the
    // encryption setting.
    return findPair<&Pair::text, &Pair::value>(text);
}

std::optional<std::string_view> deviceValueToDefinitionText(std::string_view value) {
    // FTPNONE and CIFSNONE both become "None", so the way back needs the protocol.
    return findPair<&Pair::value, &Pair::text>(value);
}

std::string_view deviceValueView(std::string_view text) {
    // A text without a pair comes back unchanged, which also lets a device value pass: "Shift-JIS"
    // and "SJIS" both give "SJIS". In that case the view points into the caller's text and must
    // not outlive it.
    return definitionTextToDeviceValue(text).value_or(text);
}

std::string deviceValueOf(std::string_view text) {
    // Copies the view, for callers that keep the result longer than their text.
    return std::string(deviceValueView(text));
}

std::string_view encodeCommunicationView(std::string_view setting, std::string_view protocol) {
    const std::string_view value = deviceValueView(setting);
    // "None" was translated to FTPNONE by pair order alone, so the protocol decides here: "CIFS"
    // turns it into CIFSNONE. Every protocol other than exactly "FTP" gets CIFSNONE.
    if (value.find("NONE") != std::string_view::npos) {
        return protocol == "FTP" ? "FTPNONE" : "CIFSNONE";
    }
    return value;
}

std::string encodeCommunicationValue(std::string_view setting, std::string_view protocol) {
    return std::string(encodeCommunicationView(setting, protocol));
}

// Turns a stored list into separate choices and a default. "Low/High,High" gives Low and High with
// the default High; "1-3,2" with a count of 3 gives 1, 2 and 3 with the default 2.
Choices listChoices(Framework& fw, int store, int list) {
    Choices choices;
    const std::string& text = fw.itemStores().store(store).defLists[static_cast<size_t>(list)];
    const size_t comma = text.find(',');
    const std::string part = text.substr(0, comma);
    const int count = fw.itemStores().countItemDefChoices(store, list);
    if (auto range = parseRange(text); range && part.find('/') == std::string::npos) {
        for (int i = 0; i < count; ++i) {
            choices.items.push_back(std::to_string(range->low + i));
        }
    } else if (!part.empty()) {
        size_t pos = 0;
        for (;;) {
            size_t slash = part.find('/', pos);
            choices.items.push_back(
                part.substr(pos, slash == std::string::npos ? slash : slash - pos));
            if (slash == std::string::npos) {
                break;
            }
            pos = slash + 1;
        }
    }
    choices.defaultText = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    // Without a default of its own the list's first item serves; a list without items leaves the
    // default empty.
    if (choices.defaultText.empty() && !choices.items.empty()) {
        choices.defaultText = choices.items.front();
    }
    return choices;
}

// ---- Validation -----------------------------------------------------------------------------

NumberRange::NumberRange(const engine::ItemStore& store) {
    const std::string& minId = store.itemMinId;
    const std::string& maxId = store.itemMaxId;
    // Each end is one prefix character followed by digits; only the digits are checked here. If
    // either end does not have this form the range stays unset, and holds then refuses every
    // number, the empty one included.
    m_set = minId.size() >= 2 && maxId.size() >= 2 &&
            isDecimal(std::string_view(minId).substr(1)) &&
            isDecimal(std::string_view(maxId).substr(1));
    if (m_set) {
        // The number of digits is a rule of its own beside the value: with "#001" to "#999" just
        // three digits pass, so "#7" is refused although 7 lies in the range.
        m_fewestDigits = minId.size() - 1;
        m_mostDigits = maxId.size() - 1;
        m_low = signedNumber(std::string_view(minId).substr(1));
        m_high = signedNumber(std::string_view(maxId).substr(1));
    }
}

bool NumberRange::holds(std::string_view number) const {
    if (!m_set) {
        return false;
    }
    if (number.empty()) {
        // An entry without a number is accepted once a range is set.
        return true;
    }
    const char first = number[0];
    if (first != '#' && first != 'G' && first != 'g') {
        return false;
    }
    const std::string_view digits = number.substr(1);
    if (!isDecimal(digits) || digits.size() < m_fewestDigits || digits.size() > m_mostDigits) {
        return false;
    }
    const std::optional<int64_t> value = signedNumber(digits);
    return value && m_low && m_high && *value >= *m_low && *value <= *m_high;
}

ProfileChecks::ProfileChecks(Framework& fw)
    : m_fw(fw), m_numbers(fw.itemStores().store(engine::kStoreWorking)) {
    // -1 means that no item of the list has matched yet.
    m_lastItem.fill(-1);
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    m_limits = working.limits;
    for (size_t k = 0; k < m_lists.size(); ++k) {
        ChoiceList& list = m_lists[k];
        list.text = working.defLists[k];
        const std::string_view text = list.text;
        // Cuts the list at each "/" and ",", but keeps a piece only at the start or after a "/".
        // "Low/High,Low" yields Low and High; the last Low follows a comma and is the default. An
        // empty list yields one empty item, which is why callers test for an empty value
        // themselves.
        for (size_t begin = 0;;) {
            const size_t end = std::min(text.find('/', begin), text.find(',', begin));
            if (begin == 0 || text[begin - 1] == '/') {
                // The items are views into the characters of list.text, which must stay in place
                // and unchanged while they are used.
                list.items.push_back(text.substr(begin, end - begin));
            }
            if (end == std::string_view::npos) {
                break;
            }
            begin = end + 1;
        }
    }
    const std::string& portLimit = working.defLists[kListPortLimit];
    const size_t dash = portLimit.find('-');
    m_lowestPort = signedNumber(std::string_view(portLimit).substr(0, dash));
    // Without a dash there is no highest port, and every port that is not empty is then refused.
    m_highestPort = dash == std::string::npos
                        ? std::nullopt
                        : signedNumber(std::string_view(portLimit).substr(dash + 1));
    m_density = parseRange(working.defLists[kListDensity]);
}

namespace {

// Whether item is value followed by suffix. The texts are short: a byte loop costs less than a
// call to memcmp.
bool isItem(std::string_view item, std::string_view value, std::string_view suffix) {
    const auto same = [](const char* a, const char* b, size_t n) {
        size_t k = 0;
        while (k < n && a[k] == b[k]) {
            ++k;
        }
        return k == n;
    };
    // The sizes are compared first, so the two byte loops stay inside item. Comparing in two parts
    // avoids building the joined string for each test.
    return item.size() == value.size() + suffix.size() &&
           same(item.data(), value.data(), value.size()) &&
           same(item.data() + value.size(), suffix.data(), suffix.size());
}

} // namespace

bool ProfileChecks::remembered(int list, std::string_view value, std::string_view suffix) const {
    // The position of the item this list matched last, as noted by holds.
    const int last = m_lastItem[static_cast<size_t>(list)];
    return last >= 0 && isItem(m_lists[static_cast<size_t>(list)].items[static_cast<size_t>(last)],
                               value, suffix);
}

bool ProfileChecks::holds(int list, std::string_view value, std::string_view suffix) const {
    if (remembered(list, value, suffix)) {
        return true;
    }
    const ChoiceList& choices = m_lists[static_cast<size_t>(list)];
    // A value and suffix without a separator are a whole item or nothing.
    const size_t size = value.size() + suffix.size();
    // Written although the method is const: one object must not be used by several threads at once
    // without a lock.
    int& last = m_lastItem[static_cast<size_t>(list)];
    // The first byte of value and suffix joined, a cheap test before isItem. With both empty there
    // is no such byte, and the loop skips the test through size == 0.
    const char first = value.empty() ? (suffix.empty() ? '\0' : suffix[0]) : value[0];
    for (size_t k = 0; k < choices.items.size(); ++k) {
        const std::string_view item = choices.items[k];
        if (item.size() == size && (size == 0 || item[0] == first) && isItem(item, value, suffix)) {
            last = static_cast<int>(k);
            return true;
        }
    }
    // A value of several items, or of an item and the default, is none of the items.
    const auto separator = [](char c) { return c == '/' || c == ','; };
    // Such a text can still match across items: "Low/High" is found in "Low/High/Medium". It has
    // no single item to remember, so the search goes over the whole list text each time.
    return (std::any_of(value.begin(), value.end(), separator) ||
            std::any_of(suffix.begin(), suffix.end(), separator)) &&
           faldor::inList(choices.text, value, suffix);
}

// Not empty and an item of list k.
bool ProfileChecks::inList(int list, std::string_view value) const {
    // The test for an empty value is needed because an empty definition list holds one empty item,
    // which would otherwise match.
    return !value.empty() && holds(list, value);
}

// A compression: "Raw" or an item of its list.
bool ProfileChecks::compressionValid(int list, std::string_view value) const {
    // "Raw" passes even when the model's list does not name it, or is empty.
    return value == "Raw" || inList(list, value);
}

// A resolution: an item equal to it, or it followed by " dpi".
bool ProfileChecks::resolutionValid(int list, std::string_view value) const {
    // Either form the list last held comes first: the profiles of a file mostly share one.
    if ((!value.empty() && remembered(list, value)) || remembered(list, value, " dpi")) {
        return true;
    }
    // The value "200" is taken for an item "200" as well as for "200 dpi". The empty value is
    // tried only with the suffix.
    return (!value.empty() && holds(list, value)) || holds(list, value, " dpi");
}

bool ProfileChecks::numberValid(std::string_view number) const {
    return m_numbers.holds(number);
}

// The seventeen 16-byte settings of a profile, from the sub-folder to the encryption, lie side by
// side: they are compared as one block.
constexpr size_t kSettingsOffset = offsetof(PROFILE_ITEM, subFolder);
// A field added, removed or resized within the block changes this sum, so the build stops before
// the comparison covers the wrong bytes.
static_assert(offsetof(PROFILE_ITEM, encodeCommunication) + kSettingSize - kSettingsOffset ==
                  ProfileChecks::kSettingsBytes,
              "the settings of a profile are no longer one block");

bool ProfileChecks::sameSettingsAsLast(const PROFILE_ITEM& item, std::string_view protocol) const {
    // The protocol is compared separately because it picks the encryption list: the same settings
    // may be valid for one protocol and not for another. Bytes behind a field's terminator count
    // as well; a difference there merely costs a full check.
    return m_lastValid && protocol == m_lastProtocol &&
           std::memcmp(reinterpret_cast<const char*>(&item) + kSettingsOffset,
                       m_lastSettings.data(), kSettingsBytes) == 0;
}

bool ProfileChecks::valid(const PROFILE_ITEM& item, int* invalidLabel) const {
    const bool ok = checkAll(item, invalidLabel);
    // Only a valid profile is remembered. After a refused one the earlier valid settings stay in
    // place and can still spare the next profile its checks.
    if (ok) {
        std::memcpy(m_lastSettings.data(), reinterpret_cast<const char*>(&item) + kSettingsOffset,
                    kSettingsBytes);
        m_lastProtocol.assign(fieldView(item.protocol));
        m_lastValid = true;
    }
    return ok;
}

bool ProfileChecks::checkAll(const PROFILE_ITEM& item, int* invalidLabel) const {
    // The order of the checks decides which label is reported when several fields are wrong, so
    // moving a check changes what the caller sees.
    const auto limit = [&](LengthLimit k) { return m_limits[static_cast<size_t>(k)]; };
    // Each check names its field (the entry page's label) when it refuses.
    const auto refuse = [&](int labelId) {
        // The label is optional and is left untouched when the profile passes.
        if (invalidLabel) {
            *invalidLabel = labelId;
        }
        return false;
    };

    if (!numberValid(fieldView(item.header.id))) {
        return refuse(lang::kStringFieldEntryNumber);
    }
    // A member string takes the name, so its storage is used again from one profile to the next.
    m_name.assign(fieldView(item.name));
    int nameLength = static_cast<int>(m_name.size());
    if (!m_fw.commands().checkAllowedChars(m_name, nameLength, true)) {
        return refuse(lang::kStringFieldName);
    }
    const std::string_view protocol = fieldView(item.protocol);
    // The protocol and settings of the last valid profile pass again: only the other fields are
    // checked, in their order.
    const bool same = sameSettingsAsLast(item, protocol);
    if (!same && !inList(kListProtocol, protocol)) {
        return refuse(lang::kStringFieldProtocol);
    }
    if (!withinLimit(fieldView(item.targetURL), limit(kLimitUrl))) {
        return refuse(lang::kStringFieldTargetUrl);
    }
    const std::string_view port = fieldView(item.portNumber);
    if (!port.empty()) {
        // isDecimal comes first so that a port with a sign is refused before it is parsed. An
        // empty port passes; both ends of the range are allowed.
        auto value = isDecimal(port) ? signedNumber(port) : std::nullopt;
        if (!value || !m_lowestPort || !m_highestPort || *value < *m_lowestPort ||
            *value > *m_highestPort) {
            return refuse(lang::kStringFieldPortNumber);
        }
    }
    if (!same && !inList(kListFtpPassiveMode, fieldView(item.ftpPassiveMode))) {
        return refuse(lang::kStringFieldFtpPassiveMode);
    }
    if (!withinLimit(fieldView(item.userName), limit(kLimitUserName))) {
        return refuse(lang::kStringFieldUserName);
    }
    if (!withinLimit(fieldView(item.password), limit(kLimitPassword))) {
        return refuse(lang::kStringFieldPassword);
    }
    if (!same && !inList(kListHostKanjiCode, fieldView(item.hostKanjiCode))) {
        return refuse(lang::kStringFieldHostCharacterCode);
    }
    if (!same && !inList(kListCifsCharacterSet, fieldView(item.cifsCharacterSet))) {
        return refuse(lang::kStringFieldCifsCharacterSet);
    }
    // Any protocol but "FTP" is checked against the CIFS list; the protocol itself has been
    // accepted by this point.
    if (!same && !inList(protocol == "FTP" ? kListFtpEncode : kListCifsEncode,
                         fieldView(item.encodeCommunication))) {
        return refuse(lang::kStringFieldEncryption);
    }
    if (!withinLimit(fieldView(item.fileName), limit(kLimitFileName))) {
        return refuse(lang::kStringFieldFileName);
    }
    if (same) {
        // Placed after the last check of a field that is not part of the remembered settings; a
        // new check of such a field has to go above it.
        return true; // the rest are settings
    }
    if (!inList(kListSubFolder, fieldView(item.subFolder))) {
        return refuse(lang::kStringFieldSubFolder);
    }
    // Parsed without isDecimal, unlike the port, since a density range may reach below zero. Both
    // ends count as valid.
    auto density = signedNumber(fieldView(item.density));
    if (!density || !m_density || *density < m_density->low || *density > m_density->high) {
        return refuse(lang::kStringFieldDensity);
    }
    if (!inList(kListDocumentSize, fieldView(item.documentSize))) {
        return refuse(lang::kStringFieldDocumentSize);
    }
    if (!inList(kListColorFormat, fieldView(item.colorFileFormat))) {
        return refuse(lang::kStringFieldColourFileFormat);
    }
    if (!compressionValid(kListColorCompression, fieldView(item.colorCompressionRate))) {
        return refuse(lang::kStringFieldColourCompression);
    }
    if (!resolutionValid(kListColorResolution, fieldView(item.colorResolution))) {
        return refuse(lang::kStringFieldColourResolution);
    }
    const std::string grayscale = fieldText(item.grayscale);
    if (!inList(kListGrayScale, grayscale)) {
        return refuse(lang::kStringFieldGreyscale);
    }
    // The settings of the mode the grayscale setting selects must all pass.
    const auto modeValid = [&](const char* format, const char* compression, const char* resolution,
                               int firstList, int firstLabel) {
        // The pointers no longer carry the array size, hence the 16. The lists and labels of a
        // mode are reached by adding 1 and 2, so their constants must stay consecutive in the
        // order format, compression, resolution.
        if (!inList(firstList, fieldView(format, 16))) {
            return refuse(firstLabel);
        }
        if (!compressionValid(firstList + 1, fieldView(compression, 16))) {
            return refuse(firstLabel + 1);
        }
        return resolutionValid(firstList + 2, fieldView(resolution, 16)) || refuse(firstLabel + 2);
    };
    // Just one mode's three settings are checked; those of the mode not selected do not affect the
    // result. A listed grayscale value that selects neither mode ends the checks as valid.
    if (CompareNoCase(grayscale.c_str(), "OFF")) {
        return modeValid(item.bwFileFormat, item.bwCompressionRate, item.bwResolution,
                         kListBwFormat, lang::kStringFieldBlackWhiteFileFormat);
    }
    if (CompareNoCase(grayscale.c_str(), "ON")) {
        return modeValid(item.grayFileFormat, item.grayCompressionRate, item.grayResolution,
                         kListGrayFormat, lang::kStringFieldGreyFileFormat);
    }
    return true;
}

bool validateProfileItem(Framework& fw, const PROFILE_ITEM& item, int* invalidLabel) {
    // Builds a new ProfileChecks for this one profile, splitting every list again and remembering
    // nothing. For many profiles keep one object and call its valid, as long as the definitions do
    // not change in between.
    return ProfileChecks(fw).valid(item, invalidLabel);
}

} // namespace faldor
