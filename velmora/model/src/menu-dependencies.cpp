// Dependencies between items: re-reading the items a list influences, refilling dependent lists,
// removing items by the values of others, and the write-and-reload of a list.
#include "platform/ui/services.h"
#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace ui = platform::ui;

void MenuModel::RereadInfluencedItems(int row, const std::string& v) {
    for (int k = 0; k < m_table.GetCount(); ++k) {
        if (!InTree(k) || m_table.GetInfluenceSource(k) != row) {
            continue;
        }
        const std::string command = m_menuIni.GetGetCommand(std::to_string(k), v);
        if (command.empty()) {
            continue;
        }
        std::string name, value;
        m_printer.ReadValue(command, name, value, kReadParsed);
        if (value.empty()) {
            continue;
        }
        const std::string cur = splitFirst(value, ',').first;
        const int type = m_table.GetCtrlTypeAt(k);
        if (type == CTRLTYPE_NUMBER_BY_INFLUENCE) {
            const std::string text = SetupNumericControl(k, value, cur);
            if (ItemLabel* label = m_table.GetLabelAt(k)) {
                label->text = text;
                label->colour = kLabelUnchanged;
            }
            Notify(k);
        } else if (type == CTRLTYPE_LIST_BY_INFLUENCE) {
            ApplyItemValue(k, value, "", "", "", 0);
        }
    }
}

int MenuModel::ReloadItem(int row) {
    if (row < 0 || row >= m_table.GetCount()) {
        return 0;
    }
    const std::string v = SelectedValueOf(row);
    const std::string& question = m_table.Row(row).mbText;
    if (!question.empty()) {
        return AskUser(question, ui::kMbOk | ui::kMbIconInformation);
    }
    const bool opened = m_printer.Open();
    try {
        if (opened) {
            RereadInfluencedItems(row, v);
        }
    } catch (...) {
        m_printer.Close();
        throw;
    }
    m_printer.Close();
    return opened ? 1 : 0;
}

void MenuModel::UpdateDependentItems(const std::string& value, int row) {
    if (row < 0 || row >= m_table.GetCount()) {
        return;
    }
    const std::string cc = m_menuIni.GetCtrlChange(std::to_string(row));
    int target = row;
    std::string key;
    // The value of the list an item names by its key, when that list has a control.
    auto valueOfListNamedBy = [&](const std::string& indexText, std::string& out) {
        if (indexText.empty()) {
            return false;
        }
        const int list = parseInt32(indexText);
        if (list < 0 || list >= m_table.GetCount() || !m_table.GetControlAt(list)) {
            return false;
        }
        out = SelectedValueOf(list);
        return true;
    };
    std::string w;
    if (!cc.empty()) {
        target = parseInt32(cc);
        if (target < 0 || target >= m_table.GetCount()) {
            return;
        }
        const std::string section = std::to_string(target);
        if (valueOfListNamedBy(m_menuIni.GetInfluence(section), w)) {
            key = m_menuIni.GetCtrlText(section, w);
        }
        if (key.empty()) {
            key = m_menuIni.GetCtrlText(section, value);
        }
        if (key.empty() && valueOfListNamedBy(m_menuIni.GetCtrlInfl(section), w)) {
            key = m_menuIni.GetCtrlText(section, w);
        }
        if (key.empty()) {
            key = m_menuIni.GetCtrlText(section, "");
        }
    } else {
        const std::string section = std::to_string(row);
        if (valueOfListNamedBy(m_menuIni.GetInfluence(section), w)) {
            key = m_menuIni.GetCtrlText(section, w);
        }
        if (key.empty()) {
            key = m_menuIni.GetCtrlText(section, "");
        }
    }
    if (ListControl* list = ListAt(target)) {
        list->SetOptionList(m_strings.GetSettingText(key));
        CloseItemControl(target, false, false);
    }
}

void MenuModel::ApplyDisplayDependencies() {
    for (int i = 0; i < m_table.GetCount(); ++i) {
        if (!InTree(i)) {
            continue;
        }
        const std::string section = std::to_string(i);
        const std::string numbers = m_menuIni.GetDispInflNum(section);
        if (numbers.empty()) {
            continue;
        }
        const std::string disabling = m_menuIni.GetDispDisVal(section);
        const std::string enabling = m_menuIni.GetDispEnaVal(section);
        if (GetItemControlText(i).empty() || (disabling.empty() && enabling.empty())) {
            continue;
        }
        const std::vector<std::string> n = splitAll(numbers, ',');
        const std::vector<std::string> d = splitAll(disabling, ',');
        const std::vector<std::string> e = splitAll(enabling, ',');
        bool remove = false;
        bool ruleEnded = false;
        for (size_t pass = 0;; ++pass) {
            const std::string ni = pass < n.size() ? n[pass] : std::string();
            const std::string di = pass < d.size() ? d[pass] : std::string();
            const std::string ei = pass < e.size() ? e[pass] : std::string();
            if (!enabling.empty() && pass >= e.size()) {
                break; // the keeping values are used up: the walk stops
            }
            if (ni.empty() || (di.empty() && ei.empty())) {
                ruleEnded = true; // the item stays
                break;
            }
            const int list = parseInt32(ni);
            if (list < 0 || list >= m_table.GetCount() || !m_table.GetControlAt(list) ||
                (m_table.GetCtrlTypeAt(list) != CTRLTYPE_LIST &&
                 m_table.GetCtrlTypeAt(list) != CTRLTYPE_LIST_INFLUENCE)) {
                break;
            }
            const std::string x = SelectedValueOf(list);
            if (x.empty()) {
                remove = true;
            } else if (!di.empty()) {
                if (equalsNoCase(x, di)) {
                    DeleteTreeRow(m_table.GetItemHandle(i));
                    ruleEnded = true;
                    break;
                }
                remove = false;
            } else if (equalsNoCase(x, ei)) {
                ruleEnded = true; // the item stays
                break;
            } else {
                remove = true;
            }
        }
        if (!ruleEnded && remove) {
            DeleteTreeRow(m_table.GetItemHandle(i));
        }
    }
}

int MenuModel::ConfirmSetAndReload() {
    return AskUser("IDS_MSG_SETANDRELOAD", ui::kMbOkCancel | ui::kMbIconInformation);
}

int MenuModel::OnApplyAndReload() {
    WriteChangedSettings();
    // The write closed the port; the read opens it again.
    const bool opened = m_printer.Open();
    RunThenClosePort([&] {
        if (!opened) {
            throw CmyException("IDS_NOT_OPEN_PRINTER");
        }
        ReadAllValues();
    });
    return 0;
}

} // namespace velmora::model
