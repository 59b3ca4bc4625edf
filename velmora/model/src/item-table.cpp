// The item table and the menu tree.
#include "velmora/model/item-table.h"

#include <algorithm>

#include "velmora/model/text.h"

namespace velmora::model {

namespace {
const std::vector<TreeHandle> kNoChildren;
const std::string kNoText;
} // namespace

TreeHandle MenuTree::InsertItem(std::string text, TreeHandle parent) {
    if (parent != kTreeRoot && !Exists(parent)) {
        return kNoTreeItem;
    }
    const TreeHandle handle = m_next++;
    m_nodes[handle] = Node{std::move(text), parent, {}};
    if (parent == kTreeRoot) {
        m_top.push_back(handle);
    } else {
        m_nodes[parent].children.push_back(handle);
    }
    return handle;
}

bool MenuTree::DeleteItem(TreeHandle item) {
    if (!Exists(item)) {
        return false;
    }
    const TreeHandle parent = m_nodes[item].parent;
    std::vector<TreeHandle>& siblings = parent == kTreeRoot ? m_top : m_nodes[parent].children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    for (TreeHandle h : Subtree(item)) {
        m_nodes.erase(h);
    }
    return true;
}

bool MenuTree::DeleteAllItems() {
    m_nodes.clear();
    m_top.clear();
    return true;
}

TreeHandle MenuTree::GetParent(TreeHandle item) const {
    auto found = m_nodes.find(item);
    return found == m_nodes.end() ? kNoTreeItem : found->second.parent;
}

const std::vector<TreeHandle>& MenuTree::GetChildren(TreeHandle parent) const {
    if (parent == kTreeRoot) {
        return m_top;
    }
    auto found = m_nodes.find(parent);
    return found == m_nodes.end() ? kNoChildren : found->second.children;
}

const std::string& MenuTree::GetText(TreeHandle item) const {
    auto found = m_nodes.find(item);
    return found == m_nodes.end() ? kNoText : found->second.text;
}

std::vector<TreeHandle> MenuTree::Subtree(TreeHandle item) const {
    std::vector<TreeHandle> out;
    if (!Exists(item)) {
        return out;
    }
    out.push_back(item);
    for (size_t i = 0; i < out.size(); ++i) {
        for (TreeHandle child : GetChildren(out[i])) {
            out.push_back(child);
        }
    }
    return out;
}

void CTreeTableAcc::Init(int count) {
    Clear();
    if (count > 0) {
        m_rows.resize(static_cast<size_t>(count));
    }
}

void CTreeTableAcc::Clear() {
    m_rows.clear();
}

void CTreeTableAcc::SetRoot(int i, std::string_view text) {
    Row(i).rootMarker = kTreeRoot;
    Row(i).rootLevel = parseInt32(text);
}

void CTreeTableAcc::SetInfluenceSource(std::string_view indexText, std::string_view valueText) {
    const int32_t index = parseInt32(indexText);
    if (index >= 0 && index < GetCount()) {
        Row(index).influenceSource = parseInt32(valueText);
    }
}

void CTreeTableAcc::SetCtrlInfl(int i, std::string_view text) {
    Row(i).ctrlInfl = parseInt32(text);
}

int CTreeTableAcc::FindRow(TreeHandle handle) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (Row(i).treeItem == handle) {
            return i;
        }
    }
    return -1;
}

int CTreeTableAcc::GetCtrlType(TreeHandle handle) const {
    const int i = FindRow(handle);
    return i < 0 ? 0 : Row(i).ctrlType;
}

ItemControl* CTreeTableAcc::GetControl(TreeHandle handle) const {
    const int i = FindRow(handle);
    return i < 0 ? nullptr : Row(i).control.get();
}

ItemLabel* CTreeTableAcc::GetLabel(TreeHandle handle) const {
    const int i = FindRow(handle);
    return i < 0 ? nullptr : Row(i).labelWindow.get();
}

std::string CTreeTableAcc::GetGetCommand(TreeHandle handle) const {
    const int i = FindRow(handle);
    return i < 0 ? std::string() : Row(i).getCommand;
}

std::string CTreeTableAcc::GetGetValue(TreeHandle handle) const {
    const int i = FindRow(handle);
    return i < 0 ? std::string() : Row(i).getValue;
}

std::string CTreeTableAcc::GetSetCommand(TreeHandle handle) const {
    const int i = FindRow(handle);
    return i < 0 ? std::string() : Row(i).setCommand;
}

std::string CTreeTableAcc::GetMbText(TreeHandle handle) const {
    const int i = FindRow(handle);
    return i < 0 ? std::string() : Row(i).mbText;
}

void CTreeTableAcc::MarkDeleted(TreeHandle handle) {
    for (TREE_TABLE_ITEM& row : m_rows) {
        if (row.treeItem == handle) {
            row.deleted = true;
        }
    }
}

} // namespace velmora::model
