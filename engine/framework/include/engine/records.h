// The engine framework's own records: the page and control tables an engine builds once, the
// menu command definitions beside its menus, the item stores and their item header, and the
// codes that bind controls to settings and actions. They stay inside the engine library; what
// crosses to the shell is built from them (engine/protocol.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/protocol.h"

namespace engine {

// The longest text of a 512-byte text block, without its terminator.
inline constexpr size_t kTextMax = ENGINE_TEXT_SIZE - 1;

// The longest prefix of text that fits max bytes without cutting a UTF-8 sequence.
inline std::string_view cutText(std::string_view text, size_t max = kTextMax) {
    if (text.size() <= max) {
        return text;
    }
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return text.substr(0, n);
}

// The font block every builder starts from: keep the control's font, system colours.
inline constexpr ENGINE_FONT kDefaultFont = {
    ENGINE_FONT_KEEP, ENGINE_COLOR_WINDOWTEXT, ENGINE_COLOR_WINDOW, 0, 0, 0};

// ---- Setting sources, actions, rule and dependency codes ----------------------------------------

// The codes that bind a control's text, check state or list to a setting or an engine list.
enum SettingSource : int {
    kSourceNone = -1,
    kSourceDiscoveryAddress = 0,  // host [PrinterDiscovery_Info] DiscoveryIPAddress
    kSourceLocalSubnet = 1,       // host [PrinterDiscovery_Info] LocalSubnet ("1"/"0")
    kSourceUsb = 2,               // host [PrinterDiscovery_Info] USB ("1"/"0")
    kSourceDiscoveryTimeOut = 3,  // host [PrinterDiscovery_Info] DiscoveryTimeOut, current part
    kSourceCommTimeOut = 4,       // host [Communication_Info] CommunicationTimeOut, current part
    kSourceRetryCount = 5,        // host [Communication_Info] RetryCount, current part
    kSourceRetryInterval = 6,     // host [Communication_Info] RetryInterval, current part
    kSourcePrinterNameColumn = 7, // host [Display_Item_Info] PrinterName shown flag
    kSourcePortNameColumn = 8,    // host [Display_Item_Info] PortName shown flag
    kSourceMacAddressColumn = 9,  // host [Display_Item_Info] MACAddress shown flag
    kSourceVersion = 10,          // host [Common_Info] Version
    kSourceFileText296 = 11,      // the text at byte 296 of the file another control names
    kSourceFileEmpty = 12,        // a file another control names: no value
    kSourceFileText312 = 13,      // the text at byte 312 of that file
    kSourceWorkingAll = 14,       // dialog lists: entries and groups of the working store
    kSourceWorkingEntries = 15,
    kSourceWorkingGroups = 16,
    kSourceWorkingMembers = 17, // members of the selected or current group
    kSourceImportAll = 18,
    kSourceImportEntries = 19,
    kSourceImportGroups = 20,
    kSourceImportGroup = 21, // the import store's current group and a ".." row
    kSourceCompanyName = 22, // suite [Common_Info] CompanyName
};

// Button action codes the framework runs (engines bind further codes through their hooks).
enum ButtonActionCode : int {
    kActionDisableNow = 0,
    kActionListRefresh = 1,
    kActionEndDialog = 2,
    kActionChooseOpenFile = 11,
    kActionChooseSaveFile = 12,
    kActionResetPage = 15,
    kActionAddToListBox = 16,
    kActionDeleteFromListBox = 17,
    kActionClearEdit = 18,
    kActionApplyPage = 19,
    kActionOpenPage = 20,
    kActionSaveItemPage = 25,
    kActionFindText = 26,
    kActionCopyRowsToStore = 27,
    kActionRemoveRows = 28,
};

// Menu actions (MenuCommand::action).
enum MenuAction : int {
    kMenuNone = -1,
    kMenuExit = 0,
    kMenuViewReport = 1,
    kMenuViewIcon = 2,
    kMenuViewSmallIcon = 3,
    kMenuViewList = 4,
    kMenuSearchDevices = 5,
    kMenuHelp = 7,
    kMenuOpenPage = 9,
    kMenuLaunchTool = 11,
    kMenuDelete = 12,
    kMenuEdit = 13,
    kMenuWriteDevice = 14,
    kMenuPrint = 15,
    kMenuExportCsv = 16,
    kMenuImportCsv = 17,
    kMenuSelectDevice = 18,
    kMenuGoRoot = 19,
    kMenuOpenGroup = 20,
    kMenuDeleteAll = 21,
};

// Menu enable rules (MenuCommand::enableRules): every flag set must hold.
enum MenuEnableRule : int {
    kEnableSelected = 0x1,
    kEnableSelected2 = 0x2,
    kEnableProgramExists = 0x4,
    kEnableProgramMissing = 0x8,
    kEnableEntriesFull = 0x40,
    kEnableEntriesLeft = 0x80,
    kEnableGroupsFull = 0x100,
    kEnableGroupsLeft = 0x200,
    kEnableHasEntries = 0x400,
    kEnableNoEntries = 0x800,
    kEnableChanged = 0x1000,
    kEnableAtRoot = 0x2000,
    kEnableLocalPrinter = 0x4000,
    kEnableInGroupWithoutSelection = 0x10000,
};

// Context-menu rules (MenuCommand::popupRules): shown when any flag holds.
enum MenuPopupRule : int {
    kPopupEntrySelected = 1,
    kPopupGroupSelected = 2,
    kPopupNothingAtRoot = 4,
    kPopupNothingInGroup = 8,
};

// The engines' help contexts (EngineBuild::helpContext): the element ids of the parts of the help
// page (Brisolt<LANG>.html) the help opens at.
enum HelpContext : int {
    kHelpSetup = 1000, // the setup tool's (the page has no part of its own for it)
    kHelpEmailAddressBook = 1100,
    kHelpFaxAddressBook = 1200,
    kHelpScanProfiles = 1300,
    kHelpPin = 1400,
};

// ---- Pages and controls -------------------------------------------------------------------------

// Where a displayed text comes from.
struct TextSource {
    int stringId = -1;                    // string of the string module, or -1
    int valueSource = kSourceNone;        // SettingSource formatted into the text, or -1
    int sourceArg = 0;                    // argument of that source
    std::optional<std::string> fixedText; // the text block (absent: no block)
    ENGINE_FONT font = kDefaultFont;
};

// What a refresh dependency tests (ControlDependency::kind). An update of an open page carries
// the controls one of whose dependencies holds; the page's opening carries every control.
enum DependencyKind : int {
    kDependOnOpen = -1,   // none: only the opening carries the control
    kDependAlways = 0,    // every update
    kDependOwnChange = 1, // an update for a change of the control itself
    kDependOnControl = 2, // a change of the control value names (or of one that depends on it);
                          // value kRefreshUpdate: an update no control's change caused
    kDependOnKind = 3,    // a change of a control of kind value (ENGINE_CTRL_*)
};
inline constexpr int kRefreshUpdate = -1;

// Refresh dependency: decides whether an update carries the control.
struct ControlDependency {
    int kind = kDependOnOpen;
    int value = 0;
};

// What a state rule tests (ControlRule::type); sense 0 negates the test. Types from
// kRuleEngineFirst on are the engine's own (EngineHooks::evaluateControlRule).
enum RuleType : int {
    kRuleAlways = 0,
    kRuleControlValue = 2,   // the control controlId of pageId shows value (a string id; -1: has
                             // a value, is checked or has a selected row, as its kind says)
    kRuleControlsOfKind = 3, // each control of kind controlId of pageId gives value (0 or 1)
    kRuleHostMu = 4,         // the host's [App_Info] MU setting equals sense
    kRulePageModified = 5,   // the page holds unsaved changes
    kRuleEntriesFull = 15,   // the working store holds the most entries it may
    kRuleEntriesLeft = 16,
    kRuleGroupsFull = 17, // the working store holds the most groups it may
    kRuleGroupsLeft = 18,
    kRuleEngineFirst = 19,
};

// State rule: while the rules hold (ruleCombine), the control takes its ruleState.
struct ControlRule {
    int type = kRuleAlways;
    int sense = 1;
    int pageId = -1;
    int controlId = -1;
    int value = -1;
};

// A button action {code, six parameters}; codes 11 and 12 take texts (default extension and
// filter) in texts[0] and texts[1].
struct ButtonAction {
    int code = -1;
    std::array<int, 6> params = {-1, -1, -1, -1, -1, -1};
    std::array<std::string, 2> texts;
};

struct ComboEntry {
    TextSource text;
    std::string engineText; // free for engine-specific code
    std::array<int, 3> engineWords = {0, 0, 0};
};

struct ListBoxEntry {
    int image = 0;
    TextSource main;                        // fixedText: the loaded text
    TextSource suffix;                      // fixedText appended after a blank when not empty
    std::optional<std::string> currentText; // the current text
    std::string engineText;                 // free for engine-specific code
};

inline constexpr int kMaxListColumns = 64;

struct ControlColumn {
    TextSource title; // stringId -1: the column is not shown
    UINT mask = ENGINE_LVCF_FMT | ENGINE_LVCF_WIDTH | ENGINE_LVCF_TEXT | ENGINE_LVCF_SUBITEM;
    int format = ENGINE_LVCFMT_LEFT;
    int width = 100;
    bool sortDescending = false; // direction flag of the column's last sort
};

struct ControlCell {
    int image = 0;
    TextSource main;   // cell text: fixedText when set, else stringId
    TextSource suffix; // appended after a blank
};

struct ControlRow {
    UINT mask = ENGINE_LVIF_TEXT | ENGINE_LVIF_IMAGE | ENGINE_LVIF_STATE;
    int subItem = 0;
    UINT stateMask = 0;
    UINT state = ENGINE_LVIS_STATEIMAGE_1;
    std::vector<ControlCell> cells; // one per column of the control
    bool selected = false;
    // The item the row shows (a dialog list filled from a store): store and item id; the ".."
    // row and rows of other lists have an empty id.
    int itemStore = -1;
    std::string itemId;
};

// One control of the control table. A record holds the fields of every kind; each kind uses its
// own (engine/protocol.h ENGINE_CONTROL_KIND).
struct Control {
    int id = -1;   // control id in the dialog template; -1 for a free record
    int kind = -1; // ENGINE_CTRL_*; -1 for a free record
    std::vector<ControlDependency> dependencies;
    std::vector<ControlRule> rules;
    int ruleCombine = 1; // the result each rule must give for the evaluation to go on
    int ruleState = ENGINE_CTRL_STATE_NORMAL;

    TextSource text; // static, text, button, check, radio; edit and combo: fixedText = loaded value

    // Edit, IP address, combo.
    std::optional<std::string> valueText; // current value (edit: UTF-8; combo: device value)
    int valueLength = 0;
    bool cancelMarked = false; // set by the clear-edit action: the page was cancelled
    int minValue = -1;         // -1: no bound; else sign and magnitude (top bit = negative)
    int maxValue = -1;
    int limit = -1;             // characters, -1 none
    std::string forbiddenChars; // characters the text may not contain
    int skipCharCheck = 0;      // 0: run the allowed-character check
    int nextFocusId = -1;
    bool password = false;
    std::vector<ComboEntry> comboItems;

    // Button.
    std::vector<ButtonAction> actions;

    // Check box, radio button.
    bool loadedChecked = false;
    bool checked = false;
    int checkedSource = kSourceNone;
    int checkedSourceArg = 0;
    std::array<int, 5> exclusiveIds = {-1, -1, -1, -1, -1};

    // Tab.
    std::vector<int> tabPages;

    // List box.
    int capacity = 0;
    int itemCount = 0;
    std::vector<ListBoxEntry> entries; // capacity entries
    int selected = -1;

    // List box and list view: the source of the value or rows.
    int listSource = kSourceNone;
    int listSourceArg = 0;

    // List view.
    std::vector<ControlColumn> columns; // at most kMaxListColumns
    int rowCapacity = 0;
    std::vector<ControlRow> rows; // the rows in use (at most rowCapacity)
    int style = ENGINE_LVS_REPORT;
    int extendedStyle = 0;
};

// One page of the page table.
struct Page {
    int pageId = -1; // dialog template id; -1 for a free record and for the main page
    int kind = -1;   // ENGINE_PAGE_*; -1 free
    int parentPageId = -1;
    TextSource title;
    TextSource subtitle; // kept, never shown
    int focusControlId = -1;
    std::vector<int> controls; // indexes into the control table, in tab order
};

inline constexpr int kPageTableSize = 32;

// A focus pair {control id, kind}.
struct FocusControl {
    int id = -1;
    int kind = -1;
};

// ---- Menus --------------------------------------------------------------------------------------

// The command definition beside each menu item.
struct MenuCommand {
    int enableRules = 0; // MenuEnableRule flags (the setup engine adds its own)
    int checkRule = -1;  // 0 checked; -1 never; 1 to 3 unchecked (the setup engine's view rules)
    int action = kMenuNone;
    int pageId = -1;         // action 9
    std::string text;        // action 18: the device's menu text; otherwise free for the engine
    bool popupShown = false; // may appear in the context menu
    int popupRules = 0;
    bool popupFirst = false;
    bool popupSeparatorAfter = false;
    uintptr_t engineData = 0;             // free for the engine (an index into a table of its own)
    std::vector<MenuCommand> subCommands; // parallel to the item's sub-menu
    // The item's own tooltip text (empty: none); while the command is disabled for a reason the
    // engine names, the item's tooltip block holds that reason instead.
    std::string tooltip;
};

// ---- Item stores --------------------------------------------------------------------------------

// Items a store holds: the stores of every engine (EngineBuild::storeCapacity).
inline constexpr int kStoreCapacity = 256;
inline constexpr int kStoreDevice = 0;
inline constexpr int kStoreWorking = 1;
inline constexpr int kStoreImport = 2;
inline constexpr int kStoreCount = 3;
// The store a device list is read back into after a write, to be checked against the working
// store before either store takes it.
inline constexpr int kStoreVerify = 3;
inline constexpr int kDefListCount = 20;
inline constexpr int kStoreLimitCount = 8;
inline constexpr int kSortFlagCount = 64;
inline constexpr const char* kRootPlace = "ROOT_PLACE";
inline constexpr int kItemKindGroup = 0;
inline constexpr int kItemKindEntry = 1;

// The first fields of every engine's item record.
struct ItemHeader {
    BOOL added;   // created since the last device read
    BOOL changed; // edited since the last device read
    BOOL deleted; // marked for deletion
    int32_t kind; // kItemKindEntry or kItemKindGroup
    char id[16];  // "#nn" entries, "Gnn" groups
};
static_assert(sizeof(ItemHeader) == 32, "ItemHeader layout");

// The id of an item as text: an id may fill its 16 bytes without a terminator.
inline std::string itemIdText(const ItemHeader& item) {
    return std::string(item.id, ::strnlen(item.id, sizeof item.id));
}

// One store: limits of the device model and up to capacity item records of the engine's layout
// (each beginning with ItemHeader), the newest first.
struct ItemStore {
    int count = 0;
    int capacity = kStoreCapacity; // records the store holds (the engine's build sets it)
    std::string groupMinId, groupMaxId;
    int groupCapacity = 0;
    std::string itemMinId, itemMaxId;
    int itemCapacity = 0;
    std::array<int, kStoreLimitCount> limits = {}; // the engine's length limits
    std::array<std::string, kDefListCount> defLists;
    size_t recordSize = sizeof(ItemHeader);
    std::vector<std::byte> records; // capacity records of recordSize bytes
    int selected = -1;
    std::array<bool, kSortFlagCount> sortFlag = {};
    // The list column (0 to 2) the user last sorted the shown list by, -1 none: a refill from
    // the device sorts by it again, in the direction its sort flag holds.
    int sortedColumn = -1;
    std::string currentGroup = kRootPlace;

    ItemHeader* item(int index) {
        return index >= 0 && index < capacity
                   ? reinterpret_cast<ItemHeader*>(records.data() + recordSize * index)
                   : nullptr;
    }
    const ItemHeader* item(int index) const {
        return index >= 0 && index < capacity
                   ? reinterpret_cast<const ItemHeader*>(records.data() + recordSize * index)
                   : nullptr;
    }
    bool atRoot() const { return currentGroup == kRootPlace; }
};

} // namespace engine
