// The menu of the menu-setting program without its windows: the item table built from the
// definition file, the tree of rows, the values read from the device, the labels, the
// dependencies between items, and the write of the changed values. A view shows the tree and puts
// widgets over the items' controls; it calls the operations below on the user interface thread
// and redraws from the table and the tree afterwards (or when the observer tells it to).
//
// Message boxes the menu logic asks (an item's MBTEXT, the write-and-reload question, a button's
// confirmation) go through the UI services of platform/ui.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "velmora/model/errors.h"
#include "velmora/model/ini.h"
#include "velmora/model/item-table.h"
#include "velmora/model/printer-connection.h"
#include "velmora/model/program.h"

namespace velmora::model {

// The outcome of writing the changed values.
enum class WriteResult {
    Failed = 0,         // the connection refused or could not deliver the job; all stays changed
    Written = 1,        // the job was delivered; the written values are the new references
    NothingToWrite = 2, // no changed item gave a value to write; nothing was sent
    Cancelled = 3,      // the device's values changed since they were read and the user chose to
                        // write nothing; all stays as it was
};

// What the view hears from the model.
class MenuObserver {
public:
    virtual ~MenuObserver() = default;
    // The tree was emptied or rebuilt, or rows were deleted.
    virtual void treeChanged() {}
    // An item's control or label changed.
    virtual void rowChanged(int /*row*/) {}
};

class MenuModel {
public:
    MenuModel(ProgramContext& context, PrinterConnection& printer);
    MenuModel(const MenuModel&) = delete;
    MenuModel& operator=(const MenuModel&) = delete;

    void setObserver(MenuObserver* observer) { m_observer = observer; }

    // ----- loading (the port opened by start-up is used by the first load)
    // First load: opens the definition and string files (raising their errors), then
    // reloadFromPrinter.
    void initMenuView();
    // Rebuilds the item table and the tree and reads every value; closes the port. Raises
    // IDS_NOT_OPEN_PRINTER when the port does not open; any error closes the port first.
    int reloadFromPrinter();
    // Enters the administrator mode and reloads.
    int reloadOpenPort();
    // Leaves the administrator mode: its groups leave the tree.
    void removeAdminItems();
    // Re-inserts the items into an emptied tree (deleted rows stay out).
    bool rebuildTree();

    // ----- the steps of a load, in order
    void buildMenuTree();
    void insertTreeItems();
    void readAndApplyAll();
    void readAllValues();
    void removeItemsWithoutValue();
    void removeEmptyGroups();
    std::vector<std::string>& readUserTypeList(std::vector<std::string>& names);

    // ----- values and labels
    void applyItemValue(int row, const std::string& list, const std::string& number1,
                        const std::string& number2, const std::string& current, int noSplit);
    std::string setupNumericControl(int row, const std::string& list, std::string cur);
    static std::string formatNumberText(const std::string& value, const std::string& number,
                                        const std::string& format);
    static std::string calcGraphPercent(const std::string& total, const std::string& rest,
                                        const std::string& format);

    // ----- dependencies
    // Re-reads the items a list influences (row: the list); with an MBTEXT only asks it.
    int reloadItem(int row);
    // Refills the option list that depends on the list of row; value is its new device value.
    void updateDependentItems(const std::string& value, int row);
    void applyDisplayDependencies();
    int confirmSetAndReload();
    // Writes the changed values, then reads all values again.
    int onApplyAndReload();

    // ----- editing
    // The user chose the shown entry of an item's list: records it and makes the requests of
    // the list (reload, refill, write-and-reload) when the choice changed.
    void chooseListEntry(int row, size_t shownIndex);
    // The item's control is left: unless hideOnly, its label shows the control's value in the
    // colour of a changed or unchanged value (keepVisibility keeps the label's visibility).
    void closeItemControl(int row, bool hideOnly, bool keepVisibility);
    // The text an item's control shows: a list's selection, an address; empty for others.
    std::string getItemControlText(int row) const;
    int isAnyValueChanged() const;
    int isAdminValueChanged() const;
    void resetChanges();
    // Sends a button item's commands or print file (after its confirmation, if any).
    void pressButton(int row);

    // ----- writing
    // Writes the changed values in one job, then reads the values back: Written only when the
    // device confirmed the job and holds every value written. An item whose value the device
    // does not hold keeps it as a change (its label keeps the changed colour); every other item
    // takes the device's value as its reference.
    // Before the job the device's values are read again: when the device changed an item since
    // its value was read here (another session wrote to it) and holds for it a value other than
    // the one shown, the user is told which items and keeps the device's values of them and
    // writes the rest, or writes nothing (Cancelled). When they cannot be read, nothing is
    // written (Failed).
    WriteResult writeChangedSettings();

    // ----- state
    const ItemTable& table() const { return m_table; }
    ItemTable& table() { return m_table; }
    const MenuTree& tree() const { return m_tree; }
    bool isAdminMode() const { return m_adminMode; }
    bool isMenuAllEnabled() const { return m_menuAllEnabled; }
    const std::vector<std::string>& userTypeNames() const { return m_userTypes; }
    ProgramContext& context() { return m_context; }
    // True when the row has a tree row that was not deleted.
    bool inTree(int row) const;
    // Deletes an item's tree row; its row and the rows of the items under it become deleted.
    void deleteTreeRow(TreeHandle item);

private:
    void loadItemDefinition(int i);
    std::string resolveDisplayState(const std::string& section);
    void getItemPjlCommands(int i);
    void createItemControl(int i);
    ListControl* listAt(int row) const;
    std::string selectedValueOf(int row) const;
    std::string stringText(const std::string& key) const;
    int askUser(const std::string& key, uint32_t style) const;
    int askUserText(const std::string& text, uint32_t style) const;
    bool isChangedControl(int row) const;
    // The read-back of a write (written: the rows whose values went out); true when the device
    // holds each of them.
    bool readBackWrittenValues(const std::vector<int>& written);
    // The device's values before a write, against the references (writeChangedSettings): the
    // changes the device made are named and taken, or (cancelled, or the values not read)
    // every control is left as it was.
    enum class DeviceCheck { Taken, Cancelled, NotRead };
    DeviceCheck takeDeviceChanges();
    // Reads every value with the port opened for it and closed after; false when they could not
    // be read.
    bool readAllValuesOnce();
    // Text items written without quotes are upper-cased by the device: such a text is compared
    // without regard to case.
    bool comparedInCapitals(int row, const ItemControl& control) const;
    // The reading of reloadItem: items influenced by the list row, with its value v.
    void rereadInfluencedItems(int row, const std::string& v);
    // Runs steps with the port open; closes it afterwards, also when a step raises an error.
    void runThenClosePort(const std::function<void()>& steps);
    void notify(int row) const;
    void notifyTree() const;

    // ----- the steps of writeChangedSettings
    // The value to write for item i when its control holds a change, or empty; command is the
    // item's write command and becomes the SET command an influencing list's value chooses.
    std::string valueToWrite(int i, std::string& command) const;
    std::string listValueToWrite(int i, const ListControl& list, std::string& command) const;
    // Raises IDS_DISABLE_ST for a text that would end or split the PJL line.
    std::string textValueToWrite(int i, const TextControl& edit, const std::string& command) const;
    std::string numberValueToWrite(int i, const NumberControl& number, std::string& command) const;

    // ----- the steps of readAllValues
    // The last command of the items read on their own and its answer: an item whose command
    // was just sent takes that answer without a second exchange.
    struct LastRead {
        std::string command;
        std::string answer;
    };
    // The device's variable list, unless the model file's NOTVARIABLE is "1"; raises
    // IDS_READFALSE when it cannot be read.
    void readDeviceVariables(std::vector<std::string>& names, std::vector<std::string>& values);
    // The read commands of every plain item, for one job; an item with a judge command (BDISSET)
    // leaves the tree when the device's answer to it disables the item.
    std::vector<std::string> gatherBulkCommands();
    void addBulkCommands(const ItemRow& row, const std::string& section,
                         std::vector<std::string>& commands) const;
    // The items by read command, in table order (with plainNamesOnly, only the commands that
    // are variable names, without "@"): a load matches each answer to its items in one step.
    using RowsByCommand = std::unordered_map<std::string, std::vector<int>>;
    RowsByCommand rowsByCommand(bool plainNamesOnly) const;
    // Items read by a plain variable name take the variable's value.
    void applyVariableValues(const std::vector<std::string>& names,
                             const std::vector<std::string>& values);
    // The answers of the bulk job, by command index.
    void applyBulkAnswers(const std::vector<std::string>& commands,
                          const std::vector<std::string>& answers);
    // The items an answer of the bulk job can go to: by read command, and the items of two
    // commands joined by "*" (which take the answer of a command their text holds).
    struct BulkRows {
        RowsByCommand byCommand;
        std::vector<int> twoCommands;
    };
    // Answer k to the first item that sent command; the count of answers after k that the item
    // took as well (its second number or its current value).
    size_t applyBulkAnswer(const BulkRows& rows, const std::string& command,
                           const std::vector<std::string>& answers, size_t k);
    // The items read by themselves, in table order: the lists that refill a dependent list, and
    // the items read by BIN, GETOPTION, an influencing list or SUBJECT.
    void readItemsOnTheirOwn();
    void readBinItem(int i, LastRead& last);
    void readOptionItem(int i, LastRead& last);
    void readInfluencedItem(int i, int source, LastRead& last);
    // The value of an influencing list without a selection, read by its command (only a PJL
    // command, "@..."); empty otherwise. It becomes the list's current value.
    std::string readInfluencingValue(int source, LastRead& last);
    void readSubjectItem(int i, const std::string& subject, LastRead& last);

    ProgramContext& m_context;
    PrinterConnection& m_printer;
    MenuObserver* m_observer = nullptr;
    DefinitionFile m_menuIni;
    StringFile m_strings;
    ItemTable m_table;
    MenuTree m_tree;
    std::vector<std::string> m_userTypes;
    bool m_menuAllEnabled = true;
    bool m_firstLoad = true;
    // The definition and string files were just read whole (by initMenuView for its load).
    bool m_filesRead = false;
    bool m_adminMode = false;
};

} // namespace velmora::model
