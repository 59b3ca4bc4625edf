// The address books' user interface as the framework's tables: the main list's columns, the
// pages with their controls (information 110, entry 129, group 130, import 131 and the common
// pages 121, 135, 112) and the four menus with their toolbar and context-menu rules.
#include "addrbook.h"
#include "engine/page-sets.h"
#include "lang/ids.h"

namespace addrbook {
namespace {

using engine::ButtonAction;
using engine::Control;
using engine::Framework;
using engine::MenuBuilder;
using engine::MenuCommand;

// Parameters are stored by position, so their order in the braces is the contract with the action
// code. A shorter list leaves the remaining slots as ButtonAction sets them up, and a list must
// not hold more values than a.params has slots.
ButtonAction action(int code, std::initializer_list<int> params = {}) {
    ButtonAction a;
    a.code = code;
    size_t i = 0;
    for (int p : params) {
        a.params[i++] = p;
    }
    return a;
}

// Disabled while the rule holds: type 2 with sense 0 on another control of the page (a check box
// that is clear, an edit that is empty, a list view without a selected row), or type 15 (the
// entries have reached the entry maximum).
void disabledWhile(Control& c, int type, int page = -1, int control = -1) {
    // The sense follows from the type alone. A check box rule gets sense 0 and holds while the box
    // is clear, whereas kRuleEntriesFull gets sense 1 and keeps -1 for page and control, since it
    // refers to no control. Rules are appended, so a second call on the same control adds a
    // condition instead of replacing the first.
    c.rules.push_back({.type = type,
                       .sense = type == engine::kRuleControlValue ? 0 : 1,
                       .pageId = page,
                       .controlId = control});
    // One state serves all rules of the control, so every rule added here has to mean disabled.
    c.ruleState = ENGINE_CTRL_STATE_DISABLED;
}

// The new control is returned by reference so that the caller can chain its dependencies onto the
// call. The flag is stored inverted: checkChars true gives skipCharCheck 0.
Control& edit(Framework& fw, int id, bool checkChars, int nextFocus) {
    Control& c = fw.nextControl(id, ENGINE_CTRL_EDIT);
    c.skipCharCheck = checkChars ? 0 : 1;
    c.nextFocusId = nextFocus;
    c.limit = 0;
    return c;
}

// The actions are kept in the order given.
Control& button(Framework& fw, int id, std::initializer_list<ButtonAction> actions) {
    Control& c = fw.nextControl(id, ENGINE_CTRL_BUTTON);
    c.actions = actions;
    return c;
}

// The number of widths decides how many columns are made, and each takes the title at the same
// position: number, name, value. There are three titles, so no more than three widths may be
// passed. Only the number title varies between callers, because the group page shows members and
// the import page shows entries.
Control& listView(Framework& fw, int id, int source, int numberTitle,
                  std::initializer_list<int> widths) {
    Control& c = fw.nextControl(id, ENGINE_CTRL_LISTVIEW);
    const int titles[] = {
        numberTitle, lang::kStringAddressColumnName,
        byBuild(lang::kStringAddressColumnFaxNumber, lang::kStringAddressColumnEmailAddress)};
    size_t k = 0;
    for (int width : widths) {
        engine::ControlColumn column;
        column.title.stringId = titles[k++];
        column.width = width;
        c.columns.push_back(column);
    }
    c.listSource = source;
    c.style = ENGINE_LVS_REPORT;
    c.extendedStyle = ENGINE_LVS_EX_FULLROWSELECT | ENGINE_LVS_EX_HEADERDRAGDROP;
    return c;
}

// The group page's lists: number (its title "Member No." in full), name, and a 40-character
// e-mail address or a long fax number.
constexpr std::initializer_list<int> kGroupListWidths = {85, 95, byBuild(170, 290)};

constexpr engine::ControlDependency kAlways{.kind = engine::kDependAlways};
// The same kind as a dependency on a control, but its value is the refresh code instead of a
// control id.
constexpr engine::ControlDependency kRefresh{.kind = engine::kDependOnControl,
                                             .value = engine::kRefreshUpdate};
engine::ControlDependency when(int controlId) {
    return {.kind = engine::kDependOnControl, .value = controlId};
}

} // namespace

bool Engine::buildPages(Framework& fw) {
    // The last argument is the number of controls the page gets, and it must agree with the
    // nextControl calls made for that page in buildPageControls, directly or through edit, button
    // and listView. Here it is 3: the version label, the company label and OK. A control added
    // there needs this number raised too.
    fw.addPage(lang::kPageAbout, ENGINE_PAGE_DIALOG,
               byBuild(lang::kStringAboutFaxAddressBook, lang::kStringAboutEmailAddressBook),
               lang::kControlOkButton, 3);
    // The counts differ by the hint label that only the fax build creates: eight controls are
    // common to both builds, and kFaxHintId makes the ninth.
    fw.addPage(lang::kPageEntry, ENGINE_PAGE_DIALOG,
               byBuild(lang::kStringNewFaxNumber, lang::kStringNewEmailAddress),
               lang::kControlNameEdit, byBuild(9, 8));
    // Twelve controls: two edits, the check box and its combo, two lists and six buttons.
    fw.addPage(lang::kPageGroup, ENGINE_PAGE_CHILD, lang::kStringNewGroup, lang::kControlNameEdit,
               12);
    fw.addPage(lang::kPageImport, ENGINE_PAGE_CHILD, lang::kStringImport, lang::kControlOkButton,
               4);
    engine::addCommonPages(fw);
    return true;
}

// nextControl takes no page, so controls are created page by page in the order in which buildPages
// added the pages, with the common pages last in both methods. Moving a page in one method means
// moving it in the other.
bool Engine::buildPageControls(Framework& fw) {
    // The main list: number, name and value columns.
    if (Control* list = fw.control(0)) {
        const int titles[] = {
            byBuild(lang::kStringFaxColumnNo, lang::kStringEmailColumnNo),
            lang::kStringAddressColumnName,
            byBuild(lang::kStringAddressColumnFaxNumber, lang::kStringAddressColumnEmailAddress)};
        // Bounded both by the columns the list really has and by the three titles, so a list with
        // fewer columns is filled as far as it goes and further columns keep their titles.
        for (size_t k = 0; k < list->columns.size() && k < 3; ++k) {
            list->columns[k].title.stringId = titles[k];
            // Drops any literal title so that the string id set above is the column's only title
            // source.
            list->columns[k].title.fixedText.reset();
        }
    }

    // 110: information.
    Control& version = fw.nextControl(lang::kControlVersionLabel, ENGINE_CTRL_STATIC);
    version.text.stringId =
        byBuild(lang::kStringFaxAddressBookVersion, lang::kStringEmailAddressBookVersion);
    version.text.valueSource = engine::kSourceVersion;
    Control& company = fw.nextControl(lang::kControlCompanyLabel, ENGINE_CTRL_STATIC);
    company.text.valueSource = engine::kSourceCompanyName;
    button(fw, lang::kControlOkButton, {action(engine::kActionEndDialog, {ENGINE_ID_CANCEL})});

    // 129: an entry.
    fw.nextControl(lang::kControlNumberLabel, ENGINE_CTRL_STATIC).text.stringId =
        byBuild(lang::kStringFaxEntryNumberLabel, lang::kStringEmailEntryNumberLabel);
    fw.nextControl(lang::kControlValueLabel, ENGINE_CTRL_STATIC).text.stringId =
        byBuild(lang::kStringFaxNumberLabel, lang::kStringEmailAddressLabel);
    fw.nextControl(lang::kControlChooseNumber, ENGINE_CTRL_CHECK);
    Control& entryNumber = fw.nextControl(lang::kControlNumberCombo, ENGINE_CTRL_COMBO);
    entryNumber.dependencies = {when(lang::kControlChooseNumber)};
    // The number combo stays disabled until the check box is set.
    disabledWhile(entryNumber, engine::kRuleControlValue, lang::kPageEntry,
                  lang::kControlChooseNumber);
    edit(fw, lang::kControlNameEdit, true, lang::kControlValueEdit).dependencies = {
        when(lang::kControlOkButton)};
    // The name's character check is switched off here because a value follows other rules:
    // itemValid tests a fax number against the device country's symbols and an e-mail address with
    // allowedChars, its useChecker argument false.
    Control& value = edit(fw, lang::kControlValueEdit, false, lang::kControlOkButton);
    value.dependencies = {when(lang::kControlOkButton)};
    if (kFax) {
        value.minValue = value.maxValue = 0; // digits and the fax-number symbols
        fw.nextControl(kFaxHintId, ENGINE_CTRL_STATIC);
    }
    Control& entryOk = button(
        fw, lang::kControlOkButton,
        {action(engine::kActionEndDialog, {ENGINE_ID_OK}), action(engine::kActionSaveItemPage)});
    entryOk.dependencies = {kAlways};
    // An entry needs a value before OK is enabled; an empty name does not block it here.
    disabledWhile(entryOk, engine::kRuleControlValue, lang::kPageEntry, lang::kControlValueEdit);
    button(fw, lang::kControlCancelButton, {action(engine::kActionEndDialog, {ENGINE_ID_CANCEL})});

    // 130: a group.
    edit(fw, lang::kControlNameEdit, true, lang::kControlOkButton).dependencies = {
        when(lang::kControlOkButton)};
    edit(fw, lang::kControlSearchEdit, true, lang::kControlSearchButton);
    fw.nextControl(lang::kControlChooseNumber, ENGINE_CTRL_CHECK);
    Control& groupNumber = fw.nextControl(lang::kControlNumberCombo, ENGINE_CTRL_COMBO);
    groupNumber.dependencies = {when(lang::kControlChooseNumber)};
    disabledWhile(groupNumber, engine::kRuleControlValue, lang::kPageGroup,
                  lang::kControlChooseNumber);
    Control& groupOk = button(
        fw, lang::kControlOkButton,
        {action(engine::kActionSaveItemPage), action(engine::kActionEndDialog, {ENGINE_ID_OK})});
    groupOk.dependencies = {kAlways};
    // For a group it is the name that must be filled. The member list is not tested, which agrees
    // with itemValid accepting a group whose value is empty.
    disabledWhile(groupOk, engine::kRuleControlValue, lang::kPageGroup, lang::kControlNameEdit);
    button(fw, lang::kControlCancelButton, {action(engine::kActionEndDialog, {ENGINE_ID_CANCEL})});
    // The four parameters are two page and control pairs: the edit holding the search text, then
    // the list to search.
    button(fw, lang::kControlSearchButton,
           {action(engine::kActionFindText, {lang::kPageGroup, lang::kControlSearchEdit,
                                             lang::kPageGroup, lang::kControlAllList})});
    listView(fw, lang::kControlAllList, engine::kSourceWorkingEntries,
             byBuild(lang::kStringFaxColumnMemberNo, lang::kStringEmailColumnMemberNo),
             kGroupListWidths)
        .dependencies = {kRefresh, when(lang::kControlSearchButton)};
    // Again two pairs, source list first and target list second. Swapping them would reverse the
    // direction of the copy.
    Control& add = button(
        fw, lang::kControlAddMembersButton,
        {action(engine::kActionCopyRowsToStore, {lang::kPageGroup, lang::kControlAllList,
                                                 lang::kPageGroup, lang::kControlMemberList})});
    add.dependencies = {kRefresh, when(lang::kControlAllList)};
    disabledWhile(add, engine::kRuleControlValue, lang::kPageGroup, lang::kControlAllList);
    // This list depends on both buttons that change its rows, while each button depends on the
    // list whose selection it works on.
    listView(fw, lang::kControlMemberList, engine::kSourceWorkingMembers,
             byBuild(lang::kStringFaxColumnMemberNo, lang::kStringEmailColumnMemberNo),
             kGroupListWidths)
        .dependencies = {kRefresh, when(lang::kControlAddMembersButton),
                         when(lang::kControlRemoveMembersButton)};
    Control& newEntry = button(fw, lang::kControlNewEntryButton,
                               {action(engine::kActionOpenPage, {lang::kPageEntry})});
    newEntry.text.stringId = byBuild(lang::kStringNewFaxNumber, lang::kStringNewEmailAddress);
    newEntry.dependencies = {kRefresh};
    disabledWhile(newEntry, engine::kRuleEntriesFull);
    Control& remove =
        button(fw, lang::kControlRemoveMembersButton,
               {action(engine::kActionRemoveRows, {lang::kPageGroup, lang::kControlMemberList})});
    remove.dependencies = {kRefresh, when(lang::kControlMemberList)};
    disabledWhile(remove, engine::kRuleControlValue, lang::kPageGroup, lang::kControlMemberList);

    // 131: the import store.
    Control& replace = fw.nextControl(lang::kControlKeepCheck, ENGINE_CTRL_CHECK);
    replace.loadedChecked = true;
    replace.text.stringId = lang::kStringAddressReplaceCheck;
    listView(fw, lang::kControlImportList, engine::kSourceImportAll,
             byBuild(lang::kStringFaxColumnNo, lang::kStringEmailColumnNo), {200, 120, 200})
        .dependencies = {kRefresh};
    // The target pair is -1, -1 where the group page names its member list, so the selected rows
    // are not sent to a list on a page.
    Control& importOk = button(fw, lang::kControlOkButton,
                               {action(engine::kActionCopyRowsToStore,
                                       {lang::kPageImport, lang::kControlImportList, -1, -1}),
                                action(engine::kActionEndDialog, {ENGINE_ID_OK})});
    importOk.dependencies = {kRefresh, when(lang::kControlImportList)};
    disabledWhile(importOk, engine::kRuleControlValue, lang::kPageImport, lang::kControlImportList);
    button(fw, lang::kControlCancelButton, {action(engine::kActionEndDialog, {ENGINE_ID_CANCEL})});

    // 121, 135, 112.
    engine::buildCommonPageControls(fw);
    return true;
}

bool Engine::buildMenus(Framework& fw, MenuBuilder& menus) {
    using namespace engine;
    // Adds a command and returns it so that the caller can set its page or pass it to popup. A
    // tooltip of -1 goes together with ENGINE_NO_TOOLBAR_IMAGE: the commands with a toolbar image
    // are the ones with a tooltip.
    auto add = [&](int list, int commandId, int textId, int tooltipId, int image, int menuAction,
                   int rules) -> MenuCommand& {
        MenuBuilder::Item item;
        item.commandId = commandId;
        item.textId = textId;
        item.tooltipId = tooltipId;
        item.toolbarImage = image;
        // Set for the exit command alone.
        item.systemClose = menuAction == kMenuExit;
        MenuCommand& command = menus.addItem(list, item);
        command.action = menuAction;
        command.enableRules = rules;
        return command;
    };
    // Puts a command in the context menu as well. Its popup rules are separate from the enable
    // rules given to add, so a change to when a command applies usually concerns both sets.
    auto popup = [](MenuCommand& command, int rules, bool first = false) {
        command.popupShown = true;
        command.popupRules = rules;
        command.popupFirst = first;
    };
    const int file =
        menus.addMenu(byBuild(lang::kStringMenuFaxAddressBook, lang::kStringMenuEmailAddressBook));
    MenuCommand& newEntry =
        add(file, 30001, byBuild(lang::kStringMenuNewFaxNumber, lang::kStringMenuNewEmailAddress),
            byBuild(lang::kStringNewFaxNumber, lang::kStringNewEmailAddress), byBuild(1, 5),
            kMenuOpenPage, kEnableEntriesLeft);
    newEntry.pageId = lang::kPageEntry;
    popup(newEntry, kPopupNothingAtRoot | kPopupNothingInGroup);
    MenuCommand& newGroup = add(file, 30002, lang::kStringMenuNewGroup, lang::kStringNewGroup, 4,
                                kMenuOpenPage, kEnableGroupsLeft | kEnableAtRoot);
    newGroup.pageId = lang::kPageGroup;
    popup(newGroup, kPopupNothingAtRoot);
    // Edit also covers an open group with nothing selected, in both rule sets; Delete below
    // requires a selection.
    popup(add(file, 30003, lang::kStringMenuEdit, -1, ENGINE_NO_TOOLBAR_IMAGE, kMenuEdit,
              kEnableSelected | kEnableInGroupWithoutSelection),
          kPopupEntrySelected | kPopupGroupSelected | kPopupNothingInGroup);
    popup(add(file, 30004, lang::kStringMenuDelete, lang::kStringDeleteSelectedItem, 6, kMenuDelete,
              kEnableSelected),
          kPopupEntrySelected | kPopupGroupSelected);
    add(file, 30005, lang::kStringMenuDeleteAll, -1, ENGINE_NO_TOOLBAR_IMAGE, kMenuDeleteAll,
        kEnableHasEntries);
    menus.addSeparator(file);
    add(file, 30006, lang::kStringMenuFind, -1, ENGINE_NO_TOOLBAR_IMAGE, kMenuOpenPage,
        kEnableHasEntries)
        .pageId = lang::kPageFind;
    menus.addSeparator(file);
    add(file, 30007, lang::kStringMenuWriteDevice, lang::kStringWriteChangesDevice, 7,
        kMenuWriteDevice, kEnableChanged);
    menus.addSeparator(file);
    add(file, 30008, lang::kStringMenuPrint, -1, ENGINE_NO_TOOLBAR_IMAGE, kMenuPrint,
        kEnableHasEntries | kEnableLocalPrinter);
    menus.addSeparator(file);
    add(file, 30009, lang::kStringMenuExit, -1, ENGINE_NO_TOOLBAR_IMAGE, kMenuExit, 0);

    const int data = menus.addMenu(lang::kStringMenuData);
    const int importMenu = menus.addSubMenu(data, lang::kStringMenuImport);
    add(importMenu, 30010, lang::kStringMenuFromCsvFile, -1, ENGINE_NO_TOOLBAR_IMAGE,
        kMenuImportCsv, 0);
    // The device commands take ids from 30011 upward, and n is how many were used, so every later
    // id is shifted by n. With n = 2, CSV export becomes 30013, help 30014, about 30015, and the
    // two context commands 30016 and 30017. A new command after this point must keep the offset,
    // or its id would collide with a device's.
    const int n = fw.addDeviceMenu(menus, importMenu, lang::kStringMenuFromAnotherDevice, 30011);
    add(data, 30011 + n, lang::kStringMenuExportCsvFile, -1, ENGINE_NO_TOOLBAR_IMAGE,
        kMenuExportCsv, kEnableHasEntries);

    const int help = menus.addMenu(lang::kStringMenuHelp);
    add(help, 30012 + n, lang::kStringMenuHelp, lang::kStringHelp, 8, kMenuHelp, 0);
    menus.addSeparator(help);
    add(help, 30013 + n,
        byBuild(lang::kStringMenuAboutFaxAddressBook, lang::kStringMenuAboutEmailAddressBook), -1,
        ENGINE_NO_TOOLBAR_IMAGE, kMenuOpenPage, 0)
        .pageId = lang::kPageAbout;

    // A menu without a title string, holding the commands found only in the context menu. Both
    // have no enable rules, so their popup rules alone decide when they appear, and both set
    // popupFirst.
    const int context = menus.addMenu(-1);
    popup(add(context, 30014 + n, lang::kStringMenuOpenGroup, -1, ENGINE_NO_TOOLBAR_IMAGE,
              kMenuOpenGroup, 0),
          kPopupGroupSelected, true);
    popup(add(context, 30015 + n, lang::kStringMenuBackTop, -1, ENGINE_NO_TOOLBAR_IMAGE,
              kMenuGoRoot, 0),
          kPopupNothingInGroup, true);
    return true;
}

} // namespace addrbook
