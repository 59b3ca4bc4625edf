// Dependencies between items: re-reading the items a list influences, refilling dependent lists,
// removing items by the values of others, and the write-and-reload of a list.
#include "platform/ui/services.h"
#include "velmora/model/menu-model.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace ui = platform::ui;

// Reads again the items whose influence source is this row. Each one can have a different read
// command for each value of the list, so v picks the command. The port must be open already;
// reloadItem sees to that.
void MenuModel::rereadInfluencedItems(int row, const std::string& v) {
    for (int k = 0; k < m_table.getCount(); ++k) {
        if (!inTree(k) || m_table.getInfluenceSource(k) != row) {
            continue;
        }
        const std::string command = m_menuIni.getGetCommand(std::to_string(k), v);
        // No command for this value means nothing to read: the item keeps what it shows.
        if (command.empty()) {
            continue;
        }
        std::string name, value;
        m_printer.readValue(command, name, value, kReadParsed);
        if (value.empty()) {
            continue;
        }
        // The first comma field is the current value, while the whole answer still goes to the
        // control. An answer of "5,0,10" gives "5" here.
        const std::string cur = splitFirst(value, ',').first;
        const int type = m_table.getCtrlTypeAt(k);
        // The two types set by influence take the answer. The number's label is filled here and
        // coloured as unchanged, because the value has just come from the device and is not an
        // edit by the user.
        if (type == CTRLTYPE_NUMBER_BY_INFLUENCE) {
            const std::string text = setupNumericControl(k, value, cur);
            if (ItemLabel* label = m_table.getLabelAt(k)) {
                label->text = text;
                label->colour = kLabelUnchanged;
            }
            notify(k);
        } else if (type == CTRLTYPE_LIST_BY_INFLUENCE) {
            applyItemValue(k, value, "", "", "", 0);
        }
    }
}

// The result has two meanings. When the row has a question text, the message is shown, nothing is
// read and the pressed button comes back. Otherwise it is 1 when the port opened and the items
// were read, and 0 when it did not open or the row is out of range.
int MenuModel::reloadItem(int row) {
    if (row < 0 || row >= m_table.getCount()) {
        return 0;
    }
    const std::string v = selectedValueOf(row);
    const std::string& question = m_table.row(row).mbText;
    if (!question.empty()) {
        return askUser(question, ui::kMbOk | ui::kMbIconInformation);
    }
    // From here the port is closed on all paths: after the reading, after a failed open and before
    // an exception goes on to the caller.
    const bool opened = m_printer.open();
    try {
        if (opened) {
            rereadInfluencedItems(row, v);
        }
    } catch (...) {
        m_printer.close();
        throw;
    }
    m_printer.close();
    return opened ? 1 : 0;
}

// Refills a list with the options that fit the current values. If the row names another item in
// its change setting, that item is the target and value helps to choose its options. If not, the
// row refills itself and value is not used.
void MenuModel::updateDependentItems(const std::string& value, int row) {
    if (row < 0 || row >= m_table.getCount()) {
        return;
    }
    const std::string cc = m_menuIni.getCtrlChange(std::to_string(row));
    int target = row;
    std::string key;
    // The value of the list an item names by its key, when that list has a control.
    auto valueOfListNamedBy = [&](const std::string& indexText, std::string& out) {
        // On false the output text is left as it was, so callers use it only after a true result.
        if (indexText.empty()) {
            return false;
        }
        const int list = parseInt32(indexText);
        if (list < 0 || list >= m_table.getCount() || !m_table.getControlAt(list)) {
            return false;
        }
        out = selectedValueOf(list);
        return true;
    };
    std::string w;
    if (!cc.empty()) {
        target = parseInt32(cc);
        if (target < 0 || target >= m_table.getCount()) {
            return;
        }
        const std::string section = std::to_string(target);
        // The key is sought in a fixed order, and each step runs only while the key is still
        // empty: the value of the influencing list, the value passed in, the value of the list
        // named by the second setting, then the empty value. If the influencing list shows "A" and
        // there is no entry for "A", a passed value of "1" is tried next.
        if (valueOfListNamedBy(m_menuIni.getInfluence(section), w)) {
            key = m_menuIni.getCtrlText(section, w);
        }
        if (key.empty()) {
            key = m_menuIni.getCtrlText(section, value);
        }
        if (key.empty() && valueOfListNamedBy(m_menuIni.getCtrlInfl(section), w)) {
            key = m_menuIni.getCtrlText(section, w);
        }
        if (key.empty()) {
            key = m_menuIni.getCtrlText(section, "");
        }
    } else {
        const std::string section = std::to_string(row);
        if (valueOfListNamedBy(m_menuIni.getInfluence(section), w)) {
            key = m_menuIni.getCtrlText(section, w);
        }
        if (key.empty()) {
            key = m_menuIni.getCtrlText(section, "");
        }
    }
    // A target without a list control is left alone. Closing the list afterwards copies its new
    // choice into the label and shows the label.
    if (ListControl* list = listAt(target)) {
        list->setOptionList(m_strings.getSettingText(key));
        closeItemControl(target, false, false);
    }
}

// Removes items according to the values of other lists, so those values must have been read
// before. The settings are parallel comma lists: element k of each forms one rule. With numbers
// "3,5" and disabling values "0,1", a 2 in list 3 passes the first rule, and a 1 in list 5 then
// removes the item.
void MenuModel::applyDisplayDependencies() {
    for (int i = 0; i < m_table.getCount(); ++i) {
        if (!inTree(i)) {
            continue;
        }
        const std::string section = std::to_string(i);
        const std::string numbers = m_menuIni.getDispInflNum(section);
        if (numbers.empty()) {
            continue;
        }
        const std::string disabling = m_menuIni.getDispDisVal(section);
        const std::string enabling = m_menuIni.getDispEnaVal(section);
        if (getItemControlText(i).empty() || (disabling.empty() && enabling.empty())) {
            continue;
        }
        const std::vector<std::string> n = splitAll(numbers, ',');
        const std::vector<std::string> d = splitAll(disabling, ',');
        const std::vector<std::string> e = splitAll(enabling, ',');
        bool remove = false;
        bool ruleEnded = false;
        // The loop has no bound of its own. It ends at the latest when the pass runs past the list
        // numbers, because the number is then empty.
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
            if (list < 0 || list >= m_table.getCount() || !m_table.getControlAt(list) ||
                (m_table.getCtrlTypeAt(list) != CTRLTYPE_LIST &&
                 m_table.getCtrlTypeAt(list) != CTRLTYPE_LIST_INFLUENCE)) {
                // A number that names no usable list ends the walk without a decision, so the
                // result of the passes before it stands. On the first pass that means the item
                // stays.
                break;
            }
            const std::string x = selectedValueOf(list);
            if (x.empty()) {
                // This is provisional: a later pass can overturn it.
                remove = true;
            } else if (!di.empty()) {
                if (equalsNoCase(x, di)) {
                    deleteTreeRow(m_table.getItemHandle(i));
                    ruleEnded = true;
                    break;
                }
                remove = false;
            } else if (equalsNoCase(x, ei)) {
                ruleEnded = true; // the item stays
                break;
            } else {
                // Also provisional. With numbers "3,5" and enabling values "1,2", a 0 in both
                // lists leaves this set when the walk ends and the item goes. A 2 in list 5 would
                // have kept it.
                remove = true;
            }
        }
        if (!ruleEnded && remove) {
            deleteTreeRow(m_table.getItemHandle(i));
        }
    }
}

int MenuModel::confirmSetAndReload() {
    return askUser("IDS_MSG_SETANDRELOAD", ui::kMbOkCancel | ui::kMbIconInformation);
}

int MenuModel::onApplyAndReload() {
    // Cancelled, the write leaves the values as the user has them: nothing is read over them.
    if (writeChangedSettings() == WriteResult::Cancelled) {
        return 0;
    }
    // The write closed the port; the read opens it again.
    const bool opened = m_printer.open();
    // The failed open is thrown inside the steps so that it takes the same way as a failed read:
    // the port is closed, the observer is told and the error reaches the caller.
    runThenClosePort([&] {
        if (!opened) {
            throw ProgramError("IDS_NOT_OPEN_PRINTER");
        }
        // The values are read into the existing table and tree. The removal passes of a full load
        // do not run here.
        readAllValues();
    });
    return 0;
}

} // namespace velmora::model
