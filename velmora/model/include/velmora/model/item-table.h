// The menu items: the item table (one row per item section of the definition file, the row's
// index being the item number) and the tree the items are shown in.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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
    TreeHandle InsertItem(std::string text, TreeHandle parent);
    // Removes the row and every row under it; false for a handle that is not in the tree.
    bool DeleteItem(TreeHandle item);
    bool DeleteAllItems();
    bool Exists(TreeHandle item) const { return m_nodes.count(item) != 0; }
    TreeHandle GetParent(TreeHandle item) const;
    // The children of a row, or of the top level for kTreeRoot.
    const std::vector<TreeHandle>& GetChildren(TreeHandle parent) const;
    bool HasChildren(TreeHandle item) const { return !GetChildren(item).empty(); }
    const std::string& GetText(TreeHandle item) const;
    // The row and every row under it, the row first.
    std::vector<TreeHandle> Subtree(TreeHandle item) const;
    size_t GetCount() const { return m_nodes.size(); }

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

struct TREE_TABLE_ITEM {
    TreeHandle treeItem = kNoTreeItem;   // the item's row in the tree, none while not inserted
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

class CTreeTableAcc {
public:
    virtual ~CTreeTableAcc() { Clear(); }

    // Clear, then count rows with their initial values (none for 0 or less).
    void Init(int count);
    void Clear();
    int GetCount() const { return static_cast<int>(m_rows.size()); }

    // By index (0 .. count-1; the caller guarantees it).
    TREE_TABLE_ITEM& Row(int i) { return m_rows[static_cast<size_t>(i)]; }
    const TREE_TABLE_ITEM& Row(int i) const { return m_rows[static_cast<size_t>(i)]; }
    TreeHandle GetItemHandle(int i) const { return Row(i).treeItem; }
    void SetItemHandle(int i, TreeHandle handle) { Row(i).treeItem = handle; }
    void SetRoot(int i, std::string_view text);
    bool HasRoot(int i) const { return Row(i).rootMarker == kTreeRoot; }
    int GetRootLevel(int i) const { return Row(i).rootLevel; }
    int GetCtrlTypeAt(int i) const { return Row(i).ctrlType; }
    void SetCtrlType(int i, int type) { Row(i).ctrlType = type; }
    ItemControl* GetControlAt(int i) const { return Row(i).control.get(); }
    void SetControl(int i, std::unique_ptr<ItemControl> control) {
        Row(i).control = std::move(control);
    }
    ItemLabel* GetLabelAt(int i) const { return Row(i).labelWindow.get(); }
    void SetLabelWindow(int i, std::unique_ptr<ItemLabel> label) {
        Row(i).labelWindow = std::move(label);
    }
    void SetAdmin(int i) { Row(i).admin = true; }
    bool IsAdmin(int i) const { return Row(i).admin; }
    bool IsDeleted(int i) const { return Row(i).deleted; }
    // Sets influenceSource of the row named by the index text (ignored when it names no row).
    void SetInfluenceSource(std::string_view indexText, std::string_view valueText);
    int GetInfluenceSource(int i) const { return Row(i).influenceSource; }
    void SetCtrlChange(int i) { Row(i).ctrlChange = true; }
    bool IsCtrlChange(int i) const { return Row(i).ctrlChange; }
    void SetCtrlInfl(int i, std::string_view text);
    int GetCtrlInfl(int i) const { return Row(i).ctrlInfl; }
    void SetGetCommand(int i, std::string text) { Row(i).getCommand = std::move(text); }
    const std::string& GetGetCommandAt(int i) const { return Row(i).getCommand; }
    void SetGetValue(int i, std::string text) { Row(i).getValue = std::move(text); }
    void SetSetCommand(int i, std::string text) { Row(i).setCommand = std::move(text); }
    void SetLabelText(int i, std::string text) { Row(i).labelText = std::move(text); }
    const std::string& GetLabelText(int i) const { return Row(i).labelText; }
    void SetMbText(int i, std::string text) { Row(i).mbText = std::move(text); }
    void SetCurrentValue(int i, std::string text) { Row(i).currentValue = std::move(text); }
    const std::string& GetCurrentValue(int i) const { return Row(i).currentValue; }

    // By tree handle: the first row, in index order, whose treeItem is the handle.
    int FindRow(TreeHandle handle) const;
    int GetCtrlType(TreeHandle handle) const;
    ItemControl* GetControl(TreeHandle handle) const;
    ItemLabel* GetLabel(TreeHandle handle) const;
    std::string GetGetCommand(TreeHandle handle) const;
    std::string GetGetValue(TreeHandle handle) const;
    std::string GetSetCommand(TreeHandle handle) const;
    std::string GetMbText(TreeHandle handle) const;
    // Sets deleted on every row whose treeItem is the handle.
    void MarkDeleted(TreeHandle handle);

private:
    std::vector<TREE_TABLE_ITEM> m_rows;
};

} // namespace velmora::model
