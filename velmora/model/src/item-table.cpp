// The item table and the menu tree.
#include "velmora/model/item-table.h"

#include <algorithm>

#include "velmora/model/text.h"

namespace velmora::model {

namespace {
// Keeps the menu tree and the table of item rows, which are linked by tree handles. The tree finds
// its nodes by handle; a row stores the handle of its node, and setItemHandle() keeps an index
// from handles back to rows. The getters that take a handle go through findRow() and answer with
// an empty value when no row has it. The table must be sized with init() before rows are filled.
// Deleting a tree node leaves the table alone, so its rows are marked separately with
// markDeleted().
const std::vector<TreeHandle> kNoChildren;
// Like kNoChildren, it outlives the calls, because the getters return references even for an
// unknown handle.
const std::string kNoText;
} // namespace

TreeHandle MenuTree::insertItem(std::string text, TreeHandle parent) {
    if (parent != kTreeRoot && !exists(parent)) {
        return kNoTreeItem;
    }
    // deleteAllItems() does not reset m_next, so a handle kept from a deleted node does not come
    // to name a new one.
    const TreeHandle handle = m_next++;
    m_nodes[handle] = Node{std::move(text), parent, {}};
    if (parent == kTreeRoot) {
        m_top.push_back(handle);
    } else {
        m_nodes[parent].children.push_back(handle);
    }
    return handle;
}

bool MenuTree::deleteItem(TreeHandle item) {
    if (!exists(item)) {
        return false;
    }
    const TreeHandle parent = m_nodes[item].parent;
    std::vector<TreeHandle>& siblings = parent == kTreeRoot ? m_top : m_nodes[parent].children;
    // The node leaves its parent's list first, so no list is left with a handle that has no node.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    // subtree() has gathered all the handles before the first erase; the walk needs the child
    // lists that the erase destroys.
    for (TreeHandle h : subtree(item)) {
        m_nodes.erase(h);
    }
    return true;
}

bool MenuTree::deleteAllItems() {
    m_nodes.clear();
    m_top.clear();
    return true;
}

TreeHandle MenuTree::getParent(TreeHandle item) const {
    auto found = m_nodes.find(item);
    return found == m_nodes.end() ? kNoTreeItem : found->second.parent;
}

const std::vector<TreeHandle>& MenuTree::getChildren(TreeHandle parent) const {
    if (parent == kTreeRoot) {
        return m_top;
    }
    auto found = m_nodes.find(parent);
    return found == m_nodes.end() ? kNoChildren : found->second.children;
}

const std::string& MenuTree::getText(TreeHandle item) const {
    auto found = m_nodes.find(item);
    return found == m_nodes.end() ? kNoText : found->second.text;
}

std::vector<TreeHandle> MenuTree::subtree(TreeHandle item) const {
    std::vector<TreeHandle> out;
    if (!exists(item)) {
        return out;
    }
    out.push_back(item);
    // The list grows while it is walked, so it is read by index; push_back could invalidate an
    // iterator. The order is level by level: A with children B and C, and D under B, gives A, B,
    // C, D.
    for (size_t i = 0; i < out.size(); ++i) {
        for (TreeHandle child : getChildren(out[i])) {
            out.push_back(child);
        }
    }
    return out;
}

void ItemTable::init(int count) {
    clear();
    if (count > 0) {
        m_rows.resize(static_cast<size_t>(count));
    }
}

void ItemTable::clear() {
    // Rows and index go together, because the index holds row numbers that mean nothing once the
    // rows are gone.
    m_rows.clear();
    m_rowsByHandle.clear();
}

void ItemTable::setItemHandle(int i, TreeHandle handle) {
    const TreeHandle old = row(i).treeItem;
    if (old == handle) {
        return;
    }
    if (old != kNoTreeItem) {
        auto found = m_rowsByHandle.find(old);
        if (found != m_rowsByHandle.end()) {
            std::vector<int>& rows = found->second;
            rows.erase(std::remove(rows.begin(), rows.end(), i), rows.end());
            // An empty list must not stay in the index, since findRow() takes the front of
            // whatever list it finds.
            if (rows.empty()) {
                m_rowsByHandle.erase(found);
            }
        }
    }
    row(i).treeItem = handle;
    // Rows without a tree item are not indexed, which is why findRow() and markDeleted() scan the
    // table for kNoTreeItem.
    if (handle != kNoTreeItem) {
        std::vector<int>& rows = m_rowsByHandle[handle];
        // Keeps the rows in rising order, so the front is the lowest: adding row 2 to 1 and 4
        // gives 1, 2, 4.
        rows.insert(std::lower_bound(rows.begin(), rows.end(), i), i);
    }
}

const std::vector<int>* ItemTable::rowsOf(TreeHandle handle) const {
    auto found = m_rowsByHandle.find(handle);
    return found == m_rowsByHandle.end() ? nullptr : &found->second;
}

void ItemTable::setRoot(int i, std::string_view text) {
    row(i).rootMarker = kTreeRoot;
    row(i).rootLevel = parseInt32(text);
}

void ItemTable::setInfluenceSource(std::string_view indexText, std::string_view valueText) {
    const int32_t index = parseInt32(indexText);
    // The index comes from a text and counts from 0; one outside the table is ignored.
    if (index >= 0 && index < getCount()) {
        row(index).influenceSource = parseInt32(valueText);
    }
}

void ItemTable::setCtrlInfl(int i, std::string_view text) {
    row(i).ctrlInfl = parseInt32(text);
}

int ItemTable::findRow(TreeHandle handle) const {
    if (handle == kNoTreeItem) {
        for (int i = 0; i < getCount(); ++i) {
            if (row(i).treeItem == handle) {
                return i;
            }
        }
        return -1;
    }
    const std::vector<int>* rows = rowsOf(handle);
    return rows ? rows->front() : -1;
}

int ItemTable::getCtrlType(TreeHandle handle) const {
    const int i = findRow(handle);
    return i < 0 ? 0 : row(i).ctrlType;
}

ItemControl* ItemTable::getControl(TreeHandle handle) const {
    const int i = findRow(handle);
    // Null also when the row has no control. The row keeps its hold on the object, so callers must
    // not delete it.
    return i < 0 ? nullptr : row(i).control.get();
}

ItemLabel* ItemTable::getLabel(TreeHandle handle) const {
    const int i = findRow(handle);
    return i < 0 ? nullptr : row(i).labelWindow.get();
}

std::string ItemTable::getGetCommand(TreeHandle handle) const {
    const int i = findRow(handle);
    return i < 0 ? std::string() : row(i).getCommand;
}

std::string ItemTable::getGetValue(TreeHandle handle) const {
    const int i = findRow(handle);
    return i < 0 ? std::string() : row(i).getValue;
}

std::string ItemTable::getSetCommand(TreeHandle handle) const {
    const int i = findRow(handle);
    return i < 0 ? std::string() : row(i).setCommand;
}

std::string ItemTable::getMbText(TreeHandle handle) const {
    const int i = findRow(handle);
    return i < 0 ? std::string() : row(i).mbText;
}

// Marks every row that has the handle, not just the one findRow() gives. The rows stay in place,
// so row numbers and the index remain valid.
void ItemTable::markDeleted(TreeHandle handle) {
    if (handle == kNoTreeItem) {
        for (ItemRow& row : m_rows) {
            if (row.treeItem == handle) {
                row.deleted = true;
            }
        }
        return;
    }
    if (const std::vector<int>* rows = rowsOf(handle)) {
        for (int i : *rows) {
            row(i).deleted = true;
        }
    }
}

} // namespace velmora::model
