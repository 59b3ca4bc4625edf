// Writing the changed values to the device in one job.
#include <algorithm>
#include <array>

#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

WriteResult MenuModel::WriteChangedSettings() {
    std::vector<std::string> commands, values;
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
            commands.push_back(cmd);
            values.push_back(v);
            written.push_back(i);
        }
    }
    if (values.empty()) {
        return WriteResult::NothingToWrite;
    }
    const bool confirmed = m_printer.WriteSettings(commands, values) != 0;
    // Whatever the device answered, what it holds now decides: only the values it holds become
    // references; the rest stay changed.
    const bool held = ReadBackWrittenValues(written);
    return confirmed && held ? WriteResult::Written : WriteResult::Failed;
}

namespace {

// The value a control holds, to be compared with what the device holds after a write and put
// back when the device does not hold it.
struct HeldValue {
    int row = 0;
    std::string text; // a list's device value, a text
    float number = 0.0f;
    bool off = false;
    std::array<uint8_t, 4> address{};
};

HeldValue holdValue(int row, const ItemControl& control) {
    HeldValue held;
    held.row = row;
    switch (control.GetKind()) {
    case ItemControl::Kind::List:
        held.text = static_cast<const ListControl&>(control).GetSelectedValue();
        break;
    case ItemControl::Kind::Text:
        held.text = static_cast<const TextControl&>(control).GetWindowText();
        break;
    case ItemControl::Kind::NumberWithOff:
        held.off = static_cast<const NumberWithOffControl&>(control).IsChecked();
        [[fallthrough]];
    case ItemControl::Kind::Number:
        // Compared as written: the value text with the control's decimals.
        held.number = static_cast<const NumberControl&>(control).GetValue();
        held.text = static_cast<const NumberControl&>(control).GetValueText();
        break;
    case ItemControl::Kind::Address:
        held.address = static_cast<const AddressControl&>(control).GetAddress();
        break;
    default:
        break;
    }
    return held;
}

// Whether the control holds the value; texts written in capitals (a list's value, a text
// written without quotes) are compared without regard to case.
bool holdsValue(const ItemControl& control, const HeldValue& held, bool capitals) {
    switch (control.GetKind()) {
    case ItemControl::Kind::List:
        return equalsNoCase(static_cast<const ListControl&>(control).GetSelectedValue(), held.text);
    case ItemControl::Kind::Text: {
        const std::string& text = static_cast<const TextControl&>(control).GetWindowText();
        return capitals ? equalsNoCase(text, held.text) : text == held.text;
    }
    case ItemControl::Kind::NumberWithOff:
    case ItemControl::Kind::Number:
        return static_cast<const NumberControl&>(control).GetValueText() == held.text;
    case ItemControl::Kind::Address:
        return static_cast<const AddressControl&>(control).GetAddress() == held.address;
    default:
        return true;
    }
}

void restoreValue(ItemControl& control, const HeldValue& held) {
    switch (control.GetKind()) {
    case ItemControl::Kind::List:
        static_cast<ListControl&>(control).SelectValue(held.text);
        break;
    case ItemControl::Kind::Text:
        static_cast<TextControl&>(control).SetWindowText(held.text);
        break;
    case ItemControl::Kind::NumberWithOff: {
        auto& number = static_cast<NumberWithOffControl&>(control);
        number.SetValue(held.number);
        number.SetChecked(held.off);
        break;
    }
    case ItemControl::Kind::Number:
        static_cast<NumberControl&>(control).SetValue(held.number);
        break;
    case ItemControl::Kind::Address:
        static_cast<AddressControl&>(control).SetAddress(held.address);
        break;
    default:
        break;
    }
}

} // namespace

bool MenuModel::ReadBackWrittenValues(const std::vector<int>& written) {
    // Every changed value is held: the read gives each item the device's value as its
    // reference, and a value the device does not hold goes back into its control.
    std::vector<HeldValue> held;
    for (int i = 0; i < m_table.GetCount(); ++i) {
        const ItemControl* control = m_table.GetControlAt(i);
        if (control && control->IsChanged() && InTree(i)) {
            held.push_back(holdValue(i, *control));
        }
    }
    bool read = m_printer.Open();
    if (read) {
        try {
            ReadAllValues();
        } catch (const CmyException&) {
            read = false;
        }
        m_printer.Close();
    }
    bool allHeld = read;
    for (const HeldValue& value : held) {
        ItemControl* control = m_table.GetControlAt(value.row);
        if (!control) {
            continue;
        }
        const bool wasWritten =
            std::find(written.begin(), written.end(), value.row) != written.end();
        const bool capitals = control->GetKind() == ItemControl::Kind::Text &&
                              !m_menuIni.GetNotStr(std::to_string(value.row)).empty();
        if (!read || !holdsValue(*control, value, capitals)) {
            restoreValue(*control, value);
            allHeld = allHeld && !wasWritten;
            // The label shows the value again, in the colour of a changed one.
            CloseItemControl(value.row, false, true);
        }
        Notify(value.row);
    }
    NotifyTree();
    return allHeld;
}

} // namespace velmora::model
