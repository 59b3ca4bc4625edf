// The menu items: the item table (one row per item section of the definition file, the row's
// index being the item number) and the tree the items are shown in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "velmora/model/controls.h"

namespace velmora::model {

// A row of the tree; 0 is "none".
using TreeHandle = uint32_t;
inline constexpr TreeHandle kNoTreeItem = 0;
// The tree's top level (TVI_ROOT): the parent of top-level rows and the root marker of items
// that have a ROOT key.
inline constexpr TreeHandle kTreeRoot = 0xFFFF0000u;

// The tree of rows as a tree view shows it: each row has a text, a parent (kTreeRoot at the top)
// and children in insertion order. Handles are never used twice in one tree's life.
class MenuTree {
public:
    TreeHandle insertItem(std::string text, TreeHandle parent);
    // Removes the row and every row under it; false for a handle that is not in the tree.
    bool deleteItem(TreeHandle item);
    bool deleteAllItems();
    bool exists(TreeHandle item) const { return m_nodes.count(item) != 0; }
    TreeHandle getParent(TreeHandle item) const;
    // The children of a row, or of the top level for kTreeRoot.
    const std::vector<TreeHandle>& getChildren(TreeHandle parent) const;
    bool hasChildren(TreeHandle item) const { return !getChildren(item).empty(); }
    const std::string& getText(TreeHandle item) const;
    // The row and every row under it, the row first.
    std::vector<TreeHandle> subtree(TreeHandle item) const;
    size_t getCount() const { return m_nodes.size(); }

private:
    struct Node {
        std::string text;
        TreeHandle parent = kTreeRoot;
        std::vector<TreeHandle> children;
    };
    std::map<TreeHandle, Node> m_nodes;
    std::vector<TreeHandle> m_top;
    TreeHandle m_next = 1;
};

struct ItemRow {
    // The item's row in the tree, none while not inserted; set through ItemTable::setItemHandle
    // only, which keeps the table's rows by handle.
    TreeHandle treeItem = kNoTreeItem;
    TreeHandle rootMarker = kNoTreeItem; // kTreeRoot when the item has a ROOT key
    std::string getCommand;              // PJLGETCOM
    std::string getValue;                // PJLGETVALUE
    std::string setCommand;              // PJLSETCOM
    std::string labelText;               // the text of the item's tree row
    std::string mbText;                  // MBTEXT
    int32_t rootLevel = 0;               // ROOT: 1 to 4 or -1
    int32_t ctrlType = 0;                // CTRLTYPE
    std::unique_ptr<ItemControl> control;
    std::unique_ptr<ItemLabel> labelWindow;
    bool deleted = false;        // its tree row was deleted; a rebuild of the tree leaves it out
    bool admin = false;          // ADMIN = 1
    int32_t influenceSource = 0; // INFLUENCE: the list whose value selects GET<v>/SET<v>; 0 none
    std::string currentValue;    // the influencing value read when the list had no selection
    bool ctrlChange = false;     // CTRLCHANGE not empty
    int32_t ctrlInfl = -1;       // CTRLINFL; -1 when absent
};

class ItemTable {
public:
    virtual ~ItemTable() { clear(); }

    // Clear, then count rows with their initial values (none for 0 or less).
    void init(int count);
    void clear();
    int getCount() const { return static_cast<int>(m_rows.size()); }

    // By index (0 .. count-1; the caller guarantees it).
    ItemRow& row(int i) { return m_rows[static_cast<size_t>(i)]; }
    const ItemRow& row(int i) const { return m_rows[static_cast<size_t>(i)]; }
    TreeHandle getItemHandle(int i) const { return row(i).treeItem; }
    void setItemHandle(int i, TreeHandle handle);
    void setRoot(int i, std::string_view text);
    bool hasRoot(int i) const { return row(i).rootMarker == kTreeRoot; }
    int getRootLevel(int i) const { return row(i).rootLevel; }
    int getCtrlTypeAt(int i) const { return row(i).ctrlType; }
    void setCtrlType(int i, int type) { row(i).ctrlType = type; }
    ItemControl* getControlAt(int i) const { return row(i).control.get(); }
    void setControl(int i, std::unique_ptr<ItemControl> control) {
        row(i).control = std::move(control);
    }
    ItemLabel* getLabelAt(int i) const { return row(i).labelWindow.get(); }
    void setLabelWindow(int i, std::unique_ptr<ItemLabel> label) {
        row(i).labelWindow = std::move(label);
    }
    void setAdmin(int i) { row(i).admin = true; }
    bool isAdmin(int i) const { return row(i).admin; }
    bool isDeleted(int i) const { return row(i).deleted; }
    // Sets influenceSource of the row named by the index text (ignored when it names no row).
    void setInfluenceSource(std::string_view indexText, std::string_view valueText);
    int getInfluenceSource(int i) const { return row(i).influenceSource; }
    void setCtrlChange(int i) { row(i).ctrlChange = true; }
    bool isCtrlChange(int i) const { return row(i).ctrlChange; }
    void setCtrlInfl(int i, std::string_view text);
    int getCtrlInfl(int i) const { return row(i).ctrlInfl; }
    void setGetCommand(int i, std::string text) { row(i).getCommand = std::move(text); }
    const std::string& getGetCommandAt(int i) const { return row(i).getCommand; }
    void setGetValue(int i, std::string text) { row(i).getValue = std::move(text); }
    void setSetCommand(int i, std::string text) { row(i).setCommand = std::move(text); }
    void setLabelText(int i, std::string text) { row(i).labelText = std::move(text); }
    const std::string& getLabelText(int i) const { return row(i).labelText; }
    void setMbText(int i, std::string text) { row(i).mbText = std::move(text); }
    void setCurrentValue(int i, std::string text) { row(i).currentValue = std::move(text); }
    const std::string& getCurrentValue(int i) const { return row(i).currentValue; }

    // By tree handle: the first row, in index order, whose treeItem is the handle. A handle is
    // looked up in the table's rows by handle, not by a walk of the rows.
    int findRow(TreeHandle handle) const;
    int getCtrlType(TreeHandle handle) const;
    ItemControl* getControl(TreeHandle handle) const;
    ItemLabel* getLabel(TreeHandle handle) const;
    std::string getGetCommand(TreeHandle handle) const;
    std::string getGetValue(TreeHandle handle) const;
    std::string getSetCommand(TreeHandle handle) const;
    std::string getMbText(TreeHandle handle) const;
    // Sets deleted on every row whose treeItem is the handle.
    void markDeleted(TreeHandle handle);

private:
    // The rows setItemHandle gave each handle, in index order (none for kNoTreeItem, which every
    // row has from init on: its look-ups walk the rows).
    const std::vector<int>* rowsOf(TreeHandle handle) const;

    std::vector<ItemRow> m_rows;
    std::unordered_map<TreeHandle, std::vector<int>> m_rowsByHandle;
};

} // namespace velmora::model
