// The items' controls: creating them, closing them into their labels, telling and undoing
// changes, list choices and button items.
#include <filesystem>

#include "platform/ui/services.h"
#include "velmora/model/menu-model.h"
#include "velmora/model/printers.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace ui = platform::ui;

// Builds the control for row i from the type that buildMenuTree has already stored in the table,
// so the type must be set before this call. A type the switch does not know leaves the pointer
// null, and the null is stored as it is. That is why the other methods test getControlAt before
// they use a control.
void MenuModel::createItemControl(int i) {
    const std::string section = std::to_string(i);
    const int type = m_table.getCtrlTypeAt(i);
    std::unique_ptr<ItemControl> control;
    // Shared by the list types. The options come from the key that belongs to the empty value,
    // which is the starting set; updateDependentItems can put another set in its place once values
    // are known. An entry that setOptionList hands back is reported with its file name and line,
    // and the rest of the list stays usable.
    auto makeList = [&]() {
        auto list = std::make_unique<ListControl>();
        const std::string key = m_menuIni.getCtrlText(section, "");
        for (const std::string& entry : list->setOptionList(m_strings.getSettingText(key))) {
            m_context.report({std::filesystem::path(m_strings.getPath()).filename().string(),
                              m_strings.getLine("SETTING", key),
                              "option \"" + entry + "\" of " + key +
                                  " has no value in square brackets; it is left out"});
        }
        return list;
    };
    switch (type) {
    case CTRLTYPE_BUTTON: {
        auto button = std::make_unique<ButtonControl>();
        button->caption = m_strings.getString(m_menuIni.getCtrlText(section, ""));
        control = std::move(button);
        break;
    }
    case CTRLTYPE_LIST:
        control = makeList();
        break;
    case CTRLTYPE_TEXT:
    case CTRLTYPE_PASSWORD: {
        auto edit = std::make_unique<TextControl>(type == CTRLTYPE_PASSWORD);
        // Refused characters take precedence: the allowed set is looked up only when the item
        // refuses none.
        const std::string refused = m_menuIni.getDisableChars(section);
        if (!refused.empty()) {
            edit->setDisableChars(refused);
        } else {
            edit->setEnableChars(m_menuIni.getEnableChars(section));
        }
        edit->setLimit(m_menuIni.getLimit(section));
        control = std::move(edit);
        break;
    }
    case CTRLTYPE_NUMBER:
    case CTRLTYPE_NUMBER_BY_INFLUENCE:
        control = std::make_unique<NumberControl>();
        break;
    case CTRLTYPE_NUMBER_CHECK: {
        auto number = std::make_unique<NumberWithOffControl>();
        number->setCheckText(m_strings.getString("IDS_CHECK_OFF"));
        control = std::move(number);
        break;
    }
    case CTRLTYPE_LIST_TEXT:
    case CTRLTYPE_LIST_USERTYPE:
    case CTRLTYPE_LIST_TEXT2: {
        auto list = makeList();
        // A list with a question text is marked too, because reloadItem is what shows that text:
        // it finds it in the row and asks instead of reading the device.
        if (!m_menuIni.getMbText(section).empty()) {
            list->reloadOnChange = true;
        }
        control = std::move(list);
        break;
    }
    case CTRLTYPE_IPADDRESS_VIEW:
    case CTRLTYPE_IPADDRESS:
        control = std::make_unique<AddressControl>(type == CTRLTYPE_IPADDRESS);
        break;
    case CTRLTYPE_LIST_INFLUENCE:
    case CTRLTYPE_LIST_BY_INFLUENCE: {
        auto list = makeList();
        list->reloadOnChange = true;
        // This flag was put in the table by loadItemDefinition, which therefore has to run before
        // the control is created.
        if (m_table.isCtrlChange(i)) {
            list->updateDependents = true;
        }
        if (!m_menuIni.getSetAndReload(section).empty()) {
            list->setAndReload = true;
        }
        control = std::move(list);
        break;
    }
    default:
        break;
    }
    // The table takes ownership here, so the local pointer is empty afterwards. Callers get plain
    // pointers from the table and must not delete them.
    m_table.setControl(i, std::move(control));
    // Rows of type 1 or below get no label, so code that uses a label must accept null.
    // removeItemsWithoutValue uses the same bound.
    if (type > 1) {
        auto label = std::make_unique<ItemLabel>();
        if (type == CTRLTYPE_GRAPH) {
            label->graph = true;
            label->barColour = m_menuIni.getColor(section);
        }
        m_table.setLabelWindow(i, std::move(label));
    }
}

// Gives a text for list and address controls and the empty text for other kinds or a missing
// control. applyDisplayDependencies relies on this: an item with empty text here is not tested
// against its rules.
std::string MenuModel::getItemControlText(int row) const {
    const ItemControl* control = m_table.getControlAt(row);
    if (!control) {
        return {};
    }
    if (control->getKind() == ItemControl::Kind::List) {
        return static_cast<const ListControl*>(control)->getSelectedText();
    }
    if (control->getKind() == ItemControl::Kind::Address) {
        return static_cast<const AddressControl*>(control)->getAddressText();
    }
    return {};
}

// A row without a control counts as unchanged, which lets the loops below pass over group rows
// without a test of their own.
bool MenuModel::isChangedControl(int row) const {
    const ItemControl* control = m_table.getControlAt(row);
    return control && control->isChanged();
}

// Hides the control and carries its value into the label. With hideOnly the work ends after
// hiding, so the label and the observer see nothing. With keepVisibility the label gets its new
// text and colour but is not brought into view, except when a non-text item is empty.
void MenuModel::closeItemControl(int row, bool hideOnly, bool keepVisibility) {
    if (row < 0 || row >= m_table.getCount()) {
        return;
    }
    ItemControl* control = m_table.getControlAt(row);
    ItemLabel* label = m_table.getLabelAt(row);
    if (!control) {
        return;
    }
    control->visible = false;
    if (hideOnly || !label) {
        return;
    }
    const int type = m_table.getCtrlTypeAt(row);
    std::string text = control->getShownText();
    const bool changed = control->isChanged();
    // An empty text item is a valid value and goes on to clear the label. For other types an empty
    // text means there is nothing to show, so the label keeps its former text and colour.
    if (text.empty() && !isTextType(type)) {
        label->visible = true;
        notify(row);
        return;
    }
    label->colour = changed ? kLabelChanged : kLabelUnchanged;
    if (type == CTRLTYPE_PASSWORD) {
        // The mask has one star per counted character: a password of "abc" puts "***" in the
        // label.
        text = std::string(characterCount(text), '*');
    }
    label->text = text;
    if (!keepVisibility) {
        label->visible = true;
    }
    notify(row);
}

int MenuModel::isAnyValueChanged() const {
    for (int i = 0; i < m_table.getCount(); ++i) {
        if (isChangedControl(i)) {
            return 1;
        }
    }
    return 0;
}

// Walks up from the last row, because the administrator items end the table. Group rows are passed
// over, and the first other row without the mark ends the search. With items 7 to 9 marked and 6
// an ordinary item, rows 9, 8 and 7 are tested and the walk stops at 6.
int MenuModel::isAdminValueChanged() const {
    for (int i = m_table.getCount() - 1; i >= 1; --i) {
        if (m_table.hasRoot(i)) {
            continue;
        }
        if (!m_table.isAdmin(i)) {
            break;
        }
        if (isChangedControl(i)) {
            return 1;
        }
    }
    return 0;
}

void MenuModel::resetChanges() {
    for (int i = 0; i < m_table.getCount(); ++i) {
        if (!isChangedControl(i)) {
            continue;
        }
        ItemControl* control = m_table.getControlAt(i);
        // The control goes back first, because reloadItem takes the value it reads with from the
        // row itself and has to find the restored choice there.
        control->resetToReference();
        if (control->getKind() == ItemControl::Kind::List) {
            // A list takes back the items it influences and the lists that depend on it.
            const int type = m_table.getCtrlTypeAt(i);
            if (type == CTRLTYPE_LIST_INFLUENCE || type == CTRLTYPE_LIST_BY_INFLUENCE) {
                reloadItem(i);
            }
            // Without this test a row that names no other list would have its own options
            // refilled, since updateDependentItems then takes the row itself as its target.
            if (!m_menuIni.getCtrlChange(std::to_string(i)).empty()) {
                updateDependentItems(static_cast<ListControl*>(control)->getReferenceValue(), i);
            }
        }
        // The label takes the restored value and loses its changed colour, but labels that are out
        // of view stay so.
        closeItemControl(i, false, true);
    }
}

// Takes the key of a text, while askUserText takes the text itself. The result is the button the
// user pressed, which callers compare with kIdOk.
int MenuModel::askUser(const std::string& key, uint32_t style) const {
    return askUserText(stringText(key), style);
}

int MenuModel::askUserText(const std::string& text, uint32_t style) const {
    return ui::services().messageBox(nullptr, text, m_context.info().getPrinterName(), style);
}

void MenuModel::chooseListEntry(int row, size_t shownIndex) {
    ListControl* list = listAt(row);
    if (!list) {
        return;
    }
    // Kept for two uses: to see whether the choice really changed, and to find the old entry again
    // if the user cancels the write.
    const std::string before = list->selectedEntryText();
    if (!list->pickEntry(shownIndex)) {
        return;
    }
    notify(row);
    const int type = m_table.getCtrlTypeAt(row);
    // A plain list has nothing depending on it, and picking the same entry again must not cause
    // new exchanges with the device.
    if (type == CTRLTYPE_LIST || list->selectedEntryText() == before) {
        return;
    }
    if (list->reloadOnChange) {
        reloadItem(row);
    }
    if (list->updateDependents) {
        // The dependent list is chosen by the device value of the new choice.
        updateDependentItems(list->getSelectedValue(), row);
    }
    if (list->setAndReload) {
        if (confirmSetAndReload() == ui::kIdOk) {
            onApplyAndReload();
        } else {
            // The previous choice comes back with its value, and so do the items it chooses.
            list->pickEntryStartingWith(before);
            notify(row);
            if (list->reloadOnChange) {
                reloadItem(row);
            }
            if (list->updateDependents) {
                updateDependentItems(list->getSelectedValue(), row);
            }
        }
    }
}

// A button either sends commands or sends a file. Commands win when the section has both, and the
// file is then not looked at.
void MenuModel::pressButton(int row) {
    if (row < 0 || row >= m_table.getCount() || m_table.getCtrlTypeAt(row) != CTRLTYPE_BUTTON ||
        !m_table.getControlAt(row)) {
        return;
    }
    const std::string section = std::to_string(row);
    const std::string commands = m_menuIni.getPjlGetCom(section);
    const std::string question = m_menuIni.getMbText(section);
    if (!commands.empty()) {
        if (!question.empty() &&
            askUser(question, ui::kMbOkCancel | ui::kMbIconInformation) != ui::kIdOk) {
            return;
        }
        // The message that the action runs follows only a job the port took: after a failed
        // send it would tell the user something that does not happen.
        const bool sent = m_printer.sendPjlCommand(commands) != 0;
        const std::string done = m_menuIni.getFinMbText(section);
        if (sent && !done.empty()) {
            askUser(done, ui::kMbOk | ui::kMbIconInformation);
        }
        return;
    }
    const std::string file = m_menuIni.getPrintFile(section);
    // Tested before the question, so the user is not asked to confirm a button that has nothing to
    // send.
    if (file.empty()) {
        return;
    }
    if (!question.empty() &&
        askUser(question, ui::kMbOkCancel | ui::kMbIconInformation) != ui::kIdOk) {
        return;
    }
    // The file is read whole into memory and sent in one call. No closing message follows here,
    // unlike after commands.
    ProgramFolderFile printFile(file);
    std::string bytes;
    printFile.readFile(bytes);
    m_printer.sendFileData(bytes);
}

} // namespace velmora::model
