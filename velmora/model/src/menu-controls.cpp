// The items' controls: creating them, closing them into their labels, telling and undoing
// changes, list choices and button items.
#include <filesystem>

#include "platform/ui/services.h"
#include "velmora/model/menu-model.h"
#include "velmora/model/printers.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace ui = platform::ui;

void MenuModel::CreateItemControl(int i) {
    const std::string section = std::to_string(i);
    const int type = m_table.GetCtrlTypeAt(i);
    std::unique_ptr<ItemControl> control;
    auto makeList = [&]() {
        auto list = std::make_unique<ListControl>();
        const std::string key = m_menuIni.GetCtrlText(section, "");
        for (const std::string& entry : list->SetOptionList(m_strings.GetSettingText(key))) {
            m_context.Report({std::filesystem::path(m_strings.GetPath()).filename().string(),
                              m_strings.GetLine("SETTING", key),
                              "option \"" + entry + "\" of " + key +
                                  " has no value in square brackets; it is left out"});
        }
        return list;
    };
    switch (type) {
    case CTRLTYPE_BUTTON: {
        auto button = std::make_unique<ButtonControl>();
        button->caption = m_strings.GetString(m_menuIni.GetCtrlText(section, ""));
        control = std::move(button);
        break;
    }
    case CTRLTYPE_LIST:
        control = makeList();
        break;
    case CTRLTYPE_TEXT:
    case CTRLTYPE_PASSWORD: {
        auto edit = std::make_unique<TextControl>(type == CTRLTYPE_PASSWORD);
        const std::string refused = m_menuIni.GetDisableChars(section);
        if (!refused.empty()) {
            edit->SetDisableChars(refused);
        } else {
            edit->SetEnableChars(m_menuIni.GetEnableChars(section));
        }
        edit->SetLimit(m_menuIni.GetLimit(section));
        control = std::move(edit);
        break;
    }
    case CTRLTYPE_NUMBER:
    case CTRLTYPE_NUMBER_BY_INFLUENCE:
        control = std::make_unique<NumberControl>();
        break;
    case CTRLTYPE_NUMBER_CHECK: {
        auto number = std::make_unique<NumberWithOffControl>();
        number->SetCheckText(m_strings.GetString("IDS_CHECK_OFF"));
        control = std::move(number);
        break;
    }
    case CTRLTYPE_LIST_TEXT:
    case CTRLTYPE_LIST_USERTYPE:
    case CTRLTYPE_LIST_TEXT2: {
        auto list = makeList();
        if (!m_menuIni.GetMbText(section).empty()) {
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
        if (m_table.IsCtrlChange(i)) {
            list->updateDependents = true;
        }
        if (!m_menuIni.GetSetAndReload(section).empty()) {
            list->setAndReload = true;
        }
        control = std::move(list);
        break;
    }
    default:
        break;
    }
    m_table.SetControl(i, std::move(control));
    if (type > 1) {
        auto label = std::make_unique<ItemLabel>();
        if (type == CTRLTYPE_GRAPH) {
            label->graph = true;
            label->barColour = m_menuIni.GetColor(section);
        }
        m_table.SetLabelWindow(i, std::move(label));
    }
}

std::string MenuModel::GetItemControlText(int row) const {
    const ItemControl* control = m_table.GetControlAt(row);
    if (!control) {
        return {};
    }
    if (control->GetKind() == ItemControl::Kind::List) {
        return static_cast<const ListControl*>(control)->GetSelectedText();
    }
    if (control->GetKind() == ItemControl::Kind::Address) {
        return static_cast<const AddressControl*>(control)->GetAddressText();
    }
    return {};
}

bool MenuModel::IsChangedControl(int row) const {
    const ItemControl* control = m_table.GetControlAt(row);
    return control && control->IsChanged();
}

void MenuModel::CloseItemControl(int row, bool hideOnly, bool keepVisibility) {
    if (row < 0 || row >= m_table.GetCount()) {
        return;
    }
    ItemControl* control = m_table.GetControlAt(row);
    ItemLabel* label = m_table.GetLabelAt(row);
    if (!control) {
        return;
    }
    control->visible = false;
    if (hideOnly || !label) {
        return;
    }
    const int type = m_table.GetCtrlTypeAt(row);
    std::string text = control->GetShownText();
    const bool changed = control->IsChanged();
    if (text.empty() && !IsTextType(type)) {
        label->visible = true;
        Notify(row);
        return;
    }
    label->colour = changed ? kLabelChanged : kLabelUnchanged;
    if (type == CTRLTYPE_PASSWORD) {
        text = std::string(characterCount(text), '*');
    }
    label->text = text;
    if (!keepVisibility) {
        label->visible = true;
    }
    Notify(row);
}

int MenuModel::IsAnyValueChanged() const {
    for (int i = 0; i < m_table.GetCount(); ++i) {
        if (IsChangedControl(i)) {
            return 1;
        }
    }
    return 0;
}

int MenuModel::IsAdminValueChanged() const {
    for (int i = m_table.GetCount() - 1; i >= 1; --i) {
        if (m_table.HasRoot(i)) {
            continue;
        }
        if (!m_table.IsAdmin(i)) {
            break;
        }
        if (IsChangedControl(i)) {
            return 1;
        }
    }
    return 0;
}

void MenuModel::ResetChanges() {
    for (int i = 0; i < m_table.GetCount(); ++i) {
        if (!IsChangedControl(i)) {
            continue;
        }
        ItemControl* control = m_table.GetControlAt(i);
        control->ResetToReference();
        if (control->GetKind() == ItemControl::Kind::List) {
            // A list takes back the items it influences and the lists that depend on it.
            const int type = m_table.GetCtrlTypeAt(i);
            if (type == CTRLTYPE_LIST_INFLUENCE || type == CTRLTYPE_LIST_BY_INFLUENCE) {
                ReloadItem(i);
            }
            if (!m_menuIni.GetCtrlChange(std::to_string(i)).empty()) {
                UpdateDependentItems(static_cast<ListControl*>(control)->GetReferenceValue(), i);
            }
        }
        CloseItemControl(i, false, true);
    }
}

int MenuModel::AskUser(const std::string& key, uint32_t style) const {
    return ui::services().messageBox(nullptr, StringText(key), m_context.Info().GetPrinterName(),
                                     style);
}

void MenuModel::ChooseListEntry(int row, size_t shownIndex) {
    ListControl* list = ListAt(row);
    if (!list) {
        return;
    }
    const std::string before = list->SelectedEntryText();
    if (!list->PickEntry(shownIndex)) {
        return;
    }
    Notify(row);
    const int type = m_table.GetCtrlTypeAt(row);
    if (type == CTRLTYPE_LIST || list->SelectedEntryText() == before) {
        return;
    }
    if (list->reloadOnChange) {
        ReloadItem(row);
    }
    if (list->updateDependents) {
        // The dependent list is chosen by the device value of the new choice.
        UpdateDependentItems(list->GetSelectedValue(), row);
    }
    if (list->setAndReload) {
        if (ConfirmSetAndReload() == ui::kIdOk) {
            OnApplyAndReload();
        } else {
            // The previous choice comes back with its value, and so do the items it chooses.
            list->PickEntryStartingWith(before);
            Notify(row);
            if (list->reloadOnChange) {
                ReloadItem(row);
            }
            if (list->updateDependents) {
                UpdateDependentItems(list->GetSelectedValue(), row);
            }
        }
    }
}

void MenuModel::PressButton(int row) {
    if (row < 0 || row >= m_table.GetCount() || m_table.GetCtrlTypeAt(row) != CTRLTYPE_BUTTON ||
        !m_table.GetControlAt(row)) {
        return;
    }
    const std::string section = std::to_string(row);
    const std::string commands = m_menuIni.GetPjlGetCom(section);
    const std::string question = m_menuIni.GetMbText(section);
    if (!commands.empty()) {
        if (!question.empty() &&
            AskUser(question, ui::kMbOkCancel | ui::kMbIconInformation) != ui::kIdOk) {
            return;
        }
        // The message that the action runs follows only a job the port took: after a failed
        // send it would tell the user something that does not happen.
        const bool sent = m_printer.SendPjlCommand(commands) != 0;
        const std::string done = m_menuIni.GetFinMbText(section);
        if (sent && !done.empty()) {
            AskUser(done, ui::kMbOk | ui::kMbIconInformation);
        }
        return;
    }
    const std::string file = m_menuIni.GetPrintFile(section);
    if (file.empty()) {
        return;
    }
    if (!question.empty() &&
        AskUser(question, ui::kMbOkCancel | ui::kMbIconInformation) != ui::kIdOk) {
        return;
    }
    CCTFileAcc printFile(file);
    std::string bytes;
    printFile.ReadFile(bytes);
    m_printer.SendFileData(bytes);
}

} // namespace velmora::model
