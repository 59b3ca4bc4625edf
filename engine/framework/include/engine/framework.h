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
// The Framework holds what is its own: the start-up and termination, the request dispatch with
// the engine's state (callback, owner, command line, character checker), and the parts it owns,
// each with its own header and state, which the engines call directly: the language modules
// (languageModules()), the settings (settings()), the CSV files (csv()), the menu tables
// (menuTables()) and the menu bar with its commands (menuBar()), the page and control tables with
// the open pages (pageTables()) and the pages' messages, rules and setting values (pages()), the
// device library binding (device()) and the device operations (deviceOps()), the item stores
// (itemStores()), the main window (mainWindow()) and the common commands (commands()); the control
// kinds are objects of their own (engine/control-kinds.h). reset() returns it to the state of a
// freshly loaded library. Each hook has a default that is the framework's standard form; an engine
// overrides what it does its own way and may call the standard form (standard* of the framework or
// its parts) from its override.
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
#include "engine/commands.h"
#include "engine/csv-files.h"
#include "engine/device-binding.h"
#include "engine/device-operations.h"
#include "engine/item-stores.h"
#include "engine/language-modules.h"
#include "engine/main-window.h"
#include "engine/menu-bar.h"
#include "engine/menu-tables.h"
#include "engine/page-tables.h"
#include "engine/pages.h"
#include "engine/protocol.h"
#include "engine/records.h"
#include "engine/replies.h"
#include "engine/settings.h"
#include "lang/ids.h"
#include "memshare/memshare.h"

namespace engine {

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
    // (fw.pageTables().nextControl() hands them out). Standard: nothing.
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
    // Whether a command goes into the context menu. Standard: fw.menuBar().isPopupCommandShown
    // (popupShown and the popup rules against the working store).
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
    // Standard: fw.deviceOps().standardParseOtherDeviceReply.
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
    // The same text for a caller that copies it at once (the list builds), as a view of the
    // item's own bytes or of text, valid until the next call with text or a change of the store;
    // nullopt (the default) when the engine gives the field's texts through itemFieldText
    // alone, for every item alike (a list asks no more for that field). An engine whose fields
    // lie in its records as texts views them there without making a string for each cell.
    virtual std::optional<std::string_view> itemFieldView(Framework&, int, int, int, int*,
                                                          std::string&) {
        return std::nullopt;
    }
    // Sorts the working store again by the column the user last sorted it by (its sortedColumn),
    // in the same direction; nothing when the user has not sorted it. Runs after the store was
    // filled anew from the device.
    virtual void sortListAgain(Framework& fw);
    // Sorts the working store by an item field for the main list (a click on a column header,
    // and sortListAgain): again keeps the field's direction, otherwise it is turned first. The
    // default is ItemStores::sortListByColumn, by the fields' texts; an engine that reads its
    // fields straight from its records may sort there, in the same order.
    virtual void sortItemsByField(Framework& fw, int field, bool again);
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
    const LanguageModules& languageModules() const { return m_languageModules; }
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
    // Whether a local queue serves the command line's device, as the menu state asks at every
    // post. The spooler's answer is a round trip to the print server, so it is kept: looked up
    // at start-up and at each read of the device (refreshDeviceLocalPrinter), and again when a
    // question finds it older than a few seconds, so that a queue the administrator adds or
    // removes while the window is open shows in the menu state soon after.
    bool deviceHasLocalPrinter() const;
    // The command line device's queue looked up afresh; the answer is kept.
    std::optional<LocalPrinter> refreshDeviceLocalPrinter() const;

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

    // ---- Requests

    // Request 7's standard routing: dialog events to the engine's control handlers, list and
    // menu events to the main window and the menu bar, shortcut keys to the commands.
    int standardDispatchUIEvent(Replies* replies, ENGINE_UI_EVENT& event);
    // Allocates a text block holding text (cut to 511 bytes); nullptr when out of memory.
    static char* allocText(const std::string& text);

    // ---- The parts

    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    CsvFiles& csv() { return m_csv; }
    const CsvFiles& csv() const { return m_csv; }
    ItemStores& itemStores() { return m_stores; }
    const ItemStores& itemStores() const { return m_stores; }
    PageTables& pageTables() { return m_pageTables; }
    MenuTables& menuTables() { return m_menuTables; }
    DeviceBinding& device() { return m_device; }
    MenuBar& menuBar() { return m_menuBar; }
    DeviceOperations& deviceOps() { return m_deviceOps; }
    MainWindow& mainWindow() { return m_mainWindow; }
    Pages& pages() { return m_pages; }
    Commands& commands() { return m_commands; }

private:
    // The parts and the control kinds work on the engine's state and on each other.
    friend class ControlKind;
    friend class MenuBar;
    friend class DeviceOperations;
    friend class MainWindow;
    friend class Pages;
    friend class Commands;

    void resetState();
    int dispatch(int request, void* param, Replies* replies);
    // standardInit (withDevice) and initWithoutDevice.
    int initialise(void* param, Replies* replies, bool withDevice);
    void startCharacterChecker();
    // Ends and frees the character checker when it runs.
    void stopCharacterChecker();
    bool createPageTable();
    bool createControlTable();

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
    // The last answer of refreshDeviceLocalPrinter: for which address, whether a queue served
    // it, and when (platform::os::steadyMs) it was looked up.
    struct KeptLocalPrinter {
        bool valid = false;
        std::string address;
        bool found = false;
        uint64_t atMs = 0;
    };
    mutable KeptLocalPrinter m_keptLocalPrinter;
    // The conversion library once a conversion has loaded it, until the engine ends.
    mutable HMODULE m_converter = nullptr;
    void freeConverter();
    MEMSHARE_HANDLE* m_share = nullptr;

    // Parts.
    Settings m_settings;
    CsvFiles m_csv{m_settings, [this](std::string_view text) { return convertCsvForTarget(text); }};
    DeviceBinding m_device{m_settings};
    PageTables m_pageTables;
    MenuTables m_menuTables;
    // The item stores, with the engine's group members and field texts.
    ItemStores m_stores{[this](ItemHeader& group) { return m_hooks.groupMembers(*this, group); },
                        [this](int store, int index, int field, int* image) {
                            return m_hooks.itemFieldText(*this, store, index, field, image);
                        }};
    MenuBar m_menuBar{*this};
    DeviceOperations m_deviceOps{*this};
    MainWindow m_mainWindow{*this};
    Pages m_pages{*this};
    Commands m_commands{*this};
};

// Whether a Framework is bound to the library's read callback (the one whose entry ran last).
Framework* activeFramework();

} // namespace engine
