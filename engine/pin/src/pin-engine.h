// The PIN engine (MainProc_Durnell): the job-account list of one device, each PIN number with the
// permission of up to six device functions, on the engine framework. PinEngine is the engine's
// set of framework hooks together with the operations particular to PIN lists: the records and
// stores (stores.cpp), the device list text and the CSV files (pin-list.cpp), the device reads and
// writes (device.cpp), the pages, main list and menus (view.cpp) and the editing of the list
// (editing.cpp).
//
// The three stores are the framework's (engine::ItemStore) with PIN_ITEM records: store 0 the
// device copy, 1 the working store, 2 the import store. A PIN store uses the framework's store
// fields as follows: itemMinId and itemMaxId the device's number range, itemCapacity the most
// entries the device holds, limits[0] the longest number the entry page accepts, defLists[0] the
// range as "min-max" and defLists[1] to [6] the allowed values of the six functions.
//
// Threads: everything runs on the user-interface thread, except the parse of the device list
// after an asynchronous read, which runs on the device library's worker while the shell shows the
// modal progress page (the stores are not touched by anything else then).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/framework.h"
#include "lang/ids.h"
#include "records.h"

namespace pin {

using engine::Framework;
using engine::Replies;

// Control rule types the PIN engine adds (the rule's sense 0 negates them).
inline constexpr int kRuleOrderIdMark =
    engine::kRuleEngineFirst; // the entry named by a control carries ORDER_ID
inline constexpr int kRuleOpenedForEdit =
    engine::kRuleEngineFirst + 1; // the rule's page shows its editing title
inline constexpr int kRuleFunctionSupport =
    engine::kRuleEngineFirst + 2; // the function of the rule's value is supported

// Menu enable flag of the delete command: the selected entry carries no ORDER_ID.
inline constexpr int kEnableNoOrderId = 0x8000;

inline constexpr int kEntryPage = lang::kPagePinEntry;
inline constexpr int kImportPage = lang::kPageImport;
// The entry page's titles. The string module is shared by every engine: these are the PIN
// entry's own texts, apart from the scan-profile pages' titles.
inline constexpr int kNewTitle = lang::kStringNewPinEntry;
inline constexpr int kEditTitle = lang::kStringEditPinEntry;

// The order of the PIN list sorts: a shorter key first, then the keys with ASCII letters taken as
// capitals, then as they are. Negative when a sorts before b in ascending order.
int comparePinKeys(const std::string& a, const std::string& b);

// The device's own job-account numbers (0 and 1879048192, without "#"), which every range takes.
bool isReservedPinNumber(std::string_view number);

// What the checks of a record read from the stores (the device's number range, the longest
// number and the value lists of the supported functions), taken once for the records of a list.
// A value is looked up in its function's list once: the few values a list uses are remembered
// with their outcome.
struct PinRules {
    std::optional<int64_t> low, high;
    int longest = 0;                                           // the working store's limits[0]
    std::array<const std::string*, kFunctionCount> lists = {}; // none: the value is not checked
    struct Known {
        std::string value;
        bool whole = false;
    };
    std::array<std::vector<Known>, kFunctionCount> known;
    // Whether the value of a zero-padded field of kValueSize bytes is a whole item of function
    // k's list.
    bool allows(int k, const char* field);

    // A cell of a file, checked: whether the device record carries it, and its text in UTF-8
    // (none: not text of the file's code page); kept: whether it stays as it is for the list
    // (else until the next call), and then whether its text is a whole item of its function's
    // list, once that was looked at.
    struct Cell {
        std::string raw;
        bool carried = false;
        std::optional<std::string> text;
        bool kept = false;
        mutable std::optional<bool> whole;
    };
    // The cell checked. The cells of a value column are a few texts again and again: each is
    // checked once for the list.
    const Cell& fileCell(int k, const std::string& raw, const engine::CsvFiles& csv) {
        for (const Cell& cell : cells[static_cast<size_t>(k)]) {
            if (cell.raw == raw) {
                return cell;
            }
        }
        return checkCell(k, raw, csv);
    }
    // A cell not kept yet, checked (and kept when there is room).
    const Cell& checkCell(int k, const std::string& raw, const engine::CsvFiles& csv);
    // Whether the text of a kept cell of function k is a whole item of k's list (as allows).
    bool allowsCell(int k, const Cell& cell);
    std::array<std::vector<Cell>, kFunctionCount> cells;
    Cell other;
};

// The benchmarks derive a build with larger stores from it (bench/engine/wide-engine.cpp).
class PinEngine : public engine::EngineHooks {
public:
    // ---- Records, stores and limits (stores.cpp)

    PIN_ITEM* item(Framework& fw, int store, int index) const;
    // [Pin_Def] of the model's limits file into a store (and the device copy for the working
    // store): the longest number and the value lists of the six functions.
    void loadPinDefLimits(Framework& fw, int store) const;
    void initPinStores(Framework& fw);
    void initImportStore(Framework& fw) const;
    bool isFunctionSupported(int function) const;
    int countPinChoices(Framework& fw, int store, int list) const;
    // The choices of a value list (a slash list's items or a range's integers) and its default
    // (the text after ",", else the first choice).
    std::vector<std::string> pinChoices(Framework& fw, int store, int list) const;
    std::string pinDefaultValue(Framework& fw, int store, int list) const;
    // Number matching: a text with "#" is compared as it is, one without "#" with the stored
    // number less its "#".
    int findPinItem(Framework& fw, int store, const std::string& number) const;
    bool pinItemExists(Framework& fw, const PIN_ITEM& record, int store) const;
    bool isPinItemUnchanged(Framework& fw, int store, const PIN_ITEM* record) const;
    // Replaces or inserts a record (see the store rules); false when the store is full.
    bool addPinItem(Framework& fw, const PIN_ITEM& record, int store) const;
    std::string getPinFieldText(Framework& fw, int store, int index, int field, int* image) const;
    int getPinOrderIdMark(Framework& fw, int store, const std::string& number) const;
    int countFreePinNumbers(Framework& fw, int store) const;
    // The same for a store of that many live entries (a take-over keeps its own count).
    int freePinNumbers(Framework& fw, int store, int liveEntries) const;
    // Reconciles the working store's marks with the device copy (after every edit and save).
    void normalizeChangeMarks(Framework& fw) const;
    // invalidFunction (when given) gets the function index of the first field refused (0: the
    // number).
    bool validatePinItem(Framework& fw, const PIN_ITEM& record,
                         int* invalidFunction = nullptr) const;
    // The same against rules taken before (pinRules): the stores' limits as they stand now.
    // cells (when given): by function, the kept file cell whose text the record's field holds
    // (none: the field is looked at).
    PinRules pinRules(Framework& fw) const;
    bool
    validatePinItem(PinRules& rules, const PIN_ITEM& record, int* invalidFunction,
                    const std::array<const PinRules::Cell*, kFunctionCount>* cells = nullptr) const;

    // ---- The device list and the CSV files (pin-list.cpp)

    // Parses a device list or a CSV text into store 1 (a read of the managed device), 2 (the
    // import store) or the framework's store that checks a write. False when a record line was
    // invalid (the valid ones are stored) or the number column is unknown.
    bool parsePinList(Framework& fw, const std::string& text, int store);
    // Parses records into a store. file: a CSV file's records (the rows after the header carry
    // their numbers without "#" and must meet the entry page's number rules, their fields must be
    // text of the file's code page, a number must not come twice). False, with the first refused
    // line in fault, when a record line was not stored or the number column is unknown.
    bool parsePinRecords(Framework& fw, const std::vector<csvreader::Record>& records, int store,
                         bool file, engine::CsvFiles::ListFault* fault);
    // The record of one line by the column map, or why it cannot be taken.
    std::optional<engine::CsvFiles::ListFault> recordOfLine(Framework& fw, PinRules& rules,
                                                            const csvreader::Record& line,
                                                            const std::array<int, 64>& columns,
                                                            bool file, PIN_ITEM* record) const;
    // The range line's field ("ID=" min "-" max "(" count ")") into a store (and the device copy
    // for the working store); nothing when a mark is missing.
    void readRangeLine(Framework& fw, const std::string& field, int store) const;
    void exportPinCsv(Framework& fw, const std::string& path);
    bool importPinCsv(Framework& fw, const std::string& path);
    bool importFile(Framework& fw, const std::string& path, engine::CsvFiles::ListFault* fault);

    // ---- Editing (editing.cpp)

    void deletePinItem(Framework& fw, Replies* replies);
    void deleteAllPinItems(Framework& fw, Replies* replies);
    bool savePinEntryPage(Framework& fw, Replies* replies, int pageId);
    // Merges one copied record into a store (the record is used up): 1 go on, 0 stop. ask:
    // whether an entry it would replace is asked about. liveEntries: the store's live entries,
    // kept up to date.
    int insertPinItem(Framework& fw, int store, PIN_ITEM& record, bool ask, int& liveEntries);
    // Copies the selected rows of the import page into the working store; false when the list
    // has no room for them (nothing copied, the page stays open).
    bool copySelectedPinRows(Framework& fw, Replies* replies, int pageId,
                             const engine::ButtonAction& action);
    // Whether the list has room for every entry the selected rows of a page list would add
    // (liveEntries: the working store's live entries); when not, the user is told how many fit
    // and how many do not, and nothing is to be taken.
    bool selectedRowsFit(Framework& fw, const engine::Control& list, int liveEntries);
    int sortPinDialogList(Framework& fw, Replies* replies, int pageId, int controlId, int column);

    // ---- The main list (view.cpp)

    // The settings of the list columns, by function index.
    struct ColumnSettings {
        struct Column {
            bool shown = false;
            int position = 0;
            int width = 0;
        };
        std::array<Column, kFunctionCount> columns;
    };
    ColumnSettings loadPinColumnSettings(Framework& fw) const;
    // The functions of the shown columns, in the order the shell shows them.
    std::vector<int> shownColumnFunctions(const ColumnSettings& settings) const;
    std::vector<int> shownColumnFunctions(Framework& fw) const {
        return shownColumnFunctions(loadPinColumnSettings(fw));
    }
    void sortPinList(Framework& fw, int function);

    // ---- Hooks

    engine::EngineBuild build() const override;
    int checkDeviceAtStartup(Framework& fw, const std::string& address) override;
    bool buildPages(Framework& fw) override;
    bool buildPageControls(Framework& fw) override;
    bool buildMenus(Framework& fw, engine::MenuBuilder& menus) override;
    void clearItemStores(Framework& fw) override;
    int dispatchUIEvent(Framework& fw, Replies* replies, ENGINE_UI_EVENT& event) override;
    std::string statusText(Framework& fw, int stringId) override;
    bool buildListDefinition(Framework& fw, ENGINE_LIST_DEFINITION* definition) override;
    bool isMenuCommandEnabled(Framework& fw, const engine::MenuCommand& command) override;
    int runMenuAction(Framework& fw, Replies* replies, engine::MenuCommand& command) override;
    bool readItems(Framework& fw, const char* address, DataReceiveProc callback, char* buffer,
                   int bufferSize, int* length, const COMM_TIMING& timing) override;
    bool parseDeviceItems(Framework& fw, const char* data, int length, int store) override;
    void loadItemLimits(Framework& fw, int store) override;
    bool isOwnListLayout(std::string_view firstLine) const override;
    bool otherDeviceListFits(Framework& fw, int groups, int entries, int others) override;
    bool writeItems(Framework& fw, const std::string& address) override;
    bool heldBeyondList(Framework& fw, const std::string& id) override;
    int deviceReplySize(Framework& fw) override;
    bool itemsMatch(Framework& fw, const engine::ItemHeader& written,
                    const engine::ItemHeader& reread) override;
    void preparePageControl(Framework& fw, int pageId, int controlId) override;
    int dispatchControlEvent(Framework& fw, Replies* replies, int pageId, int controlId,
                             const std::string& text, int length) override;
    std::optional<bool> evaluateControlRule(Framework& fw, int pageId, int index,
                                            const engine::ControlRule& rule) override;
    void openItemEditPage(Framework& fw, Replies* replies) override;
    std::string itemFieldText(Framework& fw, int store, int index, int field, int* image) override;
    void exportCsv(Framework& fw, const std::string& path) override;
    bool importCsv(Framework& fw, const std::string& path) override;

private:
    // Builds the write records of the working store's entries.
    std::vector<PIN_ITEM_RECORD> writeRecords(Framework& fw) const;
    void prepareEntryPageControl(Framework& fw, engine::Control& control);
    void prepareImportList(Framework& fw, engine::Control& list);
    void resetImportListSort(Framework& fw) const;
    int onColumnClick(Framework& fw, Replies* replies, int shownColumn);
    int onColumnLayout(Framework& fw, const int* widths, int count);
    // The record that a page-list row of the import page shows, into out.
    void recordOfRow(const engine::ControlRow& row, PIN_ITEM* out) const;

    // The supported-function flags: set by a read of the managed device (flag 0 the number
    // column, flag k function k), cleared by initPinStores.
    std::array<bool, 64> m_supported = {};
    // The accounts the device listed at the last read (none: not known), more than its list
    // may carry.
    std::set<std::string> m_deviceAccounts;
    // The column settings of the last read of the host file, and that file's identity (empty:
    // none kept).
    mutable ColumnSettings m_columns;
    mutable std::string m_columnsFile;
    // Set while a column click refreshes the list: m_columns were read for that click.
    bool m_columnsHeld = false;
};

} // namespace pin
