// The model's profile definitions, the two wordings of a setting and the validation of a
// profile.
#include <algorithm>
#include <array>

#include "profile.h"
#include "tools/text.h"

namespace faldor {
namespace {

constexpr const char* kSection = "Profile_Def";

// The length limits' keys, in the store's order.
constexpr std::array<const char*, 6> kLimitKeys = {"ItemNameMax", "URLMax",      "PortMax",
                                                   "UserNameMax", "PasswordMax", "FileNameMax"};

// The value maps (device value, definition text), searched in this order: on and off, the
// paper sizes, the compressions, the host character codes, the FTP and the CIFS encryption.
struct Pair {
    std::string_view value;
    std::string_view text;
};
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

// The pairs of each length of one side (value or text), by index in search order: a look-up
// compares only the pairs whose side is as long as its text. The tables are made while the
// engine is built: a side too long for them, or a length with more pairs than a row holds, stops
// the build.
constexpr size_t kLongestPairSide = 15;
constexpr size_t kPairsOfOneLength = 6;
using PairsByLength = std::array<std::array<int, kPairsOfOneLength>, kLongestPairSide + 1>;
constexpr PairsByLength pairsByLength(std::string_view Pair::*side) {
    PairsByLength table{};
    for (auto& row : table) {
        row.fill(-1);
    }
    for (size_t i = 0; i < std::size(kValuePairs); ++i) {
        auto& row = table.at((kValuePairs[i].*side).size());
        size_t k = 0;
        while (row.at(k) >= 0) {
            ++k;
        }
        row.at(k) = static_cast<int>(i);
    }
    return table;
}
constexpr PairsByLength kPairsByValue = pairsByLength(&Pair::value);
constexpr PairsByLength kPairsByText = pairsByLength(&Pair::text);

// The other side of the first pair whose side is text.
std::optional<std::string_view> findPair(const PairsByLength& byLength,
                                         std::string_view Pair::*side,
                                         std::string_view Pair::*other, std::string_view text) {
    if (text.size() > kLongestPairSide) {
        return std::nullopt;
    }
    for (const int i : byLength[text.size()]) {
        if (i < 0) {
            break;
        }
        // A byte loop: the texts are too short for a call to memcmp to pay.
        const std::string_view candidate = kValuePairs[i].*side;
        size_t k = 0;
        while (k < candidate.size() && candidate[k] == text[k]) {
            ++k;
        }
        if (k == candidate.size()) {
            return kValuePairs[i].*other;
        }
    }
    return std::nullopt;
}

// The part of a choice list before its default.
std::string_view choicesPart(std::string_view list) {
    return list.substr(0, list.find(','));
}

// Whether value, followed by suffix, is a whole item of a "/" list (case counting).
bool inList(std::string_view list, std::string_view value, std::string_view suffix = {}) {
    size_t pos = 0;
    while ((pos = list.find(value, pos)) != std::string_view::npos) {
        const bool starts = pos == 0 || list[pos - 1] == '/';
        const size_t after = pos + value.size() + suffix.size();
        const bool ends = after == list.size() ||
                          (after < list.size() && (list[after] == '/' || list[after] == ','));
        if (starts && ends && list.substr(pos + value.size()).starts_with(suffix)) {
            return true;
        }
        ++pos;
    }
    return false;
}

// Not empty and an item of list k of the working store.
bool inWorkingList(Framework& fw, int list, std::string_view value) {
    return !value.empty() &&
           inList(fw.itemStores().store(engine::kStoreWorking).defLists[static_cast<size_t>(list)],
                  value);
}

// A compression: "Raw" or an item of its list.
bool compressionValid(Framework& fw, int list, std::string_view value) {
    return value == "Raw" || inWorkingList(fw, list, value);
}

// A resolution: an item equal to it, or it followed by " dpi".
bool resolutionValid(Framework& fw, int list, std::string_view value) {
    const std::string& items =
        fw.itemStores().store(engine::kStoreWorking).defLists[static_cast<size_t>(list)];
    return (!value.empty() && inList(items, value)) || inList(items, value, " dpi");
}

bool isDecimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number after its first character, with as many digits as the range allows and within it.
bool numberValid(const engine::ItemStore& working, std::string_view number) {
    const std::string& minId = working.itemMinId;
    const std::string& maxId = working.itemMaxId;
    if (minId.size() < 2 || maxId.size() < 2 || !isDecimal(minId.substr(1)) ||
        !isDecimal(maxId.substr(1))) {
        return false;
    }
    if (number.empty()) {
        return true;
    }
    const char first = number[0];
    if (first != '#' && first != 'G' && first != 'g') {
        return false;
    }
    const std::string_view digits = number.substr(1);
    if (!isDecimal(digits) || digits.size() < minId.size() - 1 ||
        digits.size() > maxId.size() - 1) {
        return false;
    }
    auto value = engine::Pages::parseSignedNumber(std::string(digits));
    auto low = engine::Pages::parseSignedNumber(minId.substr(1));
    auto high = engine::Pages::parseSignedNumber(maxId.substr(1));
    return value && low && high && *value >= *low && *value <= *high;
}

bool withinLimit(std::string_view value, int limit) {
    return value.empty() || static_cast<int64_t>(value.size()) <= limit;
}

} // namespace

// ---- Definitions ----------------------------------------------------------------------------

void loadProfileDefinitions(Framework& fw, int store) {
    const std::string file = fw.settings().defIniFileName(fw.splitCommandLine().model);
    if (file.empty()) {
        return;
    }
    const std::string minId = fw.settings().iniString(file, kSection, "ItemMinRecID", 16);
    const std::string maxId = fw.settings().iniString(file, kSection, "ItemMaxRecID", 16);
    if (!minId.empty() && !maxId.empty()) {
        fw.itemStores().setItemIdRange(minId, store, maxId);
    }
    for (size_t i = 0; i < kLimitKeys.size(); ++i) {
        const int limit = fw.settings().iniInt(file, kSection, kLimitKeys[i], 0);
        fw.itemStores().store(store).limits[i] = limit;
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
        const auto at = [&](int k) -> std::string& { return lists[static_cast<size_t>(k)]; };
        if (at(first).empty() || at(first + 1).empty() || at(first + 2).empty()) {
            at(first).clear();
            at(first + 1).clear();
            at(first + 2).clear();
        }
    }
    for (size_t i = 0; i < lists.size(); ++i) {
        if (!lists[i].empty()) {
            fw.itemStores().setItemDefValue(static_cast<int>(i), store, lists[i]);
        }
    }
}

std::optional<Range> parseRange(std::string_view list) {
    std::string_view part = choicesPart(list);
    if (part.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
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
    return findPair(kPairsByText, &Pair::text, &Pair::value, text);
}

std::optional<std::string_view> deviceValueToDefinitionText(std::string_view value) {
    return findPair(kPairsByValue, &Pair::value, &Pair::text, value);
}

std::string_view deviceValueView(std::string_view text) {
    return definitionTextToDeviceValue(text).value_or(text);
}

std::string deviceValueOf(std::string_view text) {
    return std::string(deviceValueView(text));
}

std::string_view encodeCommunicationView(std::string_view setting, std::string_view protocol) {
    const std::string_view value = deviceValueView(setting);
    if (value.find("NONE") != std::string_view::npos) {
        return protocol == "FTP" ? "FTPNONE" : "CIFSNONE";
    }
    return value;
}

std::string encodeCommunicationValue(std::string_view setting, std::string_view protocol) {
    return std::string(encodeCommunicationView(setting, protocol));
}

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
    if (choices.defaultText.empty() && !choices.items.empty()) {
        choices.defaultText = choices.items.front();
    }
    return choices;
}

// ---- Validation -----------------------------------------------------------------------------

bool profileNumberValid(Framework& fw, const std::string& number) {
    return numberValid(fw.itemStores().store(engine::kStoreWorking), number);
}

bool validateProfileItem(Framework& fw, const PROFILE_ITEM& item, int* invalidLabel) {
    engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    const auto limit = [&](LengthLimit k) { return working.limits[static_cast<size_t>(k)]; };
    const auto& lists = working.defLists;
    // Each check names its field (the entry page's label) when it refuses.
    const auto refuse = [&](int labelId) {
        if (invalidLabel) {
            *invalidLabel = labelId;
        }
        return false;
    };

    if (!numberValid(working, fieldView(item.header.id))) {
        return refuse(lang::kStringFieldEntryNumber);
    }
    std::string name = fieldText(item.name);
    int nameLength = static_cast<int>(name.size());
    if (!fw.commands().checkAllowedChars(name, nameLength, true)) {
        return refuse(lang::kStringFieldName);
    }
    const std::string_view protocol = fieldView(item.protocol);
    if (!inWorkingList(fw, kListProtocol, protocol)) {
        return refuse(lang::kStringFieldProtocol);
    }
    if (!withinLimit(fieldView(item.targetURL), limit(kLimitUrl))) {
        return refuse(lang::kStringFieldTargetUrl);
    }
    const std::string_view port = fieldView(item.portNumber);
    if (!port.empty()) {
        const std::string& portLimit = lists[kListPortLimit];
        const size_t dash = portLimit.find('-');
        auto low = engine::Pages::parseSignedNumber(portLimit.substr(0, dash));
        auto high = dash == std::string::npos
                        ? std::nullopt
                        : engine::Pages::parseSignedNumber(portLimit.substr(dash + 1));
        auto value =
            isDecimal(port) ? engine::Pages::parseSignedNumber(std::string(port)) : std::nullopt;
        if (!value || !low || !high || *value < *low || *value > *high) {
            return refuse(lang::kStringFieldPortNumber);
        }
    }
    const struct {
        bool valid;
        int labelId;
    } checks[] = {
        {inWorkingList(fw, kListFtpPassiveMode, fieldView(item.ftpPassiveMode)),
         lang::kStringFieldFtpPassiveMode},
        {withinLimit(fieldView(item.userName), limit(kLimitUserName)), lang::kStringFieldUserName},
        {withinLimit(fieldView(item.password), limit(kLimitPassword)), lang::kStringFieldPassword},
        {inWorkingList(fw, kListHostKanjiCode, fieldView(item.hostKanjiCode)),
         lang::kStringFieldHostCharacterCode},
        {inWorkingList(fw, kListCifsCharacterSet, fieldView(item.cifsCharacterSet)),
         lang::kStringFieldCifsCharacterSet},
        {inWorkingList(fw, protocol == "FTP" ? kListFtpEncode : kListCifsEncode,
                       fieldView(item.encodeCommunication)),
         lang::kStringFieldEncryption},
        {withinLimit(fieldView(item.fileName), limit(kLimitFileName)), lang::kStringFieldFileName},
        {inWorkingList(fw, kListSubFolder, fieldView(item.subFolder)), lang::kStringFieldSubFolder},
    };
    for (const auto& check : checks) {
        if (!check.valid) {
            return refuse(check.labelId);
        }
    }
    auto density = engine::Pages::parseSignedNumber(fieldText(item.density));
    auto densityRange = parseRange(lists[kListDensity]);
    if (!density || !densityRange || *density < densityRange->low ||
        *density > densityRange->high) {
        return refuse(lang::kStringFieldDensity);
    }
    if (!inWorkingList(fw, kListDocumentSize, fieldView(item.documentSize))) {
        return refuse(lang::kStringFieldDocumentSize);
    }
    if (!inWorkingList(fw, kListColorFormat, fieldView(item.colorFileFormat))) {
        return refuse(lang::kStringFieldColourFileFormat);
    }
    if (!compressionValid(fw, kListColorCompression, fieldView(item.colorCompressionRate))) {
        return refuse(lang::kStringFieldColourCompression);
    }
    if (!resolutionValid(fw, kListColorResolution, fieldView(item.colorResolution))) {
        return refuse(lang::kStringFieldColourResolution);
    }
    const std::string grayscale = fieldText(item.grayscale);
    if (!inWorkingList(fw, kListGrayScale, grayscale)) {
        return refuse(lang::kStringFieldGreyscale);
    }
    // The settings of the mode the grayscale setting selects must all pass.
    const auto modeValid = [&](const char* format, const char* compression, const char* resolution,
                               int firstList, int firstLabel) {
        if (!inWorkingList(fw, firstList, fieldView(format, 16))) {
            return refuse(firstLabel);
        }
        if (!compressionValid(fw, firstList + 1, fieldView(compression, 16))) {
            return refuse(firstLabel + 1);
        }
        return resolutionValid(fw, firstList + 2, fieldView(resolution, 16)) ||
               refuse(firstLabel + 2);
    };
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

} // namespace faldor
