// The engine framework: what every engine library carries. An engine supplies an EngineHooks
// object (its build values, builders and engine-specific steps) and one Framework bound to it;
// its EngineDllAcc export passes every request to Framework::entry:
//
//   namespace { MyEngine g_hooks; engine::Framework g_framework(g_hooks); }
//   SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
//                              ENGINE_CALLBACK callback) {
//       return g_framework.entry(owner, request, param, replies, callback);
//   }
//
// The Framework holds the engine's state (callback, owner, command line, character checker) and
// owns its parts, each with its own header and state: the language modules (languageModules()),
// the settings (settings()), the CSV files (csv()), the menu tables (menuTables()), the page and
// control tables with the open pages (pageTables()), the device binding (device()) and the item
// stores (itemStores()); the control kinds are objects of their own (engine/control-kinds.h). Its
// former calls on those parts remain and pass on to them. reset() returns it to the state of a
// freshly loaded library. Each hook has a default that is the framework's standard form; an engine
// overrides what it does its own way and may call the standard form (Framework::standard*) from its
// override.
//
// Threads: everything runs on the shell's user-interface thread, except the device-read
// callback, which runs on the device library's worker while the modal progress page is shown
// and reaches the shell only through deliverNow().
//
// Texts: every user-visible text is a string id of the engine's string module.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "csvreader/csvreader.h"
#include "devora/devora.h"
#include "engine/csv-files.h"
#include "engine/device-binding.h"
#include "engine/item-stores.h"
#include "engine/language-modules.h"
#include "engine/menu-tables.h"
#include "engine/page-tables.h"
#include "engine/protocol.h"
#include "engine/records.h"
#include "engine/settings.h"
#include "lang/ids.h"
#include "memshare/memshare.h"

namespace engine {

// A reply list: the shell's reply variable (NULL or the head of a Tools record list of
// ENGINE_MESSAGE records). Writers take its address; a null address means "no replies".
using Replies = void*;

class ControlKind;
class Framework;
class MenuBuilder;

// Values the framework takes from the build of an engine.
struct EngineBuild {
    int titleStringId = lang::kStringScanProfiles; // caption start, caption of the busy boxes
    int helpContext = kHelpScanProfiles;           // context of the HTML help
    int closeQuestionTextId =
        lang::kStringScanProfilesChangedQuestion;            // text of the unsaved-changes question
    std::string hostIniFile = "Corvane.ini";                 // the host program's settings file
    std::string columnSection = "Display_Item_Info_Profile"; // main-list column settings
    std::array<std::string, 3> columnKeys = {"Name", "Protocol", "TargetURL"};
    std::array<int, 3> columnFields = {0, 1, 2}; // item field of each main-list column
    size_t itemRecordSize = sizeof(ItemHeader);  // bytes of one item record of the stores
    // Items each store holds. Every engine keeps kStoreCapacity; a larger store serves models
    // built to measure the stores at ten times their size.
    int storeCapacity = kStoreCapacity;
    // Menu-state changes go to the shell as a full menu bar (statesOnly 0) instead of the
    // states alone.
    bool menuStatesAsFullBar = false;
    // Whether a write replaces the device's whole list, so that rows of the device the engine
    // did not take are removed by it (false: a write sends each item's change, and those rows
    // stay on the device as they are).
    bool writesWholeList = true;
    // The status text of a device list the engine did not take whole: rows on the device, rows
    // shown, rows not shown.
    int unreadStatusId = lang::kStringItemsNotShown;
};

// Read kinds of a device read.
inline constexpr int kReadFirst = 1; // the command-line device into the working store
inline constexpr int kReadOther = 2; // another device into the import store

// The texts of a refused import (string ids; caption lang::kStringWarning): the line and its
// reason, and the reasons the engines give.
inline constexpr int kFaultLine = lang::kStringImportLineRefused; // "Line %s of the file: %s; ..."
inline constexpr int kFaultUnclosedQuote =
    lang::kStringReasonQuoteNotClosed; // a quoted field is not closed
inline constexpr int kFaultTextAfterQuote =
    lang::kStringReasonQuoteNotClosedAtFieldEnd; // text after a closing quote
inline constexpr int kFaultTooLong =
    lang::kStringReasonTooManyCharacters; // %s (field) longer than %s characters
inline constexpr int kFaultRecordField =
    lang::kStringReasonTooManyBytes; // %s (field) longer than %s bytes of the record
inline constexpr int kFaultOutOfRange =
    lang::kStringReasonNumberOutsideRange; // the number %s outside the device's range
inline constexpr int kFaultCharacter =
    lang::kStringReasonCharacterNotTaken; // %s (field) holds a character refused
inline constexpr int kFaultTooMany =
    lang::kStringReasonTooManyEntries; // more entries than the device stores (%s)
inline constexpr int kFaultInvalid = lang::kStringReasonNotValid; // %s (field) is not valid
inline constexpr int kFaultFewFields =
    lang::kStringReasonTooFewFields; // fewer fields than the list needs
inline constexpr int kFaultTwice =
    lang::kStringReasonNumberTwice; // the number %s twice in the file
inline constexpr int kFaultHeader =
    lang::kStringReasonHeaderNotColumns; // the header does not name the list's columns
inline constexpr int kFaultNotItem =
    lang::kStringReasonNoNumber; // no group or entry number at the start
inline constexpr int kFaultEncoding =
    lang::kStringReasonNotCharacterSet; // %s (field) not text of the file's code page
// The entry pages' text for a value the device record cannot hold: %s field, %s bytes.
inline constexpr int kValueTooLongId = lang::kStringValueTooLongForDevice;
// Why a row of a device list was not taken (string ids, each a text with the count first).
inline constexpr int kUnreadNumberForm =
    lang::kStringNumberOutside; // a number outside the model's range and digits
inline constexpr int kUnreadTooLong =
    lang::kStringFieldLongerThanDevicesRecord; // a field longer than the record holds
inline constexpr int kUnreadNotValid =
    lang::kStringValueModelDoesNotTake; // a value the model does not take
inline constexpr int kUnreadBeyond =
    lang::kStringBeyondWhatListHolds; // beyond the rows the list holds
inline constexpr int kUnreadCutShort =
    lang::kStringCutShort; // a row that ends before its last field
// The reason a refused device row counts under (kUnread*), from the reason (kFault*) that refused
// it: the file's and the device's rows go through the same rules.
int unreadReasonOf(int faultReasonId);

// ---- The hooks ----------------------------------------------------------------------------------

// What an engine plugs into the framework. Every hook runs on the user-interface thread unless
// it says otherwise.
class EngineHooks {
public:
    virtual ~EngineHooks();

    // The build values (read once when the Framework is bound, and at every reset).
    virtual EngineBuild build() const = 0;

    // ---- Start-up and termination

    // Request 0 (param: the 512-byte command line) and request 1. Standard: the framework's
    // initialisation and termination.
    virtual int initEngine(Framework& fw, void* param, Replies* replies);
    virtual void terminateEngine(Framework& fw);
    // The device check of initialisation, for a non-empty model and address: 0 when it
    // passed, else the string id of the warning box's text (caption lang::kStringWarning).
    // Standard: the PJL echo job, failing with lang::kStringDeviceDoesNotAnswer.
    virtual int checkDeviceAtStartup(Framework& fw, const std::string& address);
    // Fills the page table from record 1 on (record 0 is the main page); returns false when a
    // page cannot be built. Standard: no pages.
    virtual bool buildPages(Framework& fw);
    // Fills the control records of the engine's pages, in page order, from index 1 on
    // (fw.nextControl() hands them out). Standard: nothing.
    virtual bool buildPageControls(Framework& fw);
    // Builds the menus, toolbar and context menu.
    virtual bool buildMenus(Framework& fw, MenuBuilder& menus) = 0;
    // Clears the engine's item stores (initialisation and before a full read). Standard: the
    // framework's three stores.
    virtual void clearItemStores(Framework& fw);
    // Extra steps of termination, before the framework's own (worker threads of the engine).
    virtual void onTerminate(Framework& fw);

    // ---- Requests whose answer differs per engine

    virtual int onFrameReady(Framework& fw, Replies* replies);          // request 8
    virtual int onActivate(Framework& fw, int state, Replies* replies); // request 9
    virtual int onQueryClose(Framework& fw, Replies* replies);          // request 2
    virtual int onDialogClosed(Framework& fw, Replies* replies);        // request 10
    virtual int dispatchUIEvent(Framework& fw, Replies* replies, ENGINE_UI_EVENT& event); // 7

    // ---- Messages

    // The caption text (ANSI). Standard: title string, " model", "(address)".
    virtual std::string captionText(Framework& fw);
    // The status text of a string id; -1: the item-count text. Standard: lang::kStringEntryCount
    // with the live entries and the entry maximum of the working store.
    virtual std::string statusText(Framework& fw, int stringId);
    // Fills a zeroed list definition of the main list. Standard: the item-store list model.
    virtual bool buildListDefinition(Framework& fw, ENGINE_LIST_DEFINITION* definition);

    // ---- Menus

    virtual bool isMenuCommandEnabled(Framework& fw, const MenuCommand& command);
    // Why a disabled command cannot run now, as the user reads it in its tooltip and the status
    // line (empty: nothing to say). Standard: the text of the first enable rule that fails.
    virtual std::string whyMenuCommandDisabled(Framework& fw, const MenuCommand& command);
    // Whether a top-level command is left out of the menu bar, the toolbar and the context menu
    // (and of the command count the bar reports); a menu whose every command is hidden is left
    // out too. Standard: never.
    virtual bool isMenuCommandHidden(Framework& fw, const MenuCommand& command);
    // Whether a command's item is checked. Standard: its checkRule is 0.
    virtual bool isMenuCommandChecked(Framework& fw, const MenuCommand& command);
    // Whether a command goes into the context menu. Standard: fw.isPopupCommandShown (popupShown
    // and the popup rules against the working store).
    virtual bool isPopupCommandShown(Framework& fw, const MenuCommand& command);
    // Runs a command's action; returns the result of request 7.
    virtual int runMenuAction(Framework& fw, Replies* replies, MenuCommand& command);

    // ---- Device

    // Calls the engine's read export of Devora (standard: Devora_GetProfileItem) with the
    // address and the timing; asynchronous with a callback, else into the buffer.
    virtual bool readItems(Framework& fw, const char* address, DataReceiveProc callback,
                           char* buffer, int bufferSize, int* length, const COMM_TIMING& timing);
    // The read callback, on the device library's worker thread; data null or length 0: the
    // read failed. Standard: the read callback of the list engines (parseDeviceItems).
    virtual void onDeviceItemsReceived(Framework& fw, const char* data, int length);
    // Parses a device reply into a store (the engine's list format); false when it cannot.
    virtual bool parseDeviceItems(Framework& fw, const char* data, int length, int store);
    // Writes the working store's live items to the device through the engine's write export;
    // true when Devora reports them written.
    virtual bool writeItems(Framework& fw, const std::string& address);
    // Bytes of the largest device reply the model's list can make (the synchronous read buffer).
    virtual int deviceReplySize(Framework& fw);
    // True when an item read back from the device equals the item that was written.
    virtual bool itemsMatch(Framework& fw, const ItemHeader& written, const ItemHeader& reread);
    // Loads the model's limits (number ranges, length limits, choice lists) into one store. The
    // read callback calls it for the store a read fills, once that store is cleared (on the
    // device library's worker thread). Standard: nothing.
    virtual void loadItemLimits(Framework& fw, int store);
    // Takes another device's reply into the import store (read kind 2, on the worker thread):
    // 0 when taken, else the string id of the warning to show (caption lang::kStringWarning).
    // Standard: fw.standardParseOtherDeviceReply.
    virtual int parseOtherDeviceReply(Framework& fw, const char* data, int length);
    // Whether a text whose first line is this one is in the engine's own list layout, which the
    // model conversion then leaves as it is (a model's converter may take the engine's own layout
    // for another generation's and convert it into one the engine cannot read). Standard: false.
    virtual bool isOwnListLayout(std::string_view firstLine) const;
    // Whether another device's list fits this model: its lines from line 2 up to the first empty
    // line, counted by their first character ("G" or "g" groups, "#" entries, any other
    // character others). Standard: the groups within the working store's group maximum and the
    // entries within its entry maximum.
    virtual bool otherDeviceListFits(Framework& fw, int groups, int entries, int others);
    // Whether the device holds an item of this id beyond what its list carried at the last read
    // (a list cut to what it holds). Standard: false.
    virtual bool heldBeyondList(Framework& fw, const std::string& id);
    // How a message names an item of a store. Standard: its first column's text, with the id in
    // front when that text is not the item's number.
    virtual std::string itemName(Framework& fw, int store, int index);

    // ---- Pages

    // Refreshes one control record from the engine's data before its state block is built.
    virtual void preparePageControl(Framework& fw, int pageId, int controlId);
    // Runs a button action code the framework does not know; nothing: the code does nothing.
    // Return false to stop the remaining actions of the click.
    virtual bool runButtonAction(Framework& fw, Replies* replies, int pageId, Control& button,
                                 const ButtonAction& action);
    // Evaluates a rule type the framework does not know; nothing: false.
    virtual std::optional<bool> evaluateControlRule(Framework& fw, int pageId, int index,
                                                    const ControlRule& rule);
    // Routes a dialog event (kinds 2 and 3). Standard: the framework's control handlers.
    virtual int dispatchControlEvent(Framework& fw, Replies* replies, int pageId, int controlId,
                                     const std::string& text, int length);
    // The record field an entry-page control is saved into (SaveItemPage): offset and size in
    // the item record, or nothing for a control that is not saved.
    struct ItemField {
        size_t offset;    // offsetof(ItemHeader, id) for the entry number
        size_t size;      // bytes of the field, its terminator included
        int labelId = -1; // string id naming the field in messages
    };
    virtual std::optional<ItemField> entryPageField(Framework& fw, int pageId, int controlId);
    // Opens the edit page of the selection (menu action 13, double click on an entry).
    virtual void openItemEditPage(Framework& fw, Replies* replies);

    // ---- Items

    // The text of one item field (the engine's field table); field 0 also sets the row image.
    virtual std::string itemFieldText(Framework& fw, int store, int index, int field, int* image);
    // Sorts the working store again by the column the user last sorted it by (its sortedColumn),
    // in the same direction; nothing when the user has not sorted it. Runs after the store was
    // filled anew from the device.
    virtual void sortListAgain(Framework& fw);
    // The 512-byte member text of a group item (nullptr for engines without groups).
    virtual char* groupMembers(Framework& fw, ItemHeader& group);

    // ---- Files and other commands

    virtual void exportCsv(Framework& fw, const std::string& path);
    virtual bool importCsv(Framework& fw, const std::string& path);
    virtual void printItemList(Framework& fw, Replies* replies);
    virtual void showHelp(Framework& fw);
};

// ---- The framework ------------------------------------------------------------------------------

class Framework {
public:
    explicit Framework(EngineHooks& hooks);
    ~Framework();
    Framework(const Framework&) = delete;
    Framework& operator=(const Framework&) = delete;

    // The entry point: EngineDllAcc passes every call here. Never throws.
    int entry(HWND owner, int request, void* param, void** replies, ENGINE_CALLBACK callback);

    // Frees everything the engine holds and returns it to its freshly loaded state.
    void reset();

    EngineHooks& hooks() { return m_hooks; }
    const EngineBuild& buildValues() const { return m_build; }

    // ---- Protocol (replies, immediate delivery, release)

    // Appends {0, code, data} to the list; false (and nothing appended) without a list.
    bool appendMessage(Replies* replies, int code, void* data);
    // Delivers every message of a list through the stored callback, in order.
    void sendMessagesByCallback(Replies list);
    // Frees the blocks of every message of the list and the list (request 11). 0 for a null
    // address.
    int releaseReplies(Replies* replies);
    // Frees the data block of one message by its code.
    void freeMessageData(const ENGINE_MESSAGE& message);
    // Builds messages in a local list, delivers them at once through the callback and frees
    // them. Returns what build returned.
    bool deliverNow(const std::function<bool(Replies*)>& build);

    // Sets the command line as request 0 would (tests and tools that build tables without a
    // shell).
    void setCommandLine(const std::string& line) {
        m_commandLine = line.substr(0, ENGINE_COMMAND_LINE_SIZE - 1);
    }
    // Builds the page, control and menu tables through the engine's builders, as initialisation
    // does; false when a builder fails (everything built is freed).
    bool buildTables();

    HWND owner() const { return m_owner.load(); }
    ENGINE_CALLBACK callback() const { return m_callback.load(); }
    const std::string& commandLine() const { return m_commandLine; }

    // ---- Texts and boxes

    // The language modules are a part, engine/language-modules.h.
    LanguageModules& languageModules() { return m_languageModules; }
    HMODULE dialogModule() const { return m_languageModules.dialogs(); }
    HMODULE stringModule() const { return m_languageModules.strings(); }
    // The string of an id (empty when missing).
    std::string loadString(int id) const { return m_languageModules.string(id); }
    // A message box owned by the owner window; its answer.
    int messageBox(int captionId, int textId, uint32_t style);
    int messageBoxText(int captionId, const std::string& text, uint32_t style);
    void showWarning(int captionId, int textId);

    // ---- Start-up and termination (standard forms)

    int standardInit(void* param, Replies* replies);
    // The initialisation of an engine without a device of its own (the setup engine): the
    // steps of standardInit without the local printer look-up, the shared-information handle,
    // the busy test, the device check, the country code and the character checker. The
    // command line of param is saved, the language modules loaded, the rights checked (a
    // refusal shows lang::kStringWarning/kStringProgramNeedsAdministratorRights, appends the close
    // message and answers 1), the device library let go of, the tables built, the item stores
    // cleared (clearItemStores), the open pages closed and the caption, menu bar and list
    // definition appended. 0 when a language module is missing, a table cannot be built (the
    // modules stay for request 1) or a first message cannot be appended (the modules are freed).
    int initWithoutDevice(void* param, Replies* replies);
    // Loads the dialog and string language modules of the suite; false, with neither loaded,
    // when either is missing. Modules loaded before are freed first.
    bool loadLanguageModules() { return m_languageModules.load(); }
    int standardTerminate();
    int standardQueryClose(Replies* replies);

    // Command line: field 1 (model) and field 2 (address).
    struct CommandLineFields {
        std::string model;
        std::string address;
    };
    CommandLineFields splitCommandLine() const;
    // Field 4: the device-list file (a bare file name of the runtime folder), empty otherwise.
    std::string commandLineFileName() const;
    int countDiscoveredPrinters() const;
    // Line (from 1) of the device-list file as model "(" address ")"; empty when missing.
    std::string discoveredPrinterText(int line) const;
    void deleteDiscoveredPrinterFile() const;
    // The local queue that serves an address: printer and port names (empty when none).
    struct LocalPrinter {
        std::string printer;
        std::string port;
    };
    std::optional<LocalPrinter> findLocalPrinter(const std::string& address) const;
    bool localPrinterExists(const std::string& address) const;
    const std::string& countryCode() const { return m_settings.countryCode(); }

    // ---- Settings (host file, suite file, limits file): the settings part, engine/settings.h

    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    std::string hostIni() const { return m_settings.hostIni(); }
    static constexpr const char* kSuiteIni = Settings::kSuiteIni;
    using ColumnValue = Settings::ColumnValue;
    std::string iniString(const std::string& file, const char* section, const char* key,
                          size_t size = 256) const {
        return m_settings.iniString(file, section, key, size);
    }
    std::string iniWholeString(const std::string& file, const char* section,
                               const char* key) const {
        return m_settings.iniWholeString(file, section, key);
    }
    int iniInt(const std::string& file, const char* section, const char* key, int def) const {
        return m_settings.iniInt(file, section, key, def);
    }
    bool iniWrite(const std::string& file, const char* section, const char* key,
                  const std::string& value) const {
        return m_settings.iniWrite(file, section, key, value);
    }
    std::optional<std::string> pairCurrent(const std::string& file, const char* section,
                                           const char* key) const {
        return m_settings.pairCurrent(file, section, key);
    }
    std::optional<std::string> pairDefault(const std::string& file, const char* section,
                                           const char* key) const {
        return m_settings.pairDefault(file, section, key);
    }
    bool setPairCurrent(const std::string& file, const char* section, const char* key,
                        const std::string& current) const {
        return m_settings.setPairCurrent(file, section, key, current);
    }
    std::optional<ColumnValue> columnValue(const std::string& file, const char* section,
                                           const char* key) const {
        return m_settings.columnValue(file, section, key);
    }
    bool setColumnValue(const std::string& file, const char* section, const char* key,
                        const ColumnValue& value) const {
        return m_settings.setColumnValue(file, section, key, value);
    }
    bool setColumnShown(const std::string& file, const char* section, const char* key,
                        bool shown) const {
        return m_settings.setColumnShown(file, section, key, shown);
    }
    bool setColumnWidth(const std::string& file, const char* section, const char* key,
                        int width) const {
        return m_settings.setColumnWidth(file, section, key, width);
    }
    static std::string formatText(const std::string& format,
                                  std::initializer_list<std::string> values) {
        return Settings::formatText(format, values);
    }
    static std::string formatText(const std::string& format,
                                  const std::vector<std::string>& values) {
        return Settings::formatText(format, values);
    }
    static std::string formatText(const std::string& format, const std::string& value) {
        return Settings::formatText(format, {value});
    }
    std::optional<std::string> targetName(const std::string& model) const {
        return m_settings.targetName(model);
    }
    std::optional<std::string> targetDefName(const std::string& model) const {
        return m_settings.targetDefName(model);
    }
    std::vector<std::string> targetModelList() const { return m_settings.targetModelList(); }
    std::string targetNameList() const { return m_settings.targetNameList(); }
    // "%sDef.ini" of the command-line model's limits-file base name; empty when none.
    std::string defIniFileName() const {
        return m_settings.defIniFileName(splitCommandLine().model);
    }
    int listModifyStyle() const { return m_settings.listModifyStyle(); }
    bool readCountryCode() { return m_settings.readCountryCode(); }
    COMM_TIMING communicationSettings() const { return m_settings.communicationSettings(); }

    // ---- Model conversion

    // A CSV text or device list of another model of the family in this model's layout: converted
    // by "Tabrix.dll" (loaded at the first conversion, kept until the engine ends or is reset)
    // through its export "ConvertTo" followed by the [Target] name of the command line's model.
    // Nothing when the text is in the engine's own layout (EngineHooks::isOwnListLayout), the
    // model has no target name, the library or the export is missing, or the converter leaves the
    // text as it is (it answers 0 for a text of the model's own layout, of a layout it does not
    // know, or one it cannot read): the caller then takes the text unchanged. Every list engine
    // converts its CSV imports and its reads of another device with it.
    std::optional<std::string> convertCsvForTarget(std::string_view text) const;

    // ---- Menus: the menu tables are a part, engine/menu-tables.h

    MenuTables& menuTables() { return m_menuTables; }
    // Builds the menu tables through the engine's buildMenus (initialisation).
    bool buildMenuTables();
    // Adds the sub-menu of the devices of the device-list file (one item per device, from
    // firstCommandId, action kMenuSelectDevice); disabled and empty without devices. Returns the
    // number of devices.
    int addDeviceMenu(MenuBuilder& menus, int list, int textId, int firstCommandId);
    void freeMenuTables() { m_menuTables.free(); }
    bool postMenuBar(Replies* replies);
    bool postMenuState(Replies* replies);
    bool postPopupMenu(Replies* replies);
    bool standardMenuCommandEnabled(const MenuCommand& command);
    std::string standardWhyMenuCommandDisabled(const MenuCommand& command);
    // The first enable rule of a command that fails now (MenuEnableRule), 0 when none does.
    int failingEnableRule(const MenuCommand& command);
    bool isPopupCommandShown(const MenuCommand& command);
    MenuCommand* findMenuCommand(int commandId) { return m_menuTables.findCommand(commandId); }
    // The first command of the menu bar with that action (MenuAction), or null.
    MenuCommand* findMenuCommandByAction(int action) {
        return m_menuTables.findCommandByAction(action);
    }
    int executeMenuCommand(Replies* replies, int commandId);
    int standardMenuAction(Replies* replies, MenuCommand& command);
    // The menu tables: every menu with every item, hidden ones too (the array the shell gets
    // while no command is hidden).
    ENGINE_MENU* menus() const { return m_menuTables.menus(); }
    int menuCount() const { return m_menuTables.menuCount(); }

    // ---- Device binding and operations

    bool loadDeviceAccessDll() { return m_device.load(); }
    bool freeDeviceAccessDll() { return m_device.unload(); }
    DeviceBinding& device() { return m_device; }
    const DevoraApi& devora() const { return m_device.api(); }
    bool devoraLoaded() const { return m_device.loaded(); }
    // True from the start of an asynchronous read until Devora calls back.
    bool deviceReadRunning() const { return m_device.readRunning(); }
    MEMSHARE_HANDLE* shareHandle() const { return m_share; }
    MEMSHARE_HANDLE* openDeviceShareInfo(const std::string& model, const std::string& port,
                                         const std::string& printer) const;
    bool setOpRunIfIdle(MEMSHARE_HANDLE* handle) const;
    bool checkDeviceByPJLEcho(const std::string& address);
    bool openDeviceConnection(const std::string& model, const std::string& address);
    bool closeDeviceConnection();
    bool certifyDevicePassword(const std::string& address, const std::string& password);
    bool isPinIDSettingEnabled(const std::string& address);
    // Reads the engine's list: into the buffer (synchronous) or, without one, asynchronously
    // with the read callback. Sets the read kind.
    bool readDeviceItems(int readKind, const std::string& address, char* buffer, int bufferSize,
                         int* length);
    int readKind() const { return m_device.readKind(); }
    // Writes records through Devora_SetProfileItemVer2; shows
    // lang::kStringWarning/kStringDeviceDidNotTakeList when refused.
    bool writeProfileItems(const std::string& address, const SERVER_PROFILE_RECORD_VER2* records,
                           int count);
    // Reads the device's list synchronously into the verify store (its limits those of the
    // working store); true when a whole reply came.
    bool readDeviceList(const std::string& address);
    // The ids of the working store's items that the device's list in the verify store does not
    // hold as the user has them, of one kind or (kind -1) of both, in the order a message names
    // them: live items missing or different there, and items there the user deleted or does not
    // have (the rows of a list the device gives cut short are not counted as missing).
    std::vector<std::string> itemsNotOnDevice(int kind = -1);
    // A note the message of this write ends with (a string id): the engine left part of the
    // write unsent. The write's read-back then runs even when the engine reports the write
    // failed, and tells what the device holds.
    void noteWriteLeftOut(int stringId) { m_writeLeftOut = stringId; }
    // An item the device changed since the working store's reference (the device copy) was read,
    // whose version on the device is not the one the user has: its id and its name.
    struct DeviceChange {
        enum Kind { Changed, Removed, Added } kind;
        std::string id;
        std::string name;
    };
    // Compares the device's list in the verify store with the device copy: the items the device
    // changed, removed or added meanwhile whose version there differs from the working store's,
    // changed and removed ones in the device copy's order, then the added ones in the device's.
    // differs (when given) is set when the device's list differs from the device copy at all
    // (also where the device now holds what the user has, or in the rows it did not take).
    std::vector<DeviceChange> deviceChangesSinceRead(bool* differs = nullptr);
    // The device changes as a message lists them ("changed #01 Ann, #02 Bob; removed #05; added
    // #07 and 3 more"), at most kShownDeviceChanges names.
    std::string deviceChangesText(const std::vector<DeviceChange>& changes) const;
    static constexpr size_t kShownDeviceChanges = 6;
    // Reads the device list again after a write and takes it as the reference
    // (reconcileWithDevice). True when the device holds what the working store holds; a
    // mismatch names the entries that differ; a list that cannot be read back is reported (as
    // the write's refusal when refused is set) and leaves the reference to be read before the
    // next write.
    bool verifyDeviceWrite(const std::string& address, bool refused = false);
    void standardReadAllFromDevice(Replies* replies);
    // Writes the working store's changes (menu action 14, the close query): any confirmation
    // first, then the write and its read-back on a worker thread behind the progress page
    // while the shell's window keeps painting; the status line says what was written.
    int writeAllToDevice(Replies* replies);
    // True while a write and its read-back run on their worker.
    bool deviceWriteRunning() const { return m_deviceWorkRunning; }
    // Runs device work on a worker thread while the shell shows the progress page (on the
    // user-interface thread; only the progress page's requests are taken meanwhile); its result.
    // Without a shell callback the work runs at once.
    bool runBehindProgressPage(const std::function<bool()>& work);
    // The working store's indexes in the order a write sends them: the items the device holds
    // in the device's order, then the items new to it, oldest first (deleted ones included).
    std::vector<int> writeOrder();
    // Makes the device's list in the verify store the reference: the device copy and the
    // working store take it in the device's order; an item the user deleted that the device
    // still holds stays marked deleted, an item of the working store the device does not hold
    // as shown stays marked (changed, or added when the device lacks it), after the device's.
    // The items of the ids in fromDevice take the device's version (or leave the working store
    // when the device does not hold them), whatever the user did to them. The user keeps their
    // place: the shown group, the column sort and the selected item (else its nearest
    // neighbour) stay as far as the device's list still holds them.
    void reconcileWithDevice(const std::set<std::string>& fromDevice = {});

    // ---- What a read of the device's list did not take

    // A member of a group on the device that the group read from the list does not hold.
    struct UntakenMember {
        std::string group;  // the group's number
        std::string member; // the member as the device lists it
        int reasonId = 0;   // kStringMemberNumberOutside (the store's entry range) or
                            // kStringMemberNotEntryNumber
    };
    struct UnreadRows {
        int deviceRows = 0;         // rows of the device's list
        int unread = 0;             // of them, the rows the store does not hold
        std::map<int, int> reasons; // reason (kUnread*) -> rows
        std::vector<UntakenMember> members;
    };
    // A parser of a device list reports each row it refuses, with its reason.
    void noteUnreadRow(int store, int reasonId);
    // A parser of a device list reports each member it leaves out of a group it takes.
    void noteUntakenMember(int store, UntakenMember member);
    // An engine whose device list comes cut to what the list holds gives the number of rows the
    // device has.
    void setDeviceRowCount(int store, int rows);
    const UnreadRows& unreadRows(int store) const {
        return m_unread[static_cast<size_t>(store >= 0 && store <= kStoreVerify ? store : 0)];
    }
    // Parses a device list into a store through the engine's parser and counts what the store
    // did not take.
    bool parseDeviceList(const char* data, int length, int store);
    // The reasons of the working store's rows not taken, as one text ("150 with a number ...").
    std::string unreadReasonsText(int store) const;
    // The group members a store's read left out, as one text ("#100 of G01 (a number outside
    // #01 to #99); ..."); empty when there are none.
    std::string untakenMembersText(int store) const;
    // What the working store's read did not take (rows and group members), as the warning after
    // the first read says it; empty when it took everything.
    std::string unreadListText() const;
    void selectDeviceAndRead(const std::string& menuText, Replies* replies);
    bool askDevicePassword(const std::string& address);
    // The read callback of the list engines (on the device library's worker thread): the
    // operation mark cleared, the target store cleared and given the model's limits, the progress
    // page ended, the reply parsed (another device's through parseOtherDeviceReply), the list or
    // the import page shown; a failed read shows lang::kStringWarning/kStringDeviceDoesNotAnswer
    // and ends the engine after the first read; a first read whose list the parser did not take
    // whole warns with lang::kStringWarning/kStringUnreadEntriesNotShown.
    void standardDeviceItemsReceived(const char* data, int length);
    // Another device's reply into the import store: the store cleared and given the model's
    // limits, the text converted for this model (convertCsvForTarget), line 1 present (else
    // lang::kStringOtherDeviceListUnreadable), the lines within the maximums (otherDeviceListFits,
    // else lang::kStringOtherDeviceHoldsTooManyEntries; a text of one line is not counted), parsed
    // whole (parseDeviceItems, else lang::kStringOtherDeviceListUnreadable). 0 when taken, else
    // that id.
    int standardParseOtherDeviceReply(const char* data, int length);

    // ---- Messages

    bool postCaption(Replies* replies);
    bool postStatusText(int stringId, Replies* replies);
    // A status text as it stands, and the item-count text (status text -1) with what the device
    // holds beyond the list.
    bool postStatusLine(const std::string& text, Replies* replies);
    std::string statusLine();
    bool postEndDialog(Replies* replies, int result);
    bool postListDefinition(Replies* replies);
    bool postListRefresh(Replies* replies);
    // A zeroed list definition with columnCount columns (title blocks, default fonts) and
    // rowCount rows of columnCount cells each (text blocks, default fonts), in the block layout
    // freeListDefinition frees (request 11 frees it so); nullptr when out of memory. For engines
    // whose main list is not an item store.
    ENGINE_LIST_DEFINITION* allocListDefinition(int columnCount, int rowCount);
    void freeListDefinition(ENGINE_LIST_DEFINITION* definition);
    // Allocates a text block holding text (cut to 511 bytes); nullptr when out of memory.
    static char* allocText(const std::string& text);

    // ---- Main list

    struct ColumnSettings {
        int style = ENGINE_LVS_REPORT;
        struct Column {
            bool shown = false;
            int position = 0;
            int width = 0;
            int columnIndex = 0;
        };
        std::array<Column, 3> columns;
    };
    ColumnSettings loadListColumnSettings() const;
    bool isColumnSettingUnchanged() const;
    // Sets the width of the column at a view position (in memory and in the host file).
    bool setColumnWidthAt(int width, int position);
    bool standardBuildListDefinition(ENGINE_LIST_DEFINITION* definition);
    int onListClick(int row, Replies* replies, int kind);
    int onListDoubleClick(int row, Replies* replies);
    int onListColumnClick(int column, Replies* replies);
    int onListColumnsChanged(const int* widths, int count, Replies* replies);

    // ---- Pages and controls: the page and control tables are a part, engine/page-tables.h

    PageTables& pageTables() { return m_pageTables; }
    // During buildPages: the page record of a new page (record 1, 2, ... in order).
    Page& addPage(int pageId, int kind, int titleStringId, int focusControlId, int controlCount) {
        return m_pageTables.addPage(pageId, kind, titleStringId, focusControlId, controlCount);
    }
    // During buildPageControls: the next control record (index 1, 2, ...), set to its id and
    // kind with the builders' defaults.
    Control& nextControl(int id, int kind) { return m_pageTables.nextControl(id, kind); }
    Page* findPage(int pageId) { return m_pageTables.findPage(pageId); }
    Control* control(int index) { return m_pageTables.control(index); }
    int controlCount() const { return m_pageTables.controlCount(); }
    Control* findPageControl(int pageId, int controlId) {
        return m_pageTables.findPageControl(pageId, controlId);
    }
    int findPageControlIndex(int pageId, int controlId) {
        return m_pageTables.findPageControlIndex(pageId, controlId);
    }
    FocusControl pageFocusControl(int pageId) { return m_pageTables.pageFocusControl(pageId); }
    std::optional<std::string> pageControlText(int pageId, int controlId) {
        return m_pageTables.pageControlText(pageId, controlId);
    }
    void clearMainListRows();
    // The formatted text of a text source (its string or fixed text with the setting's value).
    std::string formattedText(const TextSource& source, int pageId, int index);
    void* makeControlState(int pageId, bool refill, int index);
    void freeControlState(int kind, void* block);

    // ---- Rules and events

    bool isControlAffected(int pageId, const Control* changed, const Control* control);
    int controlState(int pageId, int index);
    bool evaluateControlRule(int pageId, int index, const ControlRule& rule);
    bool isPageModified(int pageId);
    FocusControl nextFocusControl(int pageId, const Control* changed);
    int standardDispatchControlEvent(Replies* replies, int pageId, int controlId,
                                     const std::string& text, int length);
    // Runs a button's actions (its click).
    int onButtonClicked(Replies* replies, int pageId, Control& button);

    // ---- Setting values

    std::optional<std::string> settingValue(int pageId, int index, int source, int argument);
    // Writes a setting; false, with the reason as the thread's last error, when it could not be
    // written (a read-only source or a text the source ignores is no failure).
    bool setSettingValue(const std::string& text, int source, int argument);
    // Tells the user that the settings could not be saved to a settings file, naming it and the
    // reason (the thread's last error, left by the failed write).
    void showSettingsNotSaved(const std::string& file);
    // Writes the page's values to their settings; false after a failed range check, or after a
    // value that could not be written (the user is told the file and the reason).
    bool applyPage(int pageId);
    bool resetPageToDefault(int pageId);
    bool checkEditValueRange(int index, int pageId);
    // Value names: device value <-> display text of the string module.
    std::string displayTextToValue(const std::string& text) const;
    std::optional<std::string> valueToDisplayText(const std::string& value) const;

    // ---- Page messages and commands

    bool postPageMessage(int pageId, int code, const Control* changed,
                         std::optional<FocusControl> focus, Replies* replies);
    bool isPageOpen(int pageId) const { return m_pageTables.isPageOpen(pageId); }
    // Takes a page out of the open pages, with its child and tab pages.
    void closeOpenPage(int pageId) { m_pageTables.closeOpenPage(pageId); }
    void clearOpenPageList() { m_pageTables.clearOpenPageList(); }
    const std::vector<int>& openPages() const { return m_pageTables.openPages(); }
    void sendControlDisabled(int pageId, int controlId);
    int standardDispatchUIEvent(Replies* replies, ENGINE_UI_EVENT& event);
    int onShortcutKey(int key, Replies* replies);
    void deleteSelectedItem(Replies* replies);
    void deleteAllItems(Replies* replies);
    void standardOpenItemEditPage(Replies* replies);
    void exportCsvFile(Replies* replies);
    void importCsvFile(Replies* replies);
    void standardShowHelp();
    bool saveItemPage(Replies* replies, int pageId);
    bool findTextInList(Replies* replies, int pageId, Control& button, const ButtonAction& action);
    // Copies the selected rows of a page list into the working store (or a target list); false
    // when the list has no room for them all (nothing copied).
    bool copyListRowsToStore(Replies* replies, int pageId, const ButtonAction& action);
    // Whether a merge of needed new items fits the room the list has for them; when it does not,
    // the user is told how many fit and how many do not (and, with deletedHoldPlaces, that items
    // marked for deletion keep their places until the write), and nothing is to be taken.
    bool mergeFits(int needed, int room, bool deletedHoldPlaces);
    void removeListRows(Replies* replies, int pageId, const ButtonAction& action);
    bool fillDialogListRows(Control& list, int pageId);
    int sortDialogList(Replies* replies, int pageId, int controlId, int column);
    int activateDialogListItem(Replies* replies, int pageId, int controlId, int row);
    // Checks the text against the allowed characters (and the character checker when asked and
    // loaded); at the first refused character the text and length are cut there and it fails.
    bool checkAllowedChars(std::string& text, int& length, bool useChecker);
    // Refuses a text that would break a device CSV row or a PJL line (comma, quote, CR, LF,
    // ESC); true when clean.
    static bool isCsvFieldSafe(const std::string& text);
    // The number of characters of the allowed-character table.
    static size_t allowedCharacterCount();
    // A whole decimal number with an optional leading minus; nothing for anything else.
    static std::optional<int64_t> parseSignedNumber(const std::string& text);
    // An edit bound in sign and magnitude (top bit = negative).
    static int64_t decodeBound(int bound);

    // ---- CSV files: the CSV part, engine/csv-files.h

    CsvFiles& csv() { return m_csv; }
    const CsvFiles& csv() const { return m_csv; }
    using CsvRow = CsvFiles::CsvRow;
    using ListFault = CsvFiles::ListFault;
    using ListFile = CsvFiles::ListFile;
    std::optional<std::vector<CsvRow>> readCsvFile(const std::string& path, int* badLine) const {
        return m_csv.readCsvFile(path, badLine);
    }
    static std::optional<std::vector<CsvRow>> parseCsvText(const std::string& text, int* badLine) {
        return CsvFiles::parseCsvText(text, badLine);
    }
    static std::optional<std::vector<CsvRow>>
    rowsOf(const std::string& text, int* badLine,
           const std::function<std::optional<std::string>(const std::string&)>& fieldText) {
        return CsvFiles::rowsOf(text, badLine, fieldText);
    }
    bool writeCsvFile(const std::string& path, const std::vector<CsvRow>& rows) const {
        return m_csv.writeCsvFile(path, rows);
    }
    std::optional<ListFile> readListFile(const std::string& path, int fallback,
                                         ListFault* fault) const {
        return m_csv.readListFile(path, fallback, fault);
    }
    std::optional<std::string> listFieldText(const std::string& field) const {
        return m_csv.listFieldText(field);
    }
    bool writeExportFile(const std::string& path, std::string_view text) const {
        return CsvFiles::writeExportFile(path, text);
    }
    static bool fitsDeviceField(const std::string& value, size_t fieldSize) {
        return CsvFiles::fitsDeviceField(value, fieldSize);
    }
    static bool quoteDeviceField(const std::string& value, char* field, size_t fieldSize) {
        return CsvFiles::quoteDeviceField(value, field, fieldSize);
    }
    static int characterCount(const std::string& text) { return CsvFiles::characterCount(text); }
    static bool recordCarries(std::string_view text) { return CsvFiles::recordCarries(text); }
    // Shows why an import was refused: "Line n of the file: <reason>; nothing was imported.", or
    // the reason alone for the file as a whole.
    void showListFault(const ListFault& fault);
    // Tells the user that a value is too long for the device record, naming the field (a string
    // id) and the bytes the device holds of it.
    void showValueTooLong(int labelId, size_t fieldSize);

    // ---- Item stores: the store part, engine/item-stores.h

    ItemStores& itemStores() { return m_stores; }
    const ItemStores& itemStores() const { return m_stores; }
    ItemStore& store(int index) { return m_stores.store(index); }
    // Clears the three stores (and what their last device reads did not take).
    void initItemStores();
    void initImportItemStore();
    void setItemIdRange(const std::string& minId, int store, const std::string& maxId) {
        m_stores.setItemIdRange(minId, store, maxId);
    }
    void setGroupIdRange(const std::string& minId, int store, const std::string& maxId) {
        m_stores.setGroupIdRange(minId, store, maxId);
    }
    void setItemDefValue(int list, int store, const std::string& text) {
        m_stores.setItemDefValue(list, store, text);
    }
    int countItemDefChoices(int store, int list) const {
        return m_stores.countItemDefChoices(store, list);
    }
    // Adds or replaces an item (see the store rules); false when refused (a full store).
    bool addItem(const ItemHeader& record, int store) { return m_stores.addItem(record, store); }
    bool itemExists(const ItemHeader* record, int store) {
        return m_stores.itemExists(record, store);
    }
    bool isItemUnchanged(const ItemHeader& record, int store) {
        return m_stores.isItemUnchanged(record, store);
    }
    int findItemById(int store, const std::string& id) const {
        return m_stores.findItemById(store, id);
    }
    void markItemState(int store, int state, int index, const std::string& id) {
        m_stores.markItemState(store, state, index, id);
    }
    bool isItemInGroup(int index, int store, const std::string& group) {
        return m_stores.isItemInGroup(index, store, group);
    }
    int countEntriesInGroup(int store, const std::string& group) {
        return m_stores.countEntriesInGroup(store, group);
    }
    void removeMemberFromGroups(int store, const std::string& entryId) {
        m_stores.removeMemberFromGroups(store, entryId);
    }
    int freeGroupNumbers(int store, std::string* out) {
        return m_stores.freeGroupNumbers(store, out);
    }
    int freeEntryNumbers(int store, std::string* out, int ignoreIndex) {
        return m_stores.freeEntryNumbers(store, out, ignoreIndex);
    }
    // The item indexes of the current group's rows in store order (the ".." row not included):
    // every live item at the root, the group's live member entries inside a group.
    std::vector<int> currentGroupRows(int store) { return m_stores.currentGroupRows(store); }
    int countItemsInCurrentGroup(int store) { return m_stores.countItemsInCurrentGroup(store); }
    int itemIndexOfRow(int store, int row) { return m_stores.itemIndexOfRow(store, row); }
    std::string listCellText(int store, int row, int column, int* image);
    void setSelectedRow(int store, int shellRow) { m_stores.setSelectedRow(store, shellRow); }
    int selectedRow(int store) { return m_stores.selectedRow(store); }
    bool changeCurrentGroup(int store, int shellRow, Replies* replies);
    int activateGroupRow(int kind, int shellRow, Replies* replies);
    bool findItemByText(int store, const std::string& text) {
        return m_stores.findItemByText(store, text);
    }
    void reconcileItemStates() { m_stores.reconcileItemStates(); }
    void sortListByColumn(int field) { m_stores.sortListByColumn(field); }
    // Live (not deleted) entries and groups, and items carrying a change mark.
    int countLiveItems(int store, int kind) { return m_stores.countLiveItems(store, kind); }
    int countChangedItems(int store) { return m_stores.countChangedItems(store); }
    // The merge running on a store (nullptr none).
    StoreMerge* merging(int store) const { return m_stores.merging(store); }

    // The state of an asynchronous device read.
    using DevoraWorker = DeviceBinding::ReadWorker;

private:
    // isItemInGroup of every item of a store, the group's members read once.
    std::vector<bool> itemsInGroup(int store, const std::string& group) {
        return m_stores.itemsInGroup(store, group);
    }
    // The control kinds build on the page steps below (fillDialogDescriptor, postPageUpdate, ...).
    friend class ControlKind;

    void resetState();
    // Lets go of the current read (a late callback is then ignored) and starts a fresh state.
    void resetDeviceWorker() { m_device.resetWorker(this); }
    int dispatch(int request, void* param, Replies* replies);
    // standardInit (withDevice) and initWithoutDevice.
    int initialise(void* param, Replies* replies, bool withDevice);
    void startCharacterChecker();
    // Ends and frees the character checker when it runs.
    void stopCharacterChecker();
    // Frees the dialog and string language modules that are loaded.
    void freeLanguageModules() { m_languageModules.free(); }
    bool createPageTable();
    bool createControlTable();
    void freePageAndControlTables() { m_pageTables.clear(); }
    void buildMainListControl(Control& control);
    bool buildMenuBarBlock(Replies* replies, bool statesOnly);
    // The menu part's states computed with the engine's rules.
    void computeMenuStates(bool* changed, bool* hiddenChanged, bool full);
    bool fillDialogDescriptor(int pageId, ENGINE_DIALOG* descriptor, int code,
                              const Control* changed, std::optional<FocusControl> focus);
    void freeDialogDescriptorData(ENGINE_DIALOG* descriptor);
    void postPageUpdate(Replies* replies, int pageId, const Control* changed,
                        std::optional<FocusControl> focus = std::nullopt);
    bool addEditTextToListBox(int pageId, int sourceId, int listId);
    bool deleteListBoxItem(int pageId, int controlId);
    bool clearEditControl(int pageId, int controlId);
    int onEditChanged(Replies* replies, int pageId, Control& control, const std::string& text,
                      int length);
    bool unloadDevora() { return m_device.unload(); }
    static void deviceReadTrampoline(const char* text, int32_t length);
    bool isAffectedWalk(int pageId, const Control* changed, const Control* control,
                        std::vector<const Control*>& path);
    bool evaluateRuleWalk(int pageId, int index, const ControlRule& rule, std::vector<int>& path);
    bool controlRulesHold(int pageId, int index, std::vector<int>& path);
    std::string itemText(int store, int index, int field, int* image);

    EngineHooks& m_hooks;
    EngineBuild m_build;

    // Protocol. Written at every request, read by the read callback on Devora's worker too.
    std::atomic<ENGINE_CALLBACK> m_callback{nullptr};
    std::atomic<HWND> m_owner{nullptr};
    std::string m_commandLine;

    // Start-up.
    LanguageModules m_languageModules;
    HMODULE m_charCheck = nullptr;
    int (*m_charcheckCheck)(const void*, int, const char*) = nullptr;
    // The conversion library once a conversion has loaded it, until the engine ends.
    mutable HMODULE m_converter = nullptr;
    void freeConverter();
    MEMSHARE_HANDLE* m_share = nullptr;

    // Parts.
    Settings m_settings;
    CsvFiles m_csv{m_settings, [this](std::string_view text) { return convertCsvForTarget(text); }};

    DeviceBinding m_device{m_settings};

    // Tables.
    PageTables m_pageTables;
    MenuTables m_menuTables;
    bool m_warningShowing = false;

    ColumnSettings m_columnSettings;
    // The column settings as last read, with the identity of the file they were read from: a
    // list build reads them again only when the file has changed.
    mutable std::string m_keptColumnsFile; // empty: none kept
    mutable ColumnSettings m_keptColumns;

    // The item stores, with the engine's group members and field texts.
    ItemStores m_stores{[this](ItemHeader& group) { return m_hooks.groupMembers(*this, group); },
                        [this](int store, int index, int field, int* image) {
                            return m_hooks.itemFieldText(*this, store, index, field, image);
                        }};

    // What each store's last device read did not take.
    std::array<UnreadRows, kStoreCount + 1> m_unread;
    // A write whose read-back failed leaves the device's list to be read before the next write.
    bool m_referenceStale = false;
    // Where the user was in the working store when a read of the whole list began: the read
    // shows that place again (keepPlace, restorePlace).
    struct ListPlace {
        ItemStores::SelectionPlace selection;
        std::string group = kRootPlace;
        int sortedColumn = -1;
        std::array<bool, kSortFlagCount> sortFlag = {};
    };
    ListPlace m_readPlace;
    ListPlace keepPlace();
    void restorePlace(const ListPlace& place);
    // A write and its read-back run on their worker (the UI thread runs the progress page).
    bool m_deviceWorkRunning = false;
    // While a write runs, its refusal (lang::kStringDeviceDidNotTakeList) is held until the
    // read-back has shown what the device holds.
    std::atomic<bool> m_holdingRefusal{false};
    std::atomic<bool> m_refusalHeld{false};
    // The device writes of writeAllToDevice, on the worker: a stale reference read first, the
    // confirmation of rows a write would remove or leave, the write and its read-back. changes:
    // the changes that reached the device.
    bool writeAndConfirm(const std::string& address, int* changes);
    bool confirmUnreadRows();
    // Before a write, with the device's list just read into the verify store: the changes the
    // device made since the reference was read are named and the user chooses to keep the
    // device's version of them and write the rest (the working store takes them) or to write
    // nothing (false; nothing changes).
    bool takeDeviceChanges();
    // The note of the write under way (noteWriteLeftOut), 0 none.
    std::atomic<int> m_writeLeftOut{0};
};

// Whether a Framework is bound to the library's read callback (the one whose entry ran last).
Framework* activeFramework();

} // namespace engine
