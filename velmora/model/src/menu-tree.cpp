// The menu's item table and tree: building them from the definition file, loading from the
// printer, the administrator items, and the removal passes after reading.
#include <filesystem>
#include <functional>
#include <new>

#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

MenuModel::MenuModel(ProgramContext& context, PrinterConnection& printer)
    : m_context(context), m_printer(printer), m_menuIni(context), m_strings(context) {}

// The first load. The files are opened here and marked as read, so that reloadFromPrinter does not
// read them a second time.
void MenuModel::initMenuView() {
    try {
        m_menuIni.openDefinitionFile();
        m_strings.openStringFile(m_menuIni);
        m_filesRead = true;
    } catch (...) {
        // The first load owns the port that start-up opened.
        m_firstLoad = false;
        // The port is already open at this point, so a file error has to close it. With the
        // first-load mark cleared, a later reload opens the port itself.
        m_printer.close();
        throw;
    }
    reloadFromPrinter();
}

// Runs a full load: tree emptied, table built, items inserted, values read. The result is 1 on
// success; failures arrive as exceptions.
int MenuModel::reloadFromPrinter() {
    // The first load finds the port open and must not open it again. The mark is cleared before
    // the steps run, so even after a failed first load the next one opens the port.
    if (!m_firstLoad && !m_printer.open()) {
        throw ProgramError("IDS_NOT_OPEN_PRINTER");
    }
    m_firstLoad = false;
    runThenClosePort([this] {
        // Each load reads both files once, so it sees the files as they are now.
        if (!m_filesRead) {
            m_menuIni.openDefinitionFile();
            m_strings.openStringFile(m_menuIni);
        }
        m_filesRead = false;
        m_tree.deleteAllItems();
        // The handles belong to items that are gone. They are cleared before the table is rebuilt,
        // so that an error during the build leaves no row pointing at a deleted item.
        for (int i = 0; i < m_table.getCount(); ++i) {
            m_table.setItemHandle(i, kNoTreeItem);
        }
        m_menuAllEnabled = m_printer.isMenuAllEnabled() != 0;
        buildMenuTree();
        // Must come before the reading, because the read steps pass over rows that have no item in
        // the tree. It also needs the enabled state asked for above.
        insertTreeItems();
        readAndApplyAll();
    });
    return 1;
}

// Expects an open port and closes it whether the steps succeed or throw. The observer is told in
// both cases, since failed steps may already have changed the tree; the exception then goes on
// unchanged.
void MenuModel::runThenClosePort(const std::function<void()>& steps) {
    try {
        steps();
    } catch (...) {
        m_printer.close();
        notifyTree();
        throw;
    }
    m_printer.close();
    notifyTree();
}

// Turns on the administrator items and loads everything again. They stay in until removeAdminItems
// clears the mode.
int MenuModel::reloadOpenPort() {
    m_adminMode = true;
    return reloadFromPrinter();
}

// Takes the administrator items out without a new load, walking up from the last row. A marked
// top-level group is deleted with all it holds, and the first unmarked one ends the walk. With
// top-level groups at 0, 10 and 20 and only 20 marked, 20 is removed and the walk stops at 10.
void MenuModel::removeAdminItems() {
    m_adminMode = false;
    for (int i = m_table.getCount() - 1; i >= 1; --i) {
        if (m_table.hasRoot(i) && m_table.getRootLevel(i) == 1) {
            if (!m_table.isAdmin(i)) {
                break;
            }
            if (inTree(i)) {
                deleteTreeRow(m_table.getItemHandle(i));
            }
        } else if (m_table.isAdmin(i)) {
            // Rows below a top-level group leave the tree together with that group, so here their
            // controls and labels need only be hidden.
            if (ItemControl* control = m_table.getControlAt(i)) {
                control->visible = false;
            }
            if (ItemLabel* label = m_table.getLabelAt(i)) {
                label->visible = false;
            }
        }
    }
    notifyTree();
}

// Builds the tree again from the table as it stands, without the device. Rows marked as deleted
// stay out, so earlier removals are kept.
bool MenuModel::rebuildTree() {
    m_tree.deleteAllItems();
    for (int i = 0; i < m_table.getCount(); ++i) {
        m_table.setItemHandle(i, kNoTreeItem);
    }
    insertTreeItems();
    removeEmptyGroups();
    notifyTree();
    return true;
}

// Fills the table row by row. Within a row the order counts: createItemControl needs the type and
// the change mark, which the steps before it store.
void MenuModel::buildMenuTree() {
    try {
        m_table.init(m_menuIni.getItemNum());
        for (int i = 0; i < m_table.getCount(); ++i) {
            const std::string section = std::to_string(i);
            loadItemDefinition(i);
            if (parseInt32(m_menuIni.getAdmin(section)) == 1) {
                m_table.setAdmin(i);
            }
            m_table.setCtrlType(i, parseInt32(m_menuIni.getCtrlType(section)));
            getItemPjlCommands(i);
            createItemControl(i);
        }
    } catch (const std::bad_alloc&) {
        // A table that is only partly built is dropped before the error goes out, so no later loop
        // meets rows without their controls.
        m_table.clear();
        throw ProgramError::outOfMemory();
    }
}

// Stores only the settings that are present. It can ask the device for the label's key, so the
// port has to be open while the table is built.
void MenuModel::loadItemDefinition(int i) {
    const std::string section = std::to_string(i);
    std::string key = m_menuIni.getDisplayState(section);
    if (key.empty()) {
        key = resolveDisplayState(section);
    }
    // An empty label is stored on purpose: insertTreeItems leaves such a row out of the tree.
    m_table.setLabelText(i, key.empty() ? std::string() : m_strings.getMenuLabel(key));
    if (std::string text = m_menuIni.getMbText(section); !text.empty()) {
        m_table.setMbText(i, text);
    }
    if (std::string text = m_menuIni.getRoot(section); !text.empty()) {
        m_table.setRoot(i, text);
    }
    if (std::string text = m_menuIni.getInfluence(section); !text.empty()) {
        m_table.setInfluenceSource(section, text);
    }
    if (!m_menuIni.getCtrlChange(section).empty()) {
        m_table.setCtrlChange(i);
    }
    if (std::string text = m_menuIni.getCtrlInfl(section); !text.empty()) {
        m_table.setCtrlInfl(i, text);
    }
}

namespace {

// The text after the first "=" that follows the first occurrence of name, up to the next CR LF;
// empty when name, the "=" or the line end is missing.
std::string entryAfter(const std::string& text, const std::string& name) {
    // In "TRAY=2\r\nSIZE=A4\r\n" the name "SIZE" gives "A4".
    const size_t at = text.find(name);
    if (at == std::string::npos) {
        return {};
    }
    const size_t eq = text.find('=', at + name.size());
    if (eq == std::string::npos) {
        return {};
    }
    const size_t end = text.find("\r\n", eq + 1);
    if (end == std::string::npos) {
        return {};
    }
    return text.substr(eq + 1, end - eq - 1);
}

} // namespace

// Chooses between two label keys by what the device answers. The first key is used when the
// condition holds and the second when it does not. Without a first key the result is empty and
// nothing is asked.
std::string MenuModel::resolveDisplayState(const std::string& section) {
    const std::string ds1 = m_menuIni.getDisplayState1(section);
    if (ds1.empty()) {
        return {};
    }
    const std::string ds2 = m_menuIni.getDisplayState2(section);
    // Each setting holds a pair parted by a comma: the first half belongs to the first question,
    // the second half to an optional second one.
    const auto [com1, com2] = splitFirst(m_menuIni.getIfDisplayCom(section), ',');
    const auto [sub1, sub2] = splitFirst(m_menuIni.getIfDisplaySub(section), ',');
    const auto [cond1, cond2] = splitFirst(m_menuIni.getIfDisplayState1(section), ',');
    std::string name, value1, value2;
    m_printer.readValue(com1, name, value1, kReadRaw);
    if (!com2.empty()) {
        m_printer.readNamedValue(com2, sub2, value2);
    }
    if (!value1.empty()) {
        value1 = entryAfter(value1, sub1);
    }
    // A condition is "<" followed by a limit, compared as text. With "<20" and an answer of "15"
    // it holds, and the first key is chosen. A condition that does not begin with "<" does not
    // hold.
    const bool flag1 = !cond1.empty() && cond1[0] == '<' && value1 < cond1.substr(1);
    const bool flag2 =
        !value2.empty() && !cond2.empty() && cond2[0] == '<' && value2 < cond2.substr(1);
    // When the second question brought a value, that value alone decides; the first counts only
    // without it.
    if (!value2.empty()) {
        return flag2 ? ds1 : ds2;
    }
    return flag1 ? ds1 : ds2;
}

void MenuModel::getItemPjlCommands(int i) {
    const PortFlags flags = m_printer.getPortFlags();
    // On other kinds of port the row gets no commands from here, so there is nothing to put in the
    // bulk job for it.
    if (!(flags & kPortFlagLocal) && !(flags & kPortFlagRaw9100)) {
        return;
    }
    const std::string section = std::to_string(i);
    if (std::string text = m_menuIni.getPjlGetCom(section); !text.empty()) {
        m_table.setGetCommand(i, text);
    }
    if (std::string text = m_menuIni.getPjlSetCom(section); !text.empty()) {
        m_table.setSetCommand(i, text);
    }
    if (std::string text = m_menuIni.getPjlGetValue(section); !text.empty()) {
        m_table.setGetValue(i, text);
    }
}

// Inserts the rows in table order. Slot n of levels holds the open group of level n, and slot 0
// stays empty so that level 1 lands at the root. The parent is the place for the ordinary rows
// that follow.
void MenuModel::insertTreeItems() {
    TreeHandle levels[5] = {kNoTreeItem, kNoTreeItem, kNoTreeItem, kNoTreeItem, kNoTreeItem};
    TreeHandle parent = kTreeRoot;
    auto under = [](TreeHandle h) { return h == kNoTreeItem ? kTreeRoot : h; };
    const int count = m_table.getCount();
    for (int i = 0; i < count; ++i) {
        const ItemRow& row = m_table.row(i);
        if (row.admin && !m_adminMode) {
            break; // the administrator items are the file's last rows
        }
        // When the menu is not fully enabled, only the administrator rows are inserted.
        if (!m_menuAllEnabled && !row.admin) {
            continue;
        }
        if (row.labelText.empty()) {
            continue;
        }
        if (row.deleted) {
            if (m_table.hasRoot(i) && row.rootLevel == 1) {
                // A deleted top-level group takes its rows with it, up to the next top-level
                // group. The index stops one short because the loop adds one: deleted at 4 with
                // the next group at 9, it becomes 8.
                int j = i + 1;
                while (j < count && !(m_table.hasRoot(j) && m_table.getRootLevel(j) == 1)) {
                    ++j;
                }
                i = j - 1;
            }
            continue;
        }
        TreeHandle inserted = kNoTreeItem;
        if (m_table.hasRoot(i)) {
            const int level = row.rootLevel;
            if (level >= 1 && level <= 4) {
                // A group of level n goes under the last group of level n - 1 and closes the
                // groups below it.
                inserted = m_tree.insertItem(row.labelText, under(levels[level - 1]));
                levels[level] = inserted;
                for (int deeper = level + 1; deeper <= 4; ++deeper) {
                    levels[deeper] = kNoTreeItem;
                }
                parent = inserted;
            } else if (level == -1) {
                // Level -1 steps out of the deepest open group and puts the row beside that group.
                // With levels 1 to 3 open, the row goes under level 2 and level 3 is closed. The
                // ordinary rows after it follow to the same parent.
                if (levels[4] != kNoTreeItem) {
                    parent = under(levels[3]);
                    levels[4] = kNoTreeItem;
                } else if (levels[3] != kNoTreeItem) {
                    parent = under(levels[2]);
                    levels[3] = kNoTreeItem;
                } else {
                    parent = under(levels[1]);
                    levels[2] = kNoTreeItem;
                }
                inserted = m_tree.insertItem(row.labelText, parent);
            } else {
                // A level the tree does not know: the row stays out, so that nothing done to it
                // reaches the group it would share a handle with.
                m_context.report({std::filesystem::path(m_menuIni.getPath()).filename().string(),
                                  m_menuIni.getLine(std::to_string(i), "ROOT"),
                                  "ROOT of item " + std::to_string(i) +
                                      " is not 1 to 4 or -1; the item is left out"});
                continue;
            }
        } else {
            inserted = m_tree.insertItem(row.labelText, parent);
        }
        m_table.setItemHandle(i, inserted);
    }
}

// A row counts as present when it has a handle, is not marked as deleted and the tree still knows
// the handle. Loops test this again for each row, because removing one item can take others along.
bool MenuModel::inTree(int row) const {
    const TreeHandle handle = m_table.getItemHandle(row);
    return handle != kNoTreeItem && !m_table.isDeleted(row) && m_tree.exists(handle);
}

void MenuModel::deleteTreeRow(TreeHandle item) {
    // The rows are marked before the item is deleted, because its subtree can no longer be listed
    // afterwards. The marks also keep the rows out when rebuildTree runs.
    for (TreeHandle h : m_tree.subtree(item)) {
        m_table.markDeleted(h);
    }
    m_tree.deleteItem(item);
}

// The order matters: the removal passes judge the values just read, and the empty groups come last
// because the passes before can take away a group's last item.
void MenuModel::readAndApplyAll() {
    readAllValues();
    removeItemsWithoutValue();
    applyDisplayDependencies();
    removeEmptyGroups();
}

void MenuModel::removeItemsWithoutValue() {
    for (int i = 0; i < m_table.getCount(); ++i) {
        const int type = m_table.getCtrlTypeAt(i);
        const ItemLabel* label = m_table.getLabelAt(i);
        // After the reading, an empty label means that the device gave no value. Text items are
        // spared, since empty is a valid value for them.
        if (inTree(i) && type > 1 && !isTextType(type) && label && label->text.empty()) {
            deleteTreeRow(m_table.getItemHandle(i));
        }
    }
}

void MenuModel::removeEmptyGroups() {
    // Goes from the last row up, so an inner group is removed before the one around it. If group 3
    // holds nothing but the empty group 4, row 4 goes first, 3 is then empty too and goes in the
    // same pass. Rows of level -1 are ordinary items and are not tested.
    for (int i = m_table.getCount() - 1; i >= 0; --i) {
        if (inTree(i) && m_table.hasRoot(i) && m_table.getRootLevel(i) != -1 &&
            !m_tree.hasChildren(m_table.getItemHandle(i))) {
            deleteTreeRow(m_table.getItemHandle(i));
        }
    }
}

void MenuModel::notify(int row) const {
    // The model works without an observer; changes are then simply not announced.
    if (m_observer) {
        m_observer->rowChanged(row);
    }
}

void MenuModel::notifyTree() const {
    if (m_observer) {
        m_observer->treeChanged();
    }
}

} // namespace velmora::model
