// PIN records, stores and limits: the limits file's [Pin_Def], the value lists and their
// choices, number matching, adding and replacing records, change marks and their reconcile with
// the device copy, and the validation of an entry.
#include <algorithm>
#include <cstring>

#include "pin-engine.h"

namespace pin {
namespace {

bool validStore(int store) {
    return store >= engine::kStoreDevice && store <= engine::kStoreVerify;
}

std::string numberOf(const PIN_ITEM& item) {
    return fieldText(item.header.id, sizeof item.header.id);
}

// The part of a value list before its default.
std::string choicePart(const std::string& list) {
    return list.substr(0, list.find(','));
}

// A range "a-b" of two whole numbers (either may be negative).
std::optional<std::pair<int64_t, int64_t>> rangeOf(const std::string& text) {
    const size_t dash = text.find('-', 1);
    if (text.empty() || dash == std::string::npos) {
        return std::nullopt;
    }
    auto low = engine::Pages::parseSignedNumber(text.substr(0, dash));
    auto high = engine::Pages::parseSignedNumber(text.substr(dash + 1));
    if (!low || !high) {
        return std::nullopt;
    }
    return std::pair{*low, *high};
}

// True when value is a whole item of a "/"-separated list: preceded by the start or "/" and
// followed by the end, "/" or ",".
bool isWholeItem(std::string_view list, std::string_view value) {
    if (value.empty()) {
        return false;
    }
    for (size_t pos = list.find(value); pos != std::string::npos; pos = list.find(value, pos + 1)) {
        const size_t end = pos + value.size();
        const bool before = pos == 0 || list[pos - 1] == '/';
        const bool after = end == list.size() || list[end] == '/' || list[end] == ',';
        if (before && after) {
            return true;
        }
    }
    return false;
}

// The value of a number of one to 18 ASCII digits; none for any other text.
std::optional<int64_t> digitsValue(std::string_view text) {
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string fieldText(const char* field, size_t size) {
    return std::string(field, ::strnlen(field, size));
}

bool setField(char* field, size_t size, std::string_view text) {
    std::memset(field, 0, size);
    if (text.size() >= size) {
        return false;
    }
    std::memcpy(field, text.data(), text.size());
    return true;
}

PIN_ITEM* PinEngine::item(Framework& fw, int store, int index) const {
    if (!validStore(store) || index < 0 || index >= fw.itemStores().store(store).count) {
        return nullptr;
    }
    return reinterpret_cast<PIN_ITEM*>(fw.itemStores().store(store).item(index));
}

// ---- Limits -------------------------------------------------------------------------------------

void PinEngine::loadPinDefLimits(Framework& fw, int store) const {
    if (!validStore(store)) {
        return;
    }
    const std::string file = fw.settings().defIniFileName(fw.splitCommandLine().model);
    if (file.empty()) {
        return;
    }
    std::vector<int> targets = {store};
    if (store == engine::kStoreWorking) {
        targets.push_back(engine::kStoreDevice);
    }
    const int longest = fw.settings().iniInt(file, "Pin_Def", "PinIDMax", 0);
    for (int target : targets) {
        fw.itemStores().store(target).limits[0] = longest;
    }
    for (int k = 1; k < kFunctionCount; ++k) {
        const std::string list =
            fw.settings().iniString(file, "Pin_Def", kFunctions[k].defKey, kValueListSize);
        if (list.empty()) {
            continue;
        }
        for (int target : targets) {
            fw.itemStores().store(target).defLists[static_cast<size_t>(k)] = list;
        }
    }
}

void PinEngine::initPinStores(Framework& fw) {
    fw.itemStores().initItemStores();
    m_supported.fill(false);
}

void PinEngine::initImportStore(Framework& fw) const {
    fw.itemStores().initImportItemStore();
}

bool PinEngine::isFunctionSupported(int function) const {
    return function >= 0 && function < kFunctionCount && m_supported[static_cast<size_t>(function)];
}

// ---- Value lists --------------------------------------------------------------------------------

int PinEngine::countPinChoices(Framework& fw, int store, int list) const {
    if (!validStore(store) || list < 0 || list >= kFunctionCount) {
        return 0;
    }
    const std::string text =
        choicePart(fw.itemStores().store(store).defLists[static_cast<size_t>(list)]);
    if (text.empty()) {
        return 0;
    }
    if (text.find('/') != std::string::npos) {
        return static_cast<int>(std::count(text.begin(), text.end(), '/')) + 1;
    }
    if (text.find('-') != std::string::npos) {
        auto range = rangeOf(text);
        if (!range || range->second < range->first) {
            return 0;
        }
        return static_cast<int>(std::min<int64_t>(range->second - range->first + 1, 0x7FFFFFFF));
    }
    return 0;
}

std::vector<std::string> PinEngine::pinChoices(Framework& fw, int store, int list) const {
    std::vector<std::string> choices;
    if (!validStore(store) || list < 0 || list >= kFunctionCount) {
        return choices;
    }
    const std::string text =
        choicePart(fw.itemStores().store(store).defLists[static_cast<size_t>(list)]);
    if (text.empty()) {
        return choices;
    }
    if (text.find('/') == std::string::npos && text.find('-') != std::string::npos) {
        // A range offers its integers (as many as a combo box can sensibly hold).
        auto range = rangeOf(text);
        const int count = std::min(countPinChoices(fw, store, list), engine::kStoreCapacity);
        for (int i = 0; range && i < count; ++i) {
            choices.push_back(std::to_string(range->first + i));
        }
        return choices;
    }
    // A slash list offers its items; a text of neither form is a list of one item.
    size_t pos = 0;
    for (;;) {
        const size_t slash = text.find('/', pos);
        choices.push_back(text.substr(pos, slash == std::string::npos ? slash : slash - pos));
        if (slash == std::string::npos) {
            break;
        }
        pos = slash + 1;
    }
    return choices;
}

std::string PinEngine::pinDefaultValue(Framework& fw, int store, int list) const {
    if (!validStore(store) || list < 0 || list >= kFunctionCount) {
        return {};
    }
    const std::string& text = fw.itemStores().store(store).defLists[static_cast<size_t>(list)];
    const size_t comma = text.find(',');
    if (comma != std::string::npos && comma + 1 < text.size()) {
        return text.substr(comma + 1);
    }
    std::vector<std::string> choices = pinChoices(fw, store, list);
    return choices.empty() ? std::string() : choices.front();
}

// ---- Finding and storing records ----------------------------------------------------------------

int PinEngine::findPinItem(Framework& fw, int store, const std::string& number) const {
    if (!validStore(store) || number.empty()) {
        return -1;
    }
    // Looked up by id (in a merge's index while one runs): "#5" names the item "#5"; "5" names
    // "#5" or "5", whichever the store holds first.
    if (number[0] == '#') {
        return fw.itemStores().findItemById(store, number);
    }
    const int hashed = fw.itemStores().findItemById(store, "#" + number);
    const int plain = fw.itemStores().findItemById(store, number);
    if (hashed < 0 || plain < 0) {
        return std::max(hashed, plain);
    }
    const engine::StoreMerge* merge = fw.itemStores().merging(store);
    auto position = [merge](int index) { return merge ? merge->finalPosition(index) : index; };
    return position(hashed) < position(plain) ? hashed : plain;
}

bool PinEngine::pinItemExists(Framework& fw, const PIN_ITEM& record, int store) const {
    return findPinItem(fw, store, numberOf(record)) >= 0;
}

bool PinEngine::isPinItemUnchanged(Framework& fw, int store, const PIN_ITEM* record) const {
    if (!record) {
        return true;
    }
    const std::string number = numberOf(*record);
    const PIN_ITEM* stored = item(fw, store, findPinItem(fw, store, number));
    if (!stored) {
        return false;
    }
    // A number written without its "#" differs from the stored one in that field only.
    const size_t from = !number.empty() && number[0] == '#' ? offsetof(PIN_ITEM, header.id)
                                                            : offsetof(PIN_ITEM, orderIdMark);
    return std::memcmp(reinterpret_cast<const std::byte*>(stored) + from,
                       reinterpret_cast<const std::byte*>(record) + from,
                       sizeof(PIN_ITEM) - from) == 0;
}

bool PinEngine::addPinItem(Framework& fw, const PIN_ITEM& record, int store) const {
    if (!validStore(store)) {
        return false;
    }
    const std::string number = numberOf(record);
    if (record.header.changed) {
        // An edited record replaces the one of the same number, whose ORDER_ID mark stays.
        const int same = fw.itemStores().findItemById(store, number);
        if (same >= 0) {
            const int32_t mark = item(fw, store, same)->orderIdMark;
            const bool stored = fw.itemStores().addItem(record.header, store);
            item(fw, store, same)->orderIdMark = mark;
            return stored;
        }
        return fw.itemStores().addItem(record.header, store); // a new record, inserted as added
    }
    if (findPinItem(fw, store, number) >= 0) {
        return true; // a number listed twice: the first row is kept
    }
    return fw.itemStores().addItem(record.header, store);
}

std::string PinEngine::getPinFieldText(Framework& fw, int store, int index, int field,
                                       int* image) const {
    const PIN_ITEM* it = item(fw, store, index);
    if (!it || field < 0 || field >= kFunctionCount) {
        return {};
    }
    if (field == kFunctionNumber) {
        if (image) {
            *image = 7;
        }
        return std::string(numberView(*it));
    }
    return std::string(valueView(*it, field));
}

int PinEngine::getPinOrderIdMark(Framework& fw, int store, const std::string& number) const {
    const PIN_ITEM* it = item(fw, store, findPinItem(fw, store, number));
    return it ? it->orderIdMark : 0;
}

int PinEngine::countFreePinNumbers(Framework& fw, int store) const {
    if (!validStore(store)) {
        return 0;
    }
    return freePinNumbers(fw, store, fw.itemStores().countLiveItems(store, engine::kItemKindEntry));
}

int PinEngine::freePinNumbers(Framework& fw, int store, int liveEntries) const {
    const engine::ItemStore& s = fw.itemStores().store(store);
    if (s.itemMinId.empty() || s.itemMaxId.empty()) {
        return 0;
    }
    return std::max(0, s.itemCapacity - liveEntries);
}

void PinEngine::normalizeChangeMarks(Framework& fw) const {
    // An edited entry the device does not know is a new one; the framework's reconcile then drops
    // the marks that no longer differ from the device copy and the deleted new entries.
    for (int i = 0; i < fw.itemStores().store(engine::kStoreWorking).count; ++i) {
        PIN_ITEM* it = item(fw, engine::kStoreWorking, i);
        if (it->header.changed &&
            fw.itemStores().findItemById(engine::kStoreDevice, numberOf(*it)) < 0) {
            it->header.added = 1;
            it->header.changed = 0;
        }
    }
    fw.itemStores().reconcileItemStates();
}

bool isReservedPinNumber(std::string_view number) {
    if (!isDigits(number)) {
        return isWholeItem(kReservedNumbers, number);
    }
    // A number of digits only is reserved when it is one of the list's two items, compared with
    // each in place.
    static_assert(std::string_view(kReservedNumbers) == "0/1879048192/", "the reserved numbers");
    return number == "0" || number == "1879048192";
}

bool PinRules::allows(int k, const char* field) {
    std::vector<Known>& values = known[static_cast<size_t>(k)];
    // A value kept already is matched in the field's bytes, its terminator included, without
    // measuring the field first (a kept value is shorter than the field).
    for (const Known& v : values) {
        if (field[0] == v.value[0] &&
            std::memcmp(field, v.value.c_str(), v.value.size() + 1) == 0) {
            return v.whole;
        }
    }
    const std::string_view value = fieldView(field, kValueSize);
    const bool whole = isWholeItem(*lists[static_cast<size_t>(k)], value);
    if (values.size() < 8) {
        values.push_back({std::string(value), whole});
    }
    return whole;
}

const PinRules::Cell& PinRules::checkCell(int k, const std::string& raw,
                                          const engine::CsvFiles& csv) {
    std::vector<Cell>& seen = cells[static_cast<size_t>(k)];
    // The numbers differ from row to row: they are not kept. The kept cells never move (their
    // room is taken once): a row's checks point at them.
    constexpr size_t kKeptCells = 8;
    if (seen.capacity() < kKeptCells) {
        seen.reserve(kKeptCells);
    }
    Cell& cell = k != kFunctionNumber && seen.size() < kKeptCells ? seen.emplace_back() : other;
    cell.raw = raw;
    cell.carried = engine::CsvFiles::recordCarries(raw);
    cell.text = cell.carried ? csv.listFieldText(raw) : std::nullopt;
    cell.kept = &cell != &other;
    cell.whole.reset();
    return cell;
}

bool PinRules::allowsCell(int k, const Cell& cell) {
    if (!cell.whole) {
        cell.whole = isWholeItem(*lists[static_cast<size_t>(k)], *cell.text);
    }
    return *cell.whole;
}

PinRules PinEngine::pinRules(Framework& fw) const {
    PinRules rules;
    const engine::ItemStore& device = fw.itemStores().store(engine::kStoreDevice);
    rules.low = engine::Pages::parseSignedNumber(device.itemMinId);
    rules.high = engine::Pages::parseSignedNumber(device.itemMaxId);
    const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
    rules.longest = working.limits[0];
    for (int k = 1; k < kFunctionCount; ++k) {
        const std::string& list = working.defLists[static_cast<size_t>(k)];
        if (!list.empty() && isFunctionSupported(k)) {
            rules.lists[static_cast<size_t>(k)] = &list;
        }
    }
    return rules;
}

bool PinEngine::validatePinItem(Framework& fw, const PIN_ITEM& record, int* invalidFunction) const {
    PinRules rules = pinRules(fw);
    return validatePinItem(rules, record, invalidFunction);
}

bool PinEngine::validatePinItem(
    PinRules& rules, const PIN_ITEM& record, int* invalidFunction,
    const std::array<const PinRules::Cell*, kFunctionCount>* cells) const {
    const auto refuse = [&](int function) {
        if (invalidFunction) {
            *invalidFunction = function;
        }
        return false;
    };
    const std::optional<int64_t>& low = rules.low;
    const std::optional<int64_t>& high = rules.high;
    std::string_view number = fieldView(record.header.id, sizeof record.header.id);
    if (!low || !high || number.empty()) {
        return refuse(kFunctionNumber);
    }
    if (number[0] == '#') {
        number.remove_prefix(1);
    }
    if (!isReservedPinNumber(number)) {
        // Digits only: a sign is no part of an account number.
        const std::optional<int64_t> value = digitsValue(number);
        if (!value || *value < *low || *value > *high) {
            return refuse(kFunctionNumber);
        }
    }
    for (int k = 1; k < kFunctionCount; ++k) {
        const PinRules::Cell* cell = cells ? (*cells)[static_cast<size_t>(k)] : nullptr;
        if (rules.lists[static_cast<size_t>(k)] &&
            !(cell ? rules.allowsCell(k, *cell) : rules.allows(k, functionValue(record, k)))) {
            return refuse(k);
        }
    }
    return true;
}

void PinEngine::clearItemStores(Framework& fw) {
    initPinStores(fw);
}

} // namespace pin
