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
};

// What the view hears from the model.
class MenuObserver {
public:
    virtual ~MenuObserver() = default;
    // The tree was emptied or rebuilt, or rows were deleted.
    virtual void TreeChanged() {}
    // An item's control or label changed.
    virtual void ItemChanged(int /*row*/) {}
};

class MenuModel {
public:
    MenuModel(ProgramContext& context, PrinterConnection& printer);
    MenuModel(const MenuModel&) = delete;
    MenuModel& operator=(const MenuModel&) = delete;

    void SetObserver(MenuObserver* observer) { m_observer = observer; }

    // ----- loading (the port opened by start-up is used by the first load)
    // First load: opens the definition and string files (raising their errors), then
    // ReloadFromPrinter.
    void InitMenuView();
    // Rebuilds the item table and the tree and reads every value; closes the port. Raises
    // IDS_NOT_OPEN_PRINTER when the port does not open; any error closes the port first.
    int ReloadFromPrinter();
    // Enters the administrator mode and reloads.
    int ReloadOpenPort();
    // Leaves the administrator mode: its groups leave the tree.
    void RemoveAdminItems();
    // Re-inserts the items into an emptied tree (deleted rows stay out).
    bool RebuildTree();

    // ----- the steps of a load, in order
    void BuildMenuTree();
    void InsertTreeItems();
    void ReadAndApplyAll();
    void ReadAllValues();
    void RemoveItemsWithoutValue();
    void RemoveEmptyGroups();
    std::vector<std::string>& ReadUserTypeList(std::vector<std::string>& names);

    // ----- values and labels
    void ApplyItemValue(int row, const std::string& list, const std::string& number1,
                        const std::string& number2, const std::string& current, int noSplit);
    std::string SetupNumericControl(int row, const std::string& list, std::string cur);
    static std::string FormatNumberText(const std::string& value, const std::string& number,
                                        const std::string& format);
    static std::string CalcGraphPercent(const std::string& total, const std::string& rest,
                                        const std::string& format);

    // ----- dependencies
    // Re-reads the items a list influences (row: the list); with an MBTEXT only asks it.
    int ReloadItem(int row);
    // Refills the option list that depends on the list of row; value is its new device value.
    void UpdateDependentItems(const std::string& value, int row);
    void ApplyDisplayDependencies();
    int ConfirmSetAndReload();
    // Writes the changed values, then reads all values again.
    int OnApplyAndReload();

    // ----- editing
    // The user chose the shown entry of an item's list: records it and makes the requests of
    // the list (reload, refill, write-and-reload) when the choice changed.
    void ChooseListEntry(int row, size_t shownIndex);
    // The item's control is left: unless hideOnly, its label shows the control's value in the
    // colour of a changed or unchanged value (keepVisibility keeps the label's visibility).
    void CloseItemControl(int row, bool hideOnly, bool keepVisibility);
    // The text an item's control shows: a list's selection, an address; empty for others.
    std::string GetItemControlText(int row) const;
    int IsAnyValueChanged() const;
    int IsAdminValueChanged() const;
    void ResetChanges();
    // Sends a button item's commands or print file (after its confirmation, if any).
    void PressButton(int row);

    // ----- writing
    // Writes the changed values in one job, then reads the values back: Written only when the
    // device confirmed the job and holds every value written. An item whose value the device
    // does not hold keeps it as a change (its label keeps the changed colour); every other item
    // takes the device's value as its reference.
    WriteResult WriteChangedSettings();

    // ----- state
    const CTreeTableAcc& Table() const { return m_table; }
    CTreeTableAcc& Table() { return m_table; }
    const MenuTree& Tree() const { return m_tree; }
    bool IsAdminMode() const { return m_adminMode; }
    bool IsMenuAllEnabled() const { return m_menuAllEnabled; }
    const std::vector<std::string>& UserTypeNames() const { return m_userTypes; }
    ProgramContext& Context() { return m_context; }
    // True when the row has a tree row that was not deleted.
    bool InTree(int row) const;
    // Deletes an item's tree row; its row and the rows of the items under it become deleted.
    void DeleteTreeRow(TreeHandle item);

private:
    void LoadItemDefinition(int i);
    std::string ResolveDisplayState(const std::string& section);
    void GetItemPjlCommands(int i);
    void CreateItemControl(int i);
    ListControl* ListAt(int row) const;
    std::string SelectedValueOf(int row) const;
    std::string StringText(const std::string& key) const;
    int AskUser(const std::string& key, uint32_t style) const;
    bool IsChangedControl(int row) const;
    // The read-back of a write (written: the rows whose values went out); true when the device
    // holds each of them.
    bool ReadBackWrittenValues(const std::vector<int>& written);
    // The reading of ReloadItem: items influenced by the list row, with its value v.
    void RereadInfluencedItems(int row, const std::string& v);
    // Runs steps with the port open; closes it afterwards, also when a step raises an error.
    void RunThenClosePort(const std::function<void()>& steps);
    void Notify(int row) const;
    void NotifyTree() const;

    ProgramContext& m_context;
    PrinterConnection& m_printer;
    MenuObserver* m_observer = nullptr;
    CMenuIni m_menuIni;
    CMenuStringIni m_strings;
    CTreeTableAcc m_table;
    MenuTree m_tree;
    std::vector<std::string> m_userTypes;
    bool m_menuAllEnabled = true;
    bool m_firstLoad = true;
    // The definition and string files were just read whole (by InitMenuView for its load).
    bool m_filesRead = false;
    bool m_adminMode = false;
};

} // namespace velmora::model
