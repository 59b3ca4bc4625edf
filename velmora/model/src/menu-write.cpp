// Writing the changed values to the device in one job.
#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

WriteResult MenuModel::WriteChangedSettings() {
    CmyStringArray commands, values;
    std::vector<int> written;
    for (int i = 0; i < m_table.GetCount(); ++i) {
        if (!InTree(i)) {
            continue;
        }
        const std::string section = std::to_string(i);
        const TREE_TABLE_ITEM& row = m_table.Row(i);
        ItemControl* control = row.control.get();
        if (!control) {
            continue;
        }
        std::string cmd = row.setCommand;
        std::string v;
        // The control's kind follows from CTRLTYPE (lists 3, 9, 13, 20, 23, 29; texts 4, 12;
        // numbers 5, 21; 7; addresses 10, 11), so the kind chooses how the value is written.
        switch (control->GetKind()) {
        case ItemControl::Kind::List: {
            const auto* list = static_cast<const ListControl*>(control);
            if (!list->IsChanged()) {
                break;
            }
            if (row.ctrlType == CTRLTYPE_LIST_BY_INFLUENCE) {
                const int source = row.influenceSource;
                std::string s;
                if (source > 0 && source < m_table.GetCount()) {
                    s = m_table.GetControlAt(source) ? SelectedValueOf(source)
                                                     : m_table.GetCurrentValue(source);
                }
                cmd = m_menuIni.GetSetCommand(section, s);
            }
            if (cmd.empty()) {
                break;
            }
            v = list->GetSelectedValue();
            if (row.ctrlType == CTRLTYPE_LIST_USERTYPE) {
                const std::string index = list->GetUserTypeIndex();
                if (!index.empty()) {
                    v = "USERTYPE" + index;
                }
            }
            break;
        }
        case ItemControl::Kind::Text: {
            const auto* edit = static_cast<const TextControl*>(control);
            if (!edit->IsChanged() || cmd.empty()) {
                break;
            }
            // A text goes into a PJL line: a character that would end or split the line is
            // refused before anything is sent.
            if (edit->GetWindowText().find_first_of(TextControl::kLineBreakers) !=
                std::string::npos) {
                throw CmyException("IDS_DISABLE_ST");
            }
            v = m_menuIni.GetNotStr(section).empty() ? "\"" + edit->GetWindowText() + "\""
                                                     : edit->GetWindowText();
            break;
        }
        case ItemControl::Kind::Number: {
            const auto* number = static_cast<const NumberControl*>(control);
            if (!number->IsChanged()) {
                break;
            }
            if (row.ctrlType == CTRLTYPE_NUMBER_BY_INFLUENCE) {
                const int source = row.influenceSource;
                if (source > 0 && source < m_table.GetCount() && m_table.GetControlAt(source)) {
                    cmd = m_menuIni.GetSetCommand(section, SelectedValueOf(source));
                }
            }
            if (cmd.empty()) {
                break;
            }
            v = number->GetValueText();
            if (!v.empty() && v[0] != '-' && v[0] != '0') {
                v = "+" + v;
            }
            break;
        }
        case ItemControl::Kind::NumberWithOff: {
            const auto* number = static_cast<const NumberWithOffControl*>(control);
            if (!number->IsChanged() || cmd.empty()) {
                break;
            }
            v = number->GetValueText();
            if (v == number->GetOffText()) {
                v = "0";
            }
            break;
        }
        case ItemControl::Kind::Address: {
            // Only the editable address (CTRLTYPE 11) is written; a read-only one never changes.
            const auto* address = static_cast<const AddressControl*>(control);
            if (address->IsChanged() && !cmd.empty()) {
                v = "\"" + address->GetAddressText() + "\"";
            }
            break;
        }
        default:
            break;
        }
        if (!v.empty()) {
            commands.Add(cmd);
            values.Add(v);
            written.push_back(i);
        }
    }
    if (values.IsEmpty()) {
        return WriteResult::NothingToWrite;
    }
    if (!m_printer.WriteSettings(commands, values)) {
        return WriteResult::Failed;
    }
    // Only the items whose values went out take them as their new references.
    for (int i : written) {
        m_table.GetControlAt(i)->TakeAsReference();
        if (ItemLabel* label = m_table.GetLabelAt(i)) {
            label->colour = kLabelUnchanged;
        }
        Notify(i);
    }
    return WriteResult::Written;
}

} // namespace velmora::model
