// MainProc_TestEngine: a small engine on the framework for the framework's own tests and for the
// host shell's tests. It is a scan-profile engine in miniature: the framework's scan-profile
// pages and menus, profiles read from and written to the device through Devora's profile calls
// in the device's 25-column CSV form, and CSV files in the same columns.
#include <algorithm>
#include <cstring>

#include "engine/framework.h"
#include "engine/page-sets.h"
#include "platform/ui/services.h"

namespace {

using engine::Framework;
using engine::PROFILE_ITEM;

// The device's columns and the profile fields they fill, in the device's order.
struct Column {
    // The exact text looked for in a CSV header row. A few names hold a space, such as
    // "ColorCompression Rate", and without it the column would not be found.
    const char* name;
    // Counted in bytes from the start of PROFILE_ITEM, because fieldOf and setField reach the
    // member through a char pointer.
    size_t offset;
    // The whole array with its terminator, so the longest value kept is one character shorter.
    size_t size;
};
// Offset and size come from one member name, so the two cannot disagree within a row.
#define COLUMN(name, member)                                                                       \
    Column {                                                                                       \
        name, offsetof(PROFILE_ITEM, member), sizeof(PROFILE_ITEM::member)                         \
    }
// The position in this table is the column number used everywhere below, and kRecordFields is read
// with the same index. Entry 0 must stay EntryNumber, since profilesFromRows treats column 0 as
// the required key. Its offset is the header's place in the item plus the id's place in the
// header.
const Column kColumns[] = {
    Column{"EntryNumber", offsetof(PROFILE_ITEM, header) + offsetof(engine::ItemHeader, id), 16},
    COLUMN("Name", name),
    COLUMN("Protocol", protocol),
    COLUMN("TargetURL", targetURL),
    COLUMN("PortNumber", portNumber),
    COLUMN("FTPPassiveMode", ftpPassiveMode),
    COLUMN("UserID", userName),
    COLUMN("Password", password),
    COLUMN("FTPCodeType", hostKanjiCode),
    COLUMN("CIFSCodeType", cifsCharacterSet),
    COLUMN("EncipherMode", encodeCommunication),
    COLUMN("FileName", fileName),
    COLUMN("Subfolder", subFolder),
    COLUMN("ColorFileFormat", colorFileFormat),
    COLUMN("ColorCompression Rate", colorCompressionRate),
    COLUMN("ColorResolution", colorResolution),
    COLUMN("GrayFileFormat", grayFileFormat),
    COLUMN("GrayCompression Rate", grayCompressionRate),
    COLUMN("GrayResolution", grayResolution),
    COLUMN("BwFileFormat", bwFileFormat),
    COLUMN("BwCompression Rate", bwCompressionRate),
    COLUMN("BwResolution", bwResolution),
    COLUMN("Density", density),
    COLUMN("DocumentSize", documentSize),
    COLUMN("Grayscale", grayscale),
};
#undef COLUMN
constexpr size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
static_assert(kColumnCount == 25, "the 25-column profile form");

// The fields of SERVER_PROFILE_RECORD_VER2 in the order of kColumns.
struct RecordField {
    // Counted from the start of SERVER_PROFILE_RECORD_VER2, so it is unrelated to the offset of
    // the same column in kColumns.
    size_t offset;
    size_t size;
};
#define RECORD(member)                                                                             \
    RecordField {                                                                                  \
        offsetof(SERVER_PROFILE_RECORD_VER2, member), sizeof(SERVER_PROFILE_RECORD_VER2::member)   \
    }
// writeItems copies column c of an item into entry c here. The assertion below compares only the
// number of entries: two swapped rows would still compile and send values in each other's fields.
const RecordField kRecordFields[] = {
    RECORD(EntryNumber),
    RECORD(Name),
    RECORD(Protocol),
    RECORD(TargetURL),
    RECORD(PortNumber),
    RECORD(FTPPassiveMode),
    RECORD(UserID),
    RECORD(Password),
    RECORD(FTPCodeType),
    RECORD(CIFSCodeType),
    RECORD(EncipherMode),
    RECORD(FileName),
    RECORD(Subfolder),
    RECORD(ColorFileFormat),
    RECORD(ColorCompressionRate),
    RECORD(ColorResolution),
    RECORD(GrayFileFormat),
    RECORD(GrayCompressionRate),
    RECORD(GrayResolution),
    RECORD(BwFileFormat),
    RECORD(BwCompressionRate),
    RECORD(BwResolution),
    RECORD(Density),
    RECORD(DocumentSize),
    RECORD(Grayscale),
};
#undef RECORD
static_assert(sizeof kRecordFields / sizeof kRecordFields[0] == kColumnCount,
              "one field per column");

// The length is bounded by the field's size, so a field filled to its last byte without a
// terminator is still read only within its own array.
std::string fieldOf(const PROFILE_ITEM& item, size_t column) {
    const char* text = reinterpret_cast<const char*>(&item) + kColumns[column].offset;
    return std::string(text, ::strnlen(text, kColumns[column].size));
}

// Clears the field first, so no tail of a longer earlier value remains, then copies at most size -
// 1 bytes and so leaves a terminator. A longer value is cut without notice: the 16-byte
// EntryNumber keeps 15 characters.
void setField(PROFILE_ITEM& item, size_t column, const std::string& value) {
    char* text = reinterpret_cast<char*>(&item) + kColumns[column].offset;
    std::memset(text, 0, kColumns[column].size);
    std::memcpy(text, value.data(), std::min(value.size(), kColumns[column].size - 1));
}

// Records from CSV rows whose first row names the columns; nothing, with the line (from 1) that
// cannot be taken, when a row does not fit.
std::optional<std::vector<PROFILE_ITEM>>
profilesFromRows(const std::vector<engine::CsvFiles::CsvRow>& rows, int* badLine, bool* unsafe) {
    *badLine = 0;
    *unsafe = false;
    if (rows.empty()) {
        *badLine = 1;
        return std::nullopt;
    }
    // Maps each table column to its position in the file, with -1 for a column the file lacks. The
    // header "Name,EntryNumber" gives where[0] = 1, where[1] = 0 and -1 for the rest. File columns
    // may therefore come in any order, unknown names are ignored, and of a repeated name the last
    // one counts.
    std::vector<int> where(kColumnCount, -1);
    for (size_t f = 0; f < rows[0].size(); ++f) {
        for (size_t c = 0; c < kColumnCount; ++c) {
            if (rows[0][f] == kColumns[c].name) {
                where[c] = static_cast<int>(f);
            }
        }
    }
    // EntryNumber is the only column a file must have. The others may be missing and then stay
    // empty in every item.
    if (where[0] < 0) {
        *badLine = 1;
        return std::nullopt;
    }
    std::vector<PROFILE_ITEM> items;
    for (size_t r = 1; r < rows.size(); ++r) {
        const engine::CsvFiles::CsvRow& row = rows[r];
        if (row.size() != rows[0].size() || row[static_cast<size_t>(where[0])].empty()) {
            *badLine = static_cast<int>(r) + 1;
            return std::nullopt;
        }
        // Zeroed, so that a column the file does not have reads back as an empty string.
        PROFILE_ITEM item{};
        item.header.kind = engine::kItemKindEntry;
        for (size_t c = 0; c < kColumnCount; ++c) {
            if (where[c] < 0) {
                continue;
            }
            const std::string& value = row[static_cast<size_t>(where[c])];
            // Checked before the value is stored. The flag lets importCsv choose a different
            // message from the one for a malformed row, and the items read so far are dropped with
            // the rest.
            if (!engine::Commands::isCsvFieldSafe(value)) {
                *badLine = static_cast<int>(r) + 1;
                *unsafe = true;
                return std::nullopt;
            }
            setField(item, c, value);
        }
        items.push_back(item);
    }
    return items;
}

// The choices of a choice list: "a/b/c" or a range "low-high", a default after a comma.
std::vector<std::string> choices(const std::string& list, std::string* def) {
    // Only the first comma separates the default: "1-4,2" gives the list "1-4" and the default
    // "2". Without a comma the whole string is the list and the default is empty.
    std::string text = list.substr(0, list.find(','));
    *def = list.find(',') == std::string::npos ? std::string() : list.substr(list.find(',') + 1);
    std::vector<std::string> out;
    if (text.empty()) {
        return out;
    }
    // A slash anywhere makes it a plain list, so a dash inside "a-b/c" belongs to a choice and is
    // not read as a range.
    if (text.find('/') == std::string::npos) {
        // The search starts at the second character so that a leading minus is taken as a sign:
        // "-5-5" is split at index 2 into -5 and 5 and gives 11 choices.
        size_t dash = text.find('-', 1);
        auto low = dash == std::string::npos
                       ? std::nullopt
                       : engine::Pages::parseSignedNumber(text.substr(0, dash));
        auto high = dash == std::string::npos
                        ? std::nullopt
                        : engine::Pages::parseSignedNumber(text.substr(dash + 1));
        // A range yields at most 256 values: "0-255" is expanded, "0-256" is not. A range that is
        // too wide or reversed, or whose ends are not numbers, falls through to the split below
        // and becomes one choice with its text unchanged.
        if (low && high && *high >= *low && *high - *low < 256) {
            for (int64_t v = *low; v <= *high; ++v) {
                out.push_back(std::to_string(v));
            }
            return out;
        }
    }
    size_t pos = 0;
    for (;;) {
        size_t slash = text.find('/', pos);
        // For the last part slash is npos, which as a count means the rest of the text. Empty
        // parts are kept, so "a//b" gives three choices, the middle one empty.
        out.push_back(text.substr(pos, slash == std::string::npos ? slash : slash - pos));
        if (slash == std::string::npos) {
            break;
        }
        pos = slash + 1;
    }
    return out;
}

// The hooks keep no data of their own: items, pages and settings live in the Framework passed to
// each call. Device answers and CSV files both go through profilesFromRows and so obey the same
// row rules, and exportCsv and writeItems both read the working store through fieldOf.
class TestEngine final : public engine::EngineHooks {
public:
    // Items are handed to the stores by their header alone and are cast back to PROFILE_ITEM when
    // read, so the record size given here has to be that of the full profile.
    engine::EngineBuild build() const override {
        engine::EngineBuild b;
        b.itemRecordSize = sizeof(PROFILE_ITEM);
        return b;
    }

    bool buildPages(Framework& fw) override {
        if (!engine::buildProfilePages(fw)) {
            return false;
        }
        // Added after the profile pages. buildPageControls must keep the same order, because
        // nextControl is not told which page a control is for.
        addControlPages(fw);
        return true;
    }
    bool buildPageControls(Framework& fw) override {
        if (!engine::buildProfilePageControls(fw)) {
            return false;
        }
        buildControlPageControls(fw);
        return true;
    }
    bool buildMenus(Framework& fw, engine::MenuBuilder& menus) override {
        if (!engine::buildProfileMenus(fw, menus)) {
            return false;
        }
        // A menu of the test engine's own: the page with a control of every kind.
        const int test = menus.addMenu(-1, "&Test");
        engine::MenuBuilder::Item item;
        // Both command ids of this menu are raised by the number of discovered printers. With 2
        // printers they are 30016 and 30017.
        item.commandId = kControlPageCommand + fw.countDiscoveredPrinters();
        item.text = "&Control Page...";
        engine::MenuCommand& open = menus.addItem(test, item);
        open.action = engine::kMenuOpenPage;
        open.pageId = kControlPage;
        // A command that needs a local queue serving the device (it does nothing itself).
        item.commandId = kLocalQueueCommand + fw.countDiscoveredPrinters();
        item.text = "&Local Queue";
        // The item object is reused from the entry above, with a new id and text. No action is set
        // on the command that addItem returns, only the rule for enabling it.
        menus.addItem(test, item).enableRules = engine::kEnableLocalPrinter;
        return true;
    }

    void clearItemStores(Framework& fw) override {
        // The limits are loaded after the stores have been initialised, for each store separately.
        // The same order is kept wherever the import store is started afresh.
        fw.itemStores().initItemStores();
        loadLimits(fw, engine::kStoreWorking);
        loadLimits(fw, engine::kStoreImport);
    }

    void loadItemLimits(Framework& fw, int store) override { loadLimits(fw, store); }

    // The test engine reads every profile layout by its column names, so another device's list
    // is taken as it comes, without the model conversion.
    int parseOtherDeviceReply(Framework& fw, const char* data, int length) override {
        // The import store is initialised before the reply is parsed, so a reply that is refused
        // does not leave the previous import in place. The result is 0 when every row was taken
        // and 3031 otherwise.
        fw.itemStores().initImportItemStore();
        loadLimits(fw, engine::kStoreImport);
        return parseDeviceItems(fw, data, length, engine::kStoreImport) ? 0 : 3031;
    }

    std::string itemFieldText(Framework& fw, int store, int index, int field, int* image) override {
        // The cast relies on the header being the first member of PROFILE_ITEM. For an index
        // without an item the text is empty and image is left as the caller set it.
        const auto* item =
            reinterpret_cast<const PROFILE_ITEM*>(fw.itemStores().store(store).item(index));
        return item ? engine::profileFieldText(*item, field, image) : std::string();
    }

    std::optional<ItemField> entryPageField(Framework&, int pageId, int controlId) override {
        return engine::profileEntryPageField(pageId, controlId);
    }

    // All rows are converted before the first one is added, so a malformed row anywhere leaves the
    // store as it was. If addItem itself refuses an item, those added before it stay. The line
    // number and the flag from profilesFromRows are not passed on; the caller learns only success
    // or failure.
    bool parseDeviceItems(Framework& fw, const char* data, int length, int store) override {
        // The answer ends with the form feed that closes a PJL answer.
        std::string text(data, static_cast<size_t>(length));
        // Takes out form feeds wherever they stand. One left after the last line could count as a
        // further row of a single cell, and the cell count check would then refuse the whole
        // answer.
        text.erase(std::remove(text.begin(), text.end(), '\f'), text.end());
        auto rows = engine::CsvFiles::parseCsvText(text, nullptr);
        int badLine = 0;
        bool unsafe = false;
        auto items = rows ? profilesFromRows(*rows, &badLine, &unsafe) : std::nullopt;
        if (!items) {
            return false;
        }
        for (const PROFILE_ITEM& item : *items) {
            if (!fw.itemStores().addItem(item.header, store)) {
                return false;
            }
        }
        return true;
    }

    // Sends the complete list in one call, leaving out items marked as deleted. If nothing
    // remains, the call is still made with a count of 0.
    bool writeItems(Framework& fw, const std::string& address) override {
        std::vector<SERVER_PROFILE_RECORD_VER2> records;
        const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
        for (int i = 0; i < working.count; ++i) {
            const auto* item = reinterpret_cast<const PROFILE_ITEM*>(working.item(i));
            if (item->header.deleted) {
                continue;
            }
            SERVER_PROFILE_RECORD_VER2 record{};
            for (size_t c = 0; c < kColumnCount; ++c) {
                const std::string value = fieldOf(*item, c);
                char* field = reinterpret_cast<char*>(&record) + kRecordFields[c].offset;
                // The record's field sizes need not equal the item's, so the copy is limited by
                // the record's. The record was zeroed and the last byte is never written, so each
                // field stays terminated.
                std::memcpy(field, value.data(), std::min(value.size(), kRecordFields[c].size - 1));
            }
            records.push_back(record);
        }
        return fw.deviceOps().writeProfileItems(address, records.data(),
                                                static_cast<int>(records.size()));
    }

    // A capacity of 100 gives 100 * (record size + 25) + 512 bytes, the 25 being one separator for
    // each column. The 25 column names with 24 commas take 315 bytes, which fits in the 512. A
    // capacity of zero or less is counted as one, so there is room for at least one profile.
    int deviceReplySize(Framework& fw) override {
        // Every profile the model holds, each at most a full record's text, and the header.
        return std::max(fw.itemStores().store(engine::kStoreWorking).itemCapacity, 1) *
                   static_cast<int>(sizeof(SERVER_PROFILE_RECORD_VER2) + kColumnCount) +
               512;
    }

    void exportCsv(Framework& fw, const std::string& path) override {
        std::vector<engine::CsvFiles::CsvRow> rows(1);
        for (const Column& column : kColumns) {
            rows[0].push_back(column.name);
        }
        const engine::ItemStore& working = fw.itemStores().store(engine::kStoreWorking);
        // Runs from the last item to the first, because adding rows in file order leaves them
        // reversed in the store. A store holding C, B, A is written as A, B, C, and importing that
        // file gives C, B, A again. Changing the direction here or in importCsv alone would turn
        // the list around on each round trip.
        for (int i = working.count - 1; i >= 0; --i) {
            const auto* item = reinterpret_cast<const PROFILE_ITEM*>(working.item(i));
            if (item->header.deleted) {
                continue;
            }
            engine::CsvFiles::CsvRow row;
            for (size_t c = 0; c < kColumnCount; ++c) {
                row.push_back(fieldOf(*item, c));
            }
            rows.push_back(std::move(row));
        }
        // The method returns nothing, so this warning is the only sign of a failed write.
        if (!fw.csv().writeCsvFile(path, rows)) {
            fw.showWarning(3002, 3052);
        }
    }

    bool importCsv(Framework& fw, const std::string& path) override {
        int badLine = 0;
        bool unsafe = false;
        auto rows = fw.csv().readCsvFile(path, &badLine);
        auto items = rows ? profilesFromRows(*rows, &badLine, &unsafe) : std::nullopt;
        const int capacity = fw.itemStores().store(engine::kStoreImport).itemCapacity;
        if (items && static_cast<int>(items->size()) > std::max(capacity, 0)) {
            badLine = capacity + 2; // the first row past what the model holds
            items.reset();
        }
        if (!items) {
            // Nothing is half imported: the import store is only filled from a whole file.
            const std::string line = std::to_string(std::max(badLine, 1));
            fw.messageBoxText(
                3002,
                unsafe ? engine::Settings::formatText(fw.languageModules().string(3055),
                                                      {line, "A field"})
                       : engine::Settings::formatText(fw.languageModules().string(3054), line),
                platform::ui::kMbOk | platform::ui::kMbIconWarning);
            return false;
        }
        fw.itemStores().initImportItemStore();
        loadLimits(fw, engine::kStoreImport);
        // In file order, as a device read inserts its rows: the store matches the one exported.
        for (const PROFILE_ITEM& item : *items) {
            fw.itemStores().addItem(item.header, engine::kStoreImport);
        }
        return true;
    }

    // Fills in what the page tables leave open: a length limit for edits on any page, and the
    // choices of the combo boxes on page 141. An id that is not on the page is ignored.
    void preparePageControl(Framework& fw, int pageId, int controlId) override {
        engine::Control* c = fw.pageTables().findPageControl(pageId, controlId);
        if (!c) {
            return;
        }
        // A limit of 0 counts as not set. On the control page, edit 1051 therefore gets 255 while
        // edit 1052 keeps its own 3.
        if (c->kind == ENGINE_CTRL_EDIT && c->limit == 0) {
            c->limit = 255; // the scan-profile engine takes its limits from the model
        }
        if (pageId != 141 || c->kind != ENGINE_CTRL_COMBO) {
            return;
        }
        // Pairs a combo box with an index into defLists, the same index under which loadLimits
        // stores the list. The order is not regular throughout: 1093 takes list 8, and 1096 and
        // 1097 take 17 and 16. Combo 1094 is left out because its choices are the free entry
        // numbers.
        static const std::pair<int, int> kLists[] = {
            {1080, 0},  {1081, 2}, {1082, 3},  {1083, 4},  {1084, 5},  {1085, 6},
            {1086, 7},  {1087, 9}, {1088, 10}, {1089, 11}, {1090, 12}, {1091, 13},
            {1092, 14}, {1093, 8}, {1095, 15}, {1096, 17}, {1097, 16}, {1098, 18},
        };
        std::vector<std::string> values;
        std::string def;
        if (controlId == 1094) {
            std::string free;
            fw.itemStores().freeEntryNumbers(engine::kStoreWorking, &free,
                                             fw.itemStores().store(engine::kStoreWorking).selected);
            // Splits at semicolons: "3;7" gives "3" and "7". After the last part pos is set to the
            // size, which ends the loop, so neither an empty string nor a trailing semicolon adds
            // an empty choice.
            for (size_t pos = 0; pos < free.size();) {
                size_t semicolon = free.find(';', pos);
                values.push_back(free.substr(pos, semicolon - pos));
                pos = semicolon == std::string::npos ? free.size() : semicolon + 1;
            }
        }
        for (auto [id, list] : kLists) {
            if (id == controlId) {
                values = choices(fw.itemStores()
                                     .store(engine::kStoreWorking)
                                     .defLists[static_cast<size_t>(list)],
                                 &def);
            }
        }
        // Emptied first, so that preparing the same control again replaces the choices and does
        // not append to them.
        c->comboItems.clear();
        for (const std::string& value : values) {
            engine::ComboEntry entry;
            entry.text.fixedText = value;
            c->comboItems.push_back(entry);
        }
        // A text that is already set is kept. Otherwise the list's default is used, or the first
        // choice if there is none: "a/b/c,b" preselects "b" and "a/b/c" preselects "a". For 1094
        // no default exists, so the first free number is taken.
        if (!c->text.fixedText || c->text.fixedText->empty()) {
            c->text.fixedText = def.empty() && !values.empty() ? values[0] : def;
        }
    }

    // The page with a control of every kind (150) and its two tab pages (151, 152); its texts are
    // fixed texts, its templates live in the tests' dialog module.
    static constexpr int kControlPage = 150;
    static constexpr int kControlPageCommand = 30014;
    static constexpr int kLocalQueueCommand = 30015;

private:
    static void addControlPages(Framework& fw) {
        // The last argument is the number of controls the page owns: 16 here and 2 for each tab
        // page, matching the nextControl calls in buildControlPageControls. Adding a control there
        // means raising the count here.
        engine::Page& page =
            fw.pageTables().addPage(kControlPage, ENGINE_PAGE_DIALOG, -1, 1051, 16);
        page.title.fixedText = "Control Page";
        for (int child : {151, 152}) {
            engine::Page& tab = fw.pageTables().addPage(child, ENGINE_PAGE_CHILD, -1, -1, 2);
            tab.parentPageId = kControlPage;
            tab.title.fixedText = child == 151 ? "First" : "Second";
        }
    }

    // Takes the controls in the order in which the pages were added: first the 16 of page 150,
    // then 2 each for 151 and 152. A call that is moved or left out would shift the later controls
    // to the wrong page.
    static void buildControlPageControls(Framework& fw) {
        // Returns the control it was given, so it can wrap a nextControl call and the result can
        // still be bound to a reference.
        auto fixed = [](engine::Control& c, const char* text) -> engine::Control& {
            c.text.fixedText = text;
            return c;
        };
        auto button = [&](int id, const char* text,
                          std::initializer_list<engine::ButtonAction> actions) {
            engine::Control& c = fixed(fw.pageTables().nextControl(id, ENGINE_CTRL_BUTTON), text);
            c.actions = actions;
            return &c;
        };
        // Fills the parameters from the first slot on, and the remaining ones keep the defaults of
        // ButtonAction. No more values may be passed than params has slots.
        auto act = [](int code, std::initializer_list<int> params = {}) {
            engine::ButtonAction a;
            a.code = code;
            size_t i = 0;
            for (int p : params) {
                a.params[i++] = p;
            }
            return a;
        };
        // 1020: the text at byte 312 of the file that edit 1051 names.
        engine::Control& fileText = fw.pageTables().nextControl(1020, ENGINE_CTRL_STATIC);
        fileText.text.valueSource = engine::kSourceFileText312;
        fileText.text.sourceArg = 1051;
        fileText.dependencies = {{2, 1051}};
        engine::Control& path = fw.pageTables().nextControl(1051, ENGINE_CTRL_EDIT);
        path.skipCharCheck = 1;
        engine::Control& number = fw.pageTables().nextControl(1052, ENGINE_CTRL_EDIT);
        // This bound is written as the top bit plus the magnitude 5. Read as an ordinary 32-bit
        // int it would be -2147483643, so it must not be compared with a value directly.
        number.minValue = static_cast<int>(0x80000005u); // -5
        number.maxValue = 99;
        number.limit = 3;
        number.nextFocusId = 1053;
        fw.pageTables().nextControl(1053, ENGINE_CTRL_IPADDRESS);
        // Two check boxes that clear each other, with dependencies on each other.
        engine::Control& first =
            fixed(fw.pageTables().nextControl(1060, ENGINE_CTRL_CHECK), "First");
        first.exclusiveIds[0] = 1061;
        first.dependencies = {{2, 1061}};
        engine::Control& second =
            fixed(fw.pageTables().nextControl(1061, ENGINE_CTRL_CHECK), "Second");
        second.exclusiveIds[0] = 1060;
        second.dependencies = {{2, 1060}};
        // Two radio buttons whose state rules refer to each other.
        for (int id : {1070, 1071}) {
            engine::Control& radio = fixed(fw.pageTables().nextControl(id, ENGINE_CTRL_RADIO),
                                           id == 1070 ? "One" : "Two");
            radio.rules = {{2, 1, kControlPage, id == 1070 ? 1071 : 1070, -1}};
            radio.ruleState = ENGINE_CTRL_STATE_DISABLED;
            radio.dependencies = {{3, ENGINE_CTRL_RADIO}};
        }
        engine::Control& combo = fw.pageTables().nextControl(1080, ENGINE_CTRL_COMBO);
        for (const char* value : {"ON", "OFF"}) {
            engine::ComboEntry entry;
            entry.text.fixedText = value;
            combo.comboItems.push_back(entry);
        }
        combo.text.fixedText = "OFF";
        engine::Control& list = fw.pageTables().nextControl(1090, ENGINE_CTRL_LISTBOX);
        list.capacity = 4;
        list.dependencies = {{2, 1001}, {2, 1002}};
        // The first parameter is the control the text is taken from, the second the list box that
        // receives it. Removing needs only the list box.
        button(1001, "Add", {act(engine::kActionAddToListBox, {1053, 1090})});
        button(1002, "Remove", {act(engine::kActionDeleteFromListBox, {1090})});
        engine::Control& view = fw.pageTables().nextControl(1100, ENGINE_CTRL_LISTVIEW);
        for (const char* title : {"Name", "Protocol"}) {
            engine::ControlColumn column;
            column.title.stringId = 0; // shown, titled by its fixed text
            column.title.fixedText = title;
            view.columns.push_back(column);
        }
        view.listSource = engine::kSourceWorkingAll;
        view.dependencies = {{2, -1}};
        engine::Control& tabs = fw.pageTables().nextControl(1110, ENGINE_CTRL_TAB);
        tabs.tabPages = {151, 152};
        button(1000, "OK",
               {act(engine::kActionApplyPage), act(engine::kActionEndDialog, {ENGINE_ID_OK})})
            ->dependencies = {{0, 0}}; // carried by every update
        button(1009, "Cancel", {act(engine::kActionEndDialog, {ENGINE_ID_CANCEL})});
        // The tab pages.
        for (int child : {151, 152}) {
            // Both tab pages use the ids 1020 and 1060, which also occur on page 150. An id is
            // unique only within its page, which is why findPageControl takes the page id as well.
            engine::Control& text = fixed(fw.pageTables().nextControl(1020, ENGINE_CTRL_STATIC),
                                          child == 151 ? "First page" : "Second page");
            text.dependencies = {{2, -1}};
            fixed(fw.pageTables().nextControl(1060, ENGINE_CTRL_CHECK), "Option");
        }
    }

    // The limits come from the definition file for the model named on the command line. If there
    // is no such file, the method returns early and sets nothing in the store. The loop index ties
    // each key to its slot in defLists, the slot that kLists in preparePageControl refers to.
    static void loadLimits(Framework& fw, int store) {
        const std::string file = fw.settings().defIniFileName(fw.splitCommandLine().model);
        if (file.empty()) {
            return;
        }
        fw.itemStores().setItemIdRange(
            fw.settings().iniString(file, "Profile_Def", "ItemMinRecID", 16), store,
            fw.settings().iniString(file, "Profile_Def", "ItemMaxRecID", 16));
        for (int i = 0; i < engine::kDefListCount; ++i) {
            fw.itemStores().setItemDefValue(
                i, store,
                fw.settings().iniString(file, "Profile_Def",
                                        engine::kProfileDefListKeys[static_cast<size_t>(i)], 512));
        }
    }
};

// Defined before the framework, which is constructed with a reference to it. Objects in one source
// file are constructed in the order of their definitions and destroyed in reverse, so the hooks
// exist for the framework's whole life.
TestEngine g_hooks;
Framework g_framework(g_hooks);

} // namespace

// Every call goes to the same framework object, so what one request builds or loads is still there
// for the next.
SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                           ENGINE_CALLBACK callback) {
    return g_framework.entry(owner, request, param, replies, callback);
}

// For tests: returns the engine to the state of a fresh load.
SUITE_API void TestEngine_Reset(void) {
    // Resetting the framework is enough, because the hooks object has no state that could carry
    // over from one test to the next.
    g_framework.reset();
}
