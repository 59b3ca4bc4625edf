// The address-book engines: one source, two builds. ADDRBOOK_FAX=1 builds the fax engine
// (MainProc_Quentor), ADDRBOOK_FAX=0 the e-mail engine (MainProc_Jessent). This header holds
// the build values, the item record, and the engine's hooks on the framework.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine-lists/device-country.h"
#include "engine-lists/page-controls.h"
#include "engine/framework.h"
#include "lang/ids.h"

#ifndef ADDRBOOK_FAX
#error "ADDRBOOK_FAX selects the build: 1 fax, 0 e-mail"
#endif

namespace addrbook {

inline constexpr bool kFax = ADDRBOOK_FAX != 0;

// A value of the build: the fax build's first, the e-mail build's second.
template <typename T> constexpr T byBuild(T fax, T email) {
    return kFax ? fax : email;
}

// One group or entry.
struct ADDRESS_ITEM {
    engine::ItemHeader header; // marks, kind (0 group, 1 entry), number ("Gnn" / "#nn")
    char name[128];            // UTF-8
    char value[512];           // entry: e-mail address or fax number; group: "#01;#05" members
};
static_assert(sizeof(ADDRESS_ITEM) == 672, "ADDRESS_ITEM layout");
static_assert(offsetof(ADDRESS_ITEM, name) == 32, "ADDRESS_ITEM layout");

// Row images of the shell's image list.
inline constexpr int kImageGroup = 4;
inline constexpr int kImageEntry = byBuild(8, 6); // the fax machine, the envelope
inline constexpr int kImageBack = 5;

// The store limits (ItemStore::limits).
inline constexpr size_t kGroupNameLimit = 0;
inline constexpr size_t kItemNameLimit = 1;
inline constexpr size_t kValueLimit = 2;

// The fax build's entry page: the static under the number that tells which characters it takes,
// and its texts.
inline constexpr int kFaxHintId = lang::kControlHintLabel;
inline constexpr int kFaxHintTextId = lang::kStringFaxNumberHint;
inline constexpr int kFaxDroppedTextId = lang::kStringFaxNumberDroppedHint;
inline constexpr int kSpaceNameId = lang::kStringSpace;

// Build values.
inline constexpr const char* kDefSection = byBuild("Fax_Def", "EMail_Def");
inline constexpr const char* kValueMaxKey = byBuild("FaxPhoneNoMax", "EMailAddressMax");
inline constexpr const char* kValueTitle = byBuild("FaxNumber", "Email Addreess");
inline constexpr const char* kCsvHeader =
    byBuild("Short Number,Name,FaxNumber,Members", "Short Number,Name,Email Addreess,Members");
inline constexpr int kTitleId = byBuild(lang::kStringFaxAddressBook, lang::kStringEmailAddressBook);

// Item fields: 0 number, 1 name, 2 an entry's value, 3 a group's member list.
inline constexpr int kFieldNumber = 0;
inline constexpr int kFieldName = 1;
inline constexpr int kFieldValue = 2;
inline constexpr int kFieldMembers = 3;

// Zero-fills bytes through the library's fill, which writes them in wide stores; the size is
// not seen where it is called: a fill of a known size as large as a record is otherwise made an
// inline string store, slow to start on every record.
[[gnu::noipa]] void zeroBytes(void* to, size_t size);
inline void zeroRecord(ADDRESS_ITEM& record) {
    zeroBytes(&record, sizeof record);
}

std::string textOf(const char* field, size_t size);
// The text of a zero-filled field, in place.
inline std::string_view viewOf(const char* field, size_t size) {
    return std::string_view(field, ::strnlen(field, size));
}
void setText(char* field, size_t size, const std::string& text);
// The same into a field that is zero-filled already.
inline void putText(char* field, size_t size, std::string_view text) {
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}
inline std::string numberOf(const ADDRESS_ITEM& item) {
    return textOf(item.header.id, sizeof item.header.id);
}
// Splits a ";"-separated list (empty pieces kept).
std::vector<std::string> splitMembers(const std::string& members);
// Calls fn with each member of a ";"-separated list (empty pieces too) until it returns false;
// false then.
template <typename Fn> bool everyMember(std::string_view members, Fn fn) {
    for (size_t pos = 0;;) {
        const size_t semicolon = members.find(';', pos);
        if (!fn(members.substr(pos, semicolon == std::string_view::npos ? semicolon
                                                                        : semicolon - pos))) {
            return false;
        }
        if (semicolon == std::string_view::npos) {
            return true;
        }
        pos = semicolon + 1;
    }
}

// True when the member list names the number (member by member).
bool hasMember(const std::string& members, const std::string& number);
// The list with the number appended (";" between members).
std::string withMember(const std::string& members, const std::string& number);

// Fields (fields.cpp).
// True when c is a digit or one of the symbols a fax number may hold besides the digits 0 to 9,
// by the device's country: "FRE" "*#+ P", "SUI" "*#-+ ", any other (or none) "*#-+ P".
bool isFaxNumberChar(const std::string& country, char c);
// The same with the country's symbols (faxNumberSymbols).
bool isFaxNumberChar(const char* symbols, char c);
// The symbols a fax number may hold besides the digits, by the device's country, as one text.
const char* faxNumberSymbols(const std::string& country);
// The fax-number symbols of the country as a hint lists them ("* # - + P"; a space is spaceName).
std::string faxNumberSymbolList(const std::string& country, const std::string& spaceName);
// Adds a row at model row 0 (the bottom of the shown list) with the number, name and value
// cells and the row image, not selected; nothing when a row with the number exists. The row
// names its item by number (store -1: it shows no item of a store). True when added.
bool addListRowForItem(engine::Control& list, const std::string& number, const std::string& name,
                       const std::string& value, int image, int itemStore = -1);
// The text of a row's cell (empty past its cells).
std::string listRowCell(const engine::ControlRow& row, size_t cell);

// An item number range: its ends' values and how many digits a number of it has.
struct NumberRange {
    int min = 0;
    int max = 0;
    size_t minDigits = 0;
    size_t maxDigits = 0;
};

// What the working store gives the checks of a record (number ranges, the model's limits, the
// fax number's symbols), taken once for all records of a list.
struct RecordRules {
    std::optional<NumberRange> entries;      // the entry numbers
    std::optional<NumberRange> groupNumbers; // a group's number: the entry range, with the group
                                             // range's digit counts where the model gives them
    std::optional<NumberRange> groups;       // the group range the group page offers
    std::array<int, engine::kStoreLimitCount> limits = {}; // ItemStore::limits
    const char* faxSymbols = "";
};

// The benchmarks derive a build with larger stores from it (bench/engine/wide-engine.cpp).
class Engine : public engine::EngineHooks {
public:
    using Framework = engine::Framework;
    using Replies = engine::Replies;

    engine::EngineBuild build() const override;

    // Start-up and tables (view.cpp, engine.cpp).
    int checkDeviceAtStartup(Framework& fw, const std::string& address) override;
    bool buildPages(Framework& fw) override;
    bool buildPageControls(Framework& fw) override;
    bool buildMenus(Framework& fw, engine::MenuBuilder& menus) override;
    void clearItemStores(Framework& fw) override;

    // Requests and messages (events.cpp, list.cpp).
    int dispatchUIEvent(Framework& fw, Replies* replies, ENGINE_UI_EVENT& event) override;
    int dispatchControlEvent(Framework& fw, Replies* replies, int pageId, int controlId,
                             const std::string& text, int length) override;
    int runMenuAction(Framework& fw, Replies* replies, engine::MenuCommand& command) override;
    bool isMenuCommandEnabled(Framework& fw, const engine::MenuCommand& command) override;
    std::string captionText(Framework& fw) override;
    std::string statusText(Framework& fw, int stringId) override;
    bool buildListDefinition(Framework& fw, ENGINE_LIST_DEFINITION* definition) override;
    void preparePageControl(Framework& fw, int pageId, int controlId) override;
    // The fax-number hint: the plain one, or one naming every character dropped since the entry
    // page opened (those of this change added, each once).
    std::string faxNumberHint(Framework& fw, const std::string& dropped);
    void openItemEditPage(Framework& fw, Replies* replies) override;

    // Device (device.cpp).
    bool readItems(Framework& fw, const char* address, DataReceiveProc callback, char* buffer,
                   int bufferSize, int* length, const COMM_TIMING& timing) override;
    bool parseDeviceItems(Framework& fw, const char* data, int length, int store) override;
    bool writeItems(Framework& fw, const std::string& address) override;
    int deviceReplySize(Framework& fw) override;
    void loadItemLimits(Framework& fw, int store) override;
    bool itemsMatch(Framework& fw, const engine::ItemHeader& written,
                    const engine::ItemHeader& reread) override;
    // The number and the name.
    std::string itemName(Framework& fw, int store, int index) override;

    // Items, files and printing (stores.cpp, csv.cpp, print.cpp).
    std::string itemFieldText(Framework& fw, int store, int index, int field, int* image) override;
    std::optional<std::string_view> itemFieldView(Framework& fw, int store, int index, int field,
                                                  int* image, std::string& text) override;
    char* groupMembers(Framework& fw, engine::ItemHeader& group) override;
    void exportCsv(Framework& fw, const std::string& path) override;
    bool isOwnListLayout(std::string_view firstLine) const override;
    bool importCsv(Framework& fw, const std::string& path) override;
    void printItemList(Framework& fw, Replies* replies) override;

    // ---- The engine's own operations

    ADDRESS_ITEM* item(Framework& fw, int store, int index);
    bool loadAddressBookLimits(Framework& fw, int store);
    int freeGroupNumbers(Framework& fw, int store, std::string* out, int exceptIndex);
    // Sorts the working store by a main-list column (0 number, groups first; 1 name; 2 value).
    // Sorts the working store by a main-list column, the other way than its last sort by it;
    // again: the same way.
    void sortListByColumn(Framework& fw, int column, bool again = false);
    void sortListAgain(Framework& fw) override;
    // Merges one taken-over record into the merge's store (asking before it replaces an item);
    // false stops the take-over. The record is the caller's scratch copy: the merge changes it.
    bool mergeItemIntoStore(Framework& fw, engine::StoreMerge& merge, ADDRESS_ITEM& record,
                            bool withMembers);
    bool saveItemPage(Framework& fw, Replies* replies, int pageId);
    // An entry renumbered from one number to another: every group of the working store that
    // holds it names the new number in its place.
    void renameMemberInGroups(Framework& fw, const std::string& from, const std::string& to);
    // Copies the selected rows of a page list into the working store (or a target list); false
    // when the list has no room for them all (nothing copied, the page stays open).
    bool copySelectedListRows(Framework& fw, Replies* replies, int pageId,
                              const engine::ButtonAction& action);
    // A selected row of a page list (not the row back to the list's top): its cells' texts, its
    // row image and the store of the item it shows.
    struct ChosenRow {
        std::string number;
        std::string name;
        std::string value;
        int image = 0;
        int itemStore = -1;
    };
    // Whether the list has room for every group and entry the chosen rows would add; when not,
    // the user is told how many fit and how many do not.
    bool selectedRowsFit(Framework& fw, const std::vector<ChosenRow>& rows);
    int onDialogListDoubleClick(Framework& fw, Replies* replies, int pageId, int controlId,
                                int shownRow);
    // Opens page 129 or 130 with its controls filled for a new or the edited item.
    void openItemPage(Framework& fw, Replies* replies, int pageId, bool editing);

    // Validation (validate.cpp): the rules of every record from a text, a file or the device;
    // false, with why (its line left to the caller) when given, for a record they refuse.
    bool validateAddressItem(Framework& fw, const ADDRESS_ITEM& record,
                             engine::CsvFiles::ListFault* why = nullptr);
    // The working store's rules as they stand now.
    RecordRules recordRules(Framework& fw);
    // validateAddressItem, then for a file's record (pageRules) pageRulesHold, against rules
    // taken before.
    bool recordHolds(Framework& fw, const RecordRules& rules, const ADDRESS_ITEM& record,
                     bool pageRules, engine::CsvFiles::ListFault* why);
    // The rules of the entry and group pages that a file's record must meet as well: the model's
    // length limits, characters that would end a device row, values that fit the device's
    // record, and group numbers inside the group range.
    bool pageRulesHold(Framework& fw, const ADDRESS_ITEM& record, engine::CsvFiles::ListFault* why);
    // Leaves out of a group's member list each member no entry of the model can carry (a number
    // outside the entry range, or no entry number), naming it in untaken; empty pieces go too.
    void keepTakenMembers(Framework& fw, ADDRESS_ITEM& group,
                          std::vector<engine::ItemStores::UntakenMember>& untaken);

    // CSV and device text (csv.cpp).
    // Parses a device text into a store: every line that passes is stored; true when all did.
    bool parseAddressBookText(Framework& fw, const std::string& text, int store);
    // Parses records into a store. file: a CSV file's records (fields checked to be text of the
    // file's code page, the page rules applied, a number given twice refused). False, with the
    // first line that was refused in fault, when a record was not stored.
    bool parseRecords(Framework& fw, const std::vector<csvreader::Record>& records, int store,
                      bool file, engine::CsvFiles::ListFault* fault);
    // untaken (a device's line, not a file's): a group keeps the members it can hold, and the
    // others are named there.
    std::optional<engine::CsvFiles::ListFault>
    recordOfLine(Framework& fw, const RecordRules& rules, const csvreader::Record& line,
                 const std::vector<int>& roles, bool file, ADDRESS_ITEM* record,
                 std::vector<engine::ItemStores::UntakenMember>* untaken);
    // Reads a CSV file into the import store; false, with the fault, when it is refused.
    bool importFile(Framework& fw, const std::string& path, engine::CsvFiles::ListFault* fault);
    std::string makePrintText(Framework& fw);
    short printPaperSize(Framework& fw) const;

private:
    // The model's limits as its limits file gives them, with the files they were read from.
    struct ModelLimits {
        std::string model;
        std::string file;      // the limits file's name (empty: the model has none)
        std::string suiteFile; // the suite file's identity (Settings::readFileIdentity)
        std::optional<std::string> limitsFile; // the limits file's (empty: no name; none: no file)
        std::string groupMin, groupMax, itemMin, itemMax;
        std::array<int, 3> limits = {}; // group name, entry name, value
    };
    static ModelLimits readModelLimits(Framework& fw, const std::string& model);

    // Runs fn with the working store sorted by number (groups, then entries), then puts the
    // working store back as it was.
    template <typename Fn> void withSortedImage(Framework& fw, Fn fn);
    std::string convertForTarget(Framework& fw, const std::string& text);

    std::string m_country;    // the device's country (fax build: the fax-number characters)
    std::string m_lastMerged; // the number the last merged record was stored under
    // The characters the fax number dropped since the entry page opened, in the order dropped.
    std::vector<std::string> m_faxDropped;
    engine::lists::PageBindings m_bindings; // made at the first page-control event
    ModelLimits m_limits;                   // the last read of the model's limits
    // The copy of a text the character check reads, kept so that a list's records reuse its room.
    std::string m_checkedText;
};

} // namespace addrbook
