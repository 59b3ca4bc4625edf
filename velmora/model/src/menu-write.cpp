// Writing the changed values to the device in one job.
#include <algorithm>
#include <array>

#include "platform/ui/services.h"
#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace {

std::string offNumberValueToWrite(const NumberWithOffControl& number, const std::string& command) {
    if (!number.isChanged() || command.empty()) {
        return {};
    }
    std::string v = number.getValueText();
    if (v == number.getOffText()) {
        v = "0";
    }
    return v;
}

// Only the editable address (CTRLTYPE 11) is written; a read-only one never changes.
std::string addressValueToWrite(const AddressControl& address, const std::string& command) {
    if (!address.isChanged() || command.empty()) {
        return {};
    }
    return "\"" + address.getAddressText() + "\"";
}

} // namespace

WriteResult MenuModel::writeChangedSettings() {
    std::vector<std::string> commands, values;
    std::vector<int> written;
    const auto gather = [&] {
        commands.clear();
        values.clear();
        written.clear();
        for (int i = 0; i < m_table.getCount(); ++i) {
            if (!inTree(i) || !m_table.row(i).control) {
                continue;
            }
            std::string command = m_table.row(i).setCommand;
            const std::string value = valueToWrite(i, command);
            if (!value.empty()) {
                commands.push_back(command);
                values.push_back(value);
                written.push_back(i);
            }
        }
    };
    gather();
    if (values.empty()) {
        return WriteResult::NothingToWrite;
    }
    // Another session may have written to the device since its values were read here.
    switch (takeDeviceChanges()) {
    case DeviceCheck::NotRead:
        return WriteResult::Failed;
    case DeviceCheck::Cancelled:
        return WriteResult::Cancelled;
    case DeviceCheck::Taken:
        break;
    }
    // The device's values may have replaced changes, and chosen other commands.
    gather();
    if (values.empty()) {
        return WriteResult::NothingToWrite;
    }
    const bool confirmed = m_printer.writeSettings(commands, values) != 0;
    // Whatever the device answered, what it holds now decides: only the values it holds become
    // references; the rest stay changed.
    const bool held = readBackWrittenValues(written);
    return confirmed && held ? WriteResult::Written : WriteResult::Failed;
}

std::string MenuModel::valueToWrite(int i, std::string& command) const {
    const ItemControl& control = *m_table.row(i).control;
    // The control's kind follows from CTRLTYPE (lists 3, 9, 13, 20, 23, 29; texts 4, 12;
    // numbers 5, 21; 7; addresses 10, 11), so the kind chooses how the value is written.
    switch (control.getKind()) {
    case ItemControl::Kind::List:
        return listValueToWrite(i, static_cast<const ListControl&>(control), command);
    case ItemControl::Kind::Text:
        return textValueToWrite(i, static_cast<const TextControl&>(control), command);
    case ItemControl::Kind::Number:
        return numberValueToWrite(i, static_cast<const NumberControl&>(control), command);
    case ItemControl::Kind::NumberWithOff:
        return offNumberValueToWrite(static_cast<const NumberWithOffControl&>(control), command);
    case ItemControl::Kind::Address:
        return addressValueToWrite(static_cast<const AddressControl&>(control), command);
    default:
        return {};
    }
}

std::string MenuModel::listValueToWrite(int i, const ListControl& list,
                                        std::string& command) const {
    if (!list.isChanged()) {
        return {};
    }
    const ItemRow& row = m_table.row(i);
    if (row.ctrlType == CTRLTYPE_LIST_BY_INFLUENCE) {
        const int source = row.influenceSource;
        std::string s;
        if (source > 0 && source < m_table.getCount()) {
            s = m_table.getControlAt(source) ? selectedValueOf(source)
                                             : m_table.getCurrentValue(source);
        }
        command = m_menuIni.getSetCommand(std::to_string(i), s);
    }
    if (command.empty()) {
        return {};
    }
    std::string v = list.getSelectedValue();
    if (row.ctrlType == CTRLTYPE_LIST_USERTYPE) {
        const std::string index = list.getUserTypeIndex();
        if (!index.empty()) {
            v = "USERTYPE" + index;
        }
    }
    return v;
}

std::string MenuModel::textValueToWrite(int i, const TextControl& edit,
                                        const std::string& command) const {
    if (!edit.isChanged() || command.empty()) {
        return {};
    }
    // A text goes into a PJL line: a character that would end or split the line is refused
    // before anything is sent.
    if (edit.getWindowText().find_first_of(TextControl::kLineBreakers) != std::string::npos) {
        throw ProgramError("IDS_DISABLE_ST");
    }
    return m_menuIni.getNotStr(std::to_string(i)).empty() ? "\"" + edit.getWindowText() + "\""
                                                          : edit.getWindowText();
}

std::string MenuModel::numberValueToWrite(int i, const NumberControl& number,
                                          std::string& command) const {
    if (!number.isChanged()) {
        return {};
    }
    const ItemRow& row = m_table.row(i);
    if (row.ctrlType == CTRLTYPE_NUMBER_BY_INFLUENCE) {
        const int source = row.influenceSource;
        if (source > 0 && source < m_table.getCount() && m_table.getControlAt(source)) {
            command = m_menuIni.getSetCommand(std::to_string(i), selectedValueOf(source));
        }
    }
    if (command.empty()) {
        return {};
    }
    std::string v = number.getValueText();
    if (!v.empty() && v[0] != '-' && v[0] != '0') {
        v = "+" + v;
    }
    return v;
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
    switch (control.getKind()) {
    case ItemControl::Kind::List:
        held.text = static_cast<const ListControl&>(control).getSelectedValue();
        break;
    case ItemControl::Kind::Text:
        held.text = static_cast<const TextControl&>(control).getWindowText();
        break;
    case ItemControl::Kind::NumberWithOff:
        held.off = static_cast<const NumberWithOffControl&>(control).isChecked();
        [[fallthrough]];
    case ItemControl::Kind::Number:
        // Compared as written: the value text with the control's decimals.
        held.number = static_cast<const NumberControl&>(control).getValue();
        held.text = static_cast<const NumberControl&>(control).getValueText();
        break;
    case ItemControl::Kind::Address:
        held.address = static_cast<const AddressControl&>(control).getAddress();
        break;
    default:
        break;
    }
    return held;
}

// Whether the control holds the value; texts written in capitals (a list's value, a text
// written without quotes) are compared without regard to case.
bool holdsValue(const ItemControl& control, const HeldValue& held, bool capitals) {
    switch (control.getKind()) {
    case ItemControl::Kind::List:
        return equalsNoCase(static_cast<const ListControl&>(control).getSelectedValue(), held.text);
    case ItemControl::Kind::Text: {
        const std::string& text = static_cast<const TextControl&>(control).getWindowText();
        return capitals ? equalsNoCase(text, held.text) : text == held.text;
    }
    case ItemControl::Kind::NumberWithOff:
    case ItemControl::Kind::Number:
        return static_cast<const NumberControl&>(control).getValueText() == held.text;
    case ItemControl::Kind::Address:
        return static_cast<const AddressControl&>(control).getAddress() == held.address;
    default:
        return true;
    }
}

void restoreValue(ItemControl& control, const HeldValue& held) {
    switch (control.getKind()) {
    case ItemControl::Kind::List:
        static_cast<ListControl&>(control).selectValue(held.text);
        break;
    case ItemControl::Kind::Text:
        static_cast<TextControl&>(control).setWindowText(held.text);
        break;
    case ItemControl::Kind::NumberWithOff: {
        auto& number = static_cast<NumberWithOffControl&>(control);
        number.setValue(held.number);
        number.setChecked(held.off);
        break;
    }
    case ItemControl::Kind::Number:
        static_cast<NumberControl&>(control).setValue(held.number);
        break;
    case ItemControl::Kind::Address:
        static_cast<AddressControl&>(control).setAddress(held.address);
        break;
    default:
        break;
    }
}

} // namespace

bool MenuModel::readAllValuesOnce() {
    bool read = m_printer.open();
    if (read) {
        try {
            readAllValues();
        } catch (const ProgramError&) {
            read = false;
        }
        m_printer.close();
    }
    return read;
}

bool MenuModel::comparedInCapitals(int row, const ItemControl& control) const {
    return control.getKind() == ItemControl::Kind::Text &&
           !m_menuIni.getNotStr(std::to_string(row)).empty();
}

bool MenuModel::readBackWrittenValues(const std::vector<int>& written) {
    // Every changed value is held: the read gives each item the device's value as its
    // reference, and a value the device does not hold goes back into its control.
    std::vector<HeldValue> held;
    for (int i = 0; i < m_table.getCount(); ++i) {
        const ItemControl* control = m_table.getControlAt(i);
        if (control && control->isChanged() && inTree(i)) {
            held.push_back(holdValue(i, *control));
        }
    }
    const bool read = readAllValuesOnce();
    bool allHeld = read;
    for (const HeldValue& value : held) {
        ItemControl* control = m_table.getControlAt(value.row);
        if (!control) {
            continue;
        }
        const bool wasWritten =
            std::find(written.begin(), written.end(), value.row) != written.end();
        const bool capitals = comparedInCapitals(value.row, *control);
        if (!read || !holdsValue(*control, value, capitals)) {
            restoreValue(*control, value);
            allHeld = allHeld && !wasWritten;
            // The label shows the value again, in the colour of a changed one.
            closeItemControl(value.row, false, true);
        }
        notify(value.row);
    }
    notifyTree();
    return allHeld;
}

namespace {

// A control's reference value (the value last read from or written to the device), held as
// holdValue holds its value.
HeldValue holdReference(int row, ItemControl& control) {
    const HeldValue current = holdValue(row, control);
    control.resetToReference();
    HeldValue reference = holdValue(row, control);
    restoreValue(control, current);
    return reference;
}

// Puts a control back as it was: its reference, then its value.
void restoreWithReference(ItemControl& control, const HeldValue& reference,
                          const HeldValue& current) {
    restoreValue(control, reference);
    control.takeAsReference();
    restoreValue(control, current);
}

} // namespace

MenuModel::DeviceCheck MenuModel::takeDeviceChanges() {
    struct Before {
        int row;
        HeldValue current, reference;
    };
    std::vector<Before> before;
    for (int i = 0; i < m_table.getCount(); ++i) {
        ItemControl* control = m_table.getControlAt(i);
        // Buttons hold no value, and a read-only address is never written.
        const bool valued = control && control->getKind() != ItemControl::Kind::Button &&
                            !(control->getKind() == ItemControl::Kind::Address &&
                              !static_cast<const AddressControl*>(control)->isEditable());
        if (valued && inTree(i)) {
            before.push_back({i, holdValue(i, *control), holdReference(i, *control)});
            // The read starts from the values as read before, as a first read does (a control's
            // own state, a box switched off, would otherwise shape the reference it takes).
            control->resetToReference();
        }
    }
    const bool read = readAllValuesOnce();
    // The items the device changed meanwhile and holds otherwise than shown here (an item the
    // device holds as the user has it loses nothing either way).
    std::vector<bool> fromDevice(before.size(), false);
    std::vector<std::string> names;
    for (size_t k = 0; k < before.size() && read; ++k) {
        const ItemControl* control = m_table.getControlAt(before[k].row);
        const bool capitals = control && comparedInCapitals(before[k].row, *control);
        fromDevice[k] = control && inTree(before[k].row) &&
                        !holdsValue(*control, before[k].reference, capitals) &&
                        !holdsValue(*control, before[k].current, capitals);
        if (fromDevice[k]) {
            names.push_back(m_table.getLabelText(before[k].row));
        }
    }
    bool keep = read;
    if (read && !names.empty()) {
        constexpr size_t kShown = 6;
        std::string list;
        for (size_t n = 0; n < names.size() && n < kShown; ++n) {
            list += (n == 0 ? "" : ", ") + names[n];
        }
        if (names.size() > kShown) {
            list = formatText(stringText("IDS_MSG_ANDMORE"),
                              {list, std::to_string(names.size() - kShown)});
        }
        keep = askUserText(formatText(stringText("IDS_MSG_DEVICECHANGED"), {list}),
                           platform::ui::kMbOkCancel | platform::ui::kMbIconWarning) ==
               platform::ui::kIdOk;
    }
    for (size_t k = 0; k < before.size(); ++k) {
        ItemControl* control = m_table.getControlAt(before[k].row);
        if (!control) {
            continue;
        }
        const HeldValue device = holdValue(before[k].row, *control);
        if (!keep) {
            restoreWithReference(*control, before[k].reference, before[k].current);
        } else if (!fromDevice[k]) {
            restoreValue(*control, before[k].current); // the user's value over the device's
        }
        if (!holdsValue(*control, device, comparedInCapitals(before[k].row, *control))) {
            closeItemControl(before[k].row, false, true);
        }
        notify(before[k].row);
    }
    notifyTree();
    return !read ? DeviceCheck::NotRead : keep ? DeviceCheck::Taken : DeviceCheck::Cancelled;
}

} // namespace velmora::model
