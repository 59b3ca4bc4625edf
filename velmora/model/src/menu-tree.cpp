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

void MenuModel::InitMenuView() {
    try {
        m_menuIni.OpenDefinitionFile();
        m_strings.OpenStringFile(m_menuIni);
        m_filesRead = true;
    } catch (...) {
        // The first load owns the port that start-up opened.
        m_firstLoad = false;
        m_printer.Close();
        throw;
    }
    ReloadFromPrinter();
}

int MenuModel::ReloadFromPrinter() {
    if (!m_firstLoad && !m_printer.Open()) {
        throw CmyException("IDS_NOT_OPEN_PRINTER");
    }
    m_firstLoad = false;
    RunThenClosePort([this] {
        // Each load reads both files once, so it sees the files as they are now.
        if (!m_filesRead) {
            m_menuIni.OpenDefinitionFile();
            m_strings.OpenStringFile(m_menuIni);
        }
        m_filesRead = false;
        m_tree.DeleteAllItems();
        for (int i = 0; i < m_table.GetCount(); ++i) {
            m_table.SetItemHandle(i, kNoTreeItem);
        }
        m_menuAllEnabled = m_printer.IsMenuAllEnabled() != 0;
        BuildMenuTree();
        InsertTreeItems();
        ReadAndApplyAll();
    });
    return 1;
}

void MenuModel::RunThenClosePort(const std::function<void()>& steps) {
    try {
        steps();
    } catch (...) {
        m_printer.Close();
        NotifyTree();
        throw;
    }
    m_printer.Close();
    NotifyTree();
}

int MenuModel::ReloadOpenPort() {
    m_adminMode = true;
    return ReloadFromPrinter();
}

void MenuModel::RemoveAdminItems() {
    m_adminMode = false;
    for (int i = m_table.GetCount() - 1; i >= 1; --i) {
        if (m_table.HasRoot(i) && m_table.GetRootLevel(i) == 1) {
            if (!m_table.IsAdmin(i)) {
                break;
            }
            if (InTree(i)) {
                DeleteTreeRow(m_table.GetItemHandle(i));
            }
        } else if (m_table.IsAdmin(i)) {
            if (ItemControl* control = m_table.GetControlAt(i)) {
                control->visible = false;
            }
            if (ItemLabel* label = m_table.GetLabelAt(i)) {
                label->visible = false;
            }
        }
    }
    NotifyTree();
}

bool MenuModel::RebuildTree() {
    m_tree.DeleteAllItems();
    for (int i = 0; i < m_table.GetCount(); ++i) {
        m_table.SetItemHandle(i, kNoTreeItem);
    }
    InsertTreeItems();
    RemoveEmptyGroups();
    NotifyTree();
    return true;
}

void MenuModel::BuildMenuTree() {
    try {
        m_table.Init(m_menuIni.GetItemNum());
        for (int i = 0; i < m_table.GetCount(); ++i) {
            const std::string section = std::to_string(i);
            LoadItemDefinition(i);
            if (parseInt32(m_menuIni.GetAdmin(section)) == 1) {
                m_table.SetAdmin(i);
            }
            m_table.SetCtrlType(i, parseInt32(m_menuIni.GetCtrlType(section)));
            GetItemPjlCommands(i);
            CreateItemControl(i);
        }
    } catch (const std::bad_alloc&) {
        m_table.Clear();
        throw CmyException::OutOfMemory();
    }
}

void MenuModel::LoadItemDefinition(int i) {
    const std::string section = std::to_string(i);
    std::string key = m_menuIni.GetDisplayState(section);
    if (key.empty()) {
        key = ResolveDisplayState(section);
    }
    m_table.SetLabelText(i, key.empty() ? std::string() : m_strings.GetMenuLabel(key));
    if (std::string text = m_menuIni.GetMbText(section); !text.empty()) {
        m_table.SetMbText(i, text);
    }
    if (std::string text = m_menuIni.GetRoot(section); !text.empty()) {
        m_table.SetRoot(i, text);
    }
    if (std::string text = m_menuIni.GetInfluence(section); !text.empty()) {
        m_table.SetInfluenceSource(section, text);
    }
    if (!m_menuIni.GetCtrlChange(section).empty()) {
        m_table.SetCtrlChange(i);
    }
    if (std::string text = m_menuIni.GetCtrlInfl(section); !text.empty()) {
        m_table.SetCtrlInfl(i, text);
    }
}

namespace {

// The text after the first "=" that follows the first occurrence of name, up to the next CR LF;
// empty when name, the "=" or the line end is missing.
std::string entryAfter(const std::string& text, const std::string& name) {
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

std::string MenuModel::ResolveDisplayState(const std::string& section) {
    const std::string ds1 = m_menuIni.GetDisplayState1(section);
    if (ds1.empty()) {
        return {};
    }
    const std::string ds2 = m_menuIni.GetDisplayState2(section);
    const auto [com1, com2] = splitFirst(m_menuIni.GetIfDisplayCom(section), ',');
    const auto [sub1, sub2] = splitFirst(m_menuIni.GetIfDisplaySub(section), ',');
    const auto [cond1, cond2] = splitFirst(m_menuIni.GetIfDisplayState1(section), ',');
    std::string name, value1, value2;
    m_printer.ReadValue(com1, name, value1, kReadRaw);
    if (!com2.empty()) {
        m_printer.ReadNamedValue(com2, sub2, value2);
    }
    if (!value1.empty()) {
        value1 = entryAfter(value1, sub1);
    }
    const bool flag1 = !cond1.empty() && cond1[0] == '<' && value1 < cond1.substr(1);
    const bool flag2 =
        !value2.empty() && !cond2.empty() && cond2[0] == '<' && value2 < cond2.substr(1);
    if (!value2.empty()) {
        return flag2 ? ds1 : ds2;
    }
    return flag1 ? ds1 : ds2;
}

void MenuModel::GetItemPjlCommands(int i) {
    const PORT_FLAGS flags = m_printer.GetPortFlags();
    if (!(flags & PORT_FLAG_LOCAL) && !(flags & PORT_FLAG_RAW9100)) {
        return;
    }
    const std::string section = std::to_string(i);
    if (std::string text = m_menuIni.GetPjlGetCom(section); !text.empty()) {
        m_table.SetGetCommand(i, text);
    }
    if (std::string text = m_menuIni.GetPjlSetCom(section); !text.empty()) {
        m_table.SetSetCommand(i, text);
    }
    if (std::string text = m_menuIni.GetPjlGetValue(section); !text.empty()) {
        m_table.SetGetValue(i, text);
    }
}

void MenuModel::InsertTreeItems() {
    TreeHandle levels[5] = {kNoTreeItem, kNoTreeItem, kNoTreeItem, kNoTreeItem, kNoTreeItem};
    TreeHandle parent = kTreeRoot;
    auto under = [](TreeHandle h) { return h == kNoTreeItem ? kTreeRoot : h; };
    const int count = m_table.GetCount();
    for (int i = 0; i < count; ++i) {
        const TREE_TABLE_ITEM& row = m_table.Row(i);
        if (row.admin && !m_adminMode) {
            break; // the administrator items are the file's last rows
        }
        if (!m_menuAllEnabled && !row.admin) {
            continue;
        }
        if (row.labelText.empty()) {
            continue;
        }
        if (row.deleted) {
            if (m_table.HasRoot(i) && row.rootLevel == 1) {
                int j = i + 1;
                while (j < count && !(m_table.HasRoot(j) && m_table.GetRootLevel(j) == 1)) {
                    ++j;
                }
                i = j - 1;
            }
            continue;
        }
        TreeHandle inserted = kNoTreeItem;
        if (m_table.HasRoot(i)) {
            const int level = row.rootLevel;
            if (level >= 1 && level <= 4) {
                // A group of level n goes under the last group of level n - 1 and closes the
                // groups below it.
                inserted = m_tree.InsertItem(row.labelText, under(levels[level - 1]));
                levels[level] = inserted;
                for (int deeper = level + 1; deeper <= 4; ++deeper) {
                    levels[deeper] = kNoTreeItem;
                }
                parent = inserted;
            } else if (level == -1) {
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
                inserted = m_tree.InsertItem(row.labelText, parent);
            } else {
                // A level the tree does not know: the row stays out, so that nothing done to it
                // reaches the group it would share a handle with.
                m_context.Report({std::filesystem::path(m_menuIni.GetPath()).filename().string(),
                                  m_menuIni.GetLine(std::to_string(i), "ROOT"),
                                  "ROOT of item " + std::to_string(i) +
                                      " is not 1 to 4 or -1; the item is left out"});
                continue;
            }
        } else {
            inserted = m_tree.InsertItem(row.labelText, parent);
        }
        m_table.SetItemHandle(i, inserted);
    }
}

bool MenuModel::InTree(int row) const {
    const TreeHandle handle = m_table.GetItemHandle(row);
    return handle != kNoTreeItem && !m_table.IsDeleted(row) && m_tree.Exists(handle);
}

void MenuModel::DeleteTreeRow(TreeHandle item) {
    for (TreeHandle h : m_tree.Subtree(item)) {
        m_table.MarkDeleted(h);
    }
    m_tree.DeleteItem(item);
}

void MenuModel::ReadAndApplyAll() {
    ReadAllValues();
    RemoveItemsWithoutValue();
    ApplyDisplayDependencies();
    RemoveEmptyGroups();
}

void MenuModel::RemoveItemsWithoutValue() {
    for (int i = 0; i < m_table.GetCount(); ++i) {
        const int type = m_table.GetCtrlTypeAt(i);
        const ItemLabel* label = m_table.GetLabelAt(i);
        if (InTree(i) && type > 1 && !IsTextType(type) && label && label->text.empty()) {
            DeleteTreeRow(m_table.GetItemHandle(i));
        }
    }
}

void MenuModel::RemoveEmptyGroups() {
    for (int i = m_table.GetCount() - 1; i >= 0; --i) {
        if (InTree(i) && m_table.HasRoot(i) && m_table.GetRootLevel(i) != -1 &&
            !m_tree.HasChildren(m_table.GetItemHandle(i))) {
            DeleteTreeRow(m_table.GetItemHandle(i));
        }
    }
}

void MenuModel::Notify(int row) const {
    if (m_observer) {
        m_observer->ItemChanged(row);
    }
}

void MenuModel::NotifyTree() const {
    if (m_observer) {
        m_observer->TreeChanged();
    }
}

} // namespace velmora::model
