// The page, control and menu sets of the device-manager engines: the common pages and the
// scan-profile engine's entry, import and menu tables.
#include <cstddef>
#include <cstring>

#include "engine/page-sets.h"
#include "lang/ids.h"

namespace engine {
namespace {

ButtonAction action(int code, std::initializer_list<int> params = {}) {
    ButtonAction a;
    a.code = code;
    size_t i = 0;
    for (int p : params) {
        if (i < a.params.size()) {
            a.params[i++] = p;
        }
    }
    return a;
}

// A state rule {2, sense, page, control, value} with its state.
void valueRule(Control& c, int sense, int page, int control, int value, int state) {
    c.rules.push_back({2, sense, page, control, value});
    c.ruleState = state;
}

Control& edit(Framework& fw, int id, int nextFocus, bool checkChars) {
    Control& c = fw.pageTables().nextControl(id, ENGINE_CTRL_EDIT);
    c.limit = 0;
    c.nextFocusId = nextFocus;
    c.skipCharCheck = checkChars ? 0 : 1;
    return c;
}

Control& button(Framework& fw, int id, std::initializer_list<ButtonAction> actions) {
    Control& c = fw.pageTables().nextControl(id, ENGINE_CTRL_BUTTON);
    c.actions = actions;
    return c;
}

Control& staticText(Framework& fw, int id, int stringId) {
    Control& c = fw.pageTables().nextControl(id, ENGINE_CTRL_STATIC);
    c.text.stringId = stringId;
    return c;
}

std::string fixed(const char* text, size_t size) {
    return std::string(text, ::strnlen(text, size));
}

} // namespace

// ---- Common pages -------------------------------------------------------------------------------

void addInformationPage(Framework& fw) {
    fw.pageTables().addPage(lang::kPageAbout, ENGINE_PAGE_DIALOG, lang::kStringAbout, 1000, 3);
}

void buildInformationPageControls(Framework& fw) {
    Control& version = staticText(fw, 1020, 9);
    version.text.valueSource = kSourceVersion;
    Control& company = fw.pageTables().nextControl(1021, ENGINE_CTRL_STATIC);
    company.text.valueSource = kSourceCompanyName;
    button(fw, 1000, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});
}

void addCommonPages(Framework& fw) {
    fw.pageTables().addPage(lang::kPageDevicePassword, ENGINE_PAGE_DIALOG, -1, 1050, 3);
    fw.pageTables().addPage(lang::kPageFind, ENGINE_PAGE_DIALOG, -1, 1050, 3);
    fw.pageTables().addPage(lang::kPageProgress, ENGINE_PAGE_DIALOG,
                            lang::kStringDeviceCommunication, -1, 1);
}

void buildCommonPageControls(Framework& fw) {
    // 121: the device password.
    Control& password = edit(fw, 1050, 1000, false);
    password.dependencies = {{2, 1000}};
    password.password = true;
    password.limit = 12;
    Control& ok = button(fw, 1000, {action(kActionEndDialog, {ENGINE_ID_OK})});
    ok.dependencies = {{3, ENGINE_CTRL_EDIT}};
    ok.rules = {{3, 0, lang::kPageDevicePassword, ENGINE_CTRL_EDIT, 0}};
    ok.ruleState = ENGINE_CTRL_STATE_DISABLED;
    button(fw, 1001,
           {action(kActionClearEdit, {1050}), action(kActionEndDialog, {ENGINE_ID_CANCEL})});
    // 135: the search.
    Control& find = edit(fw, 1050, 1000, true);
    find.dependencies = {{2, 1000}};
    button(fw, 1000, {action(kActionFindText, {lang::kPageFind, 1050, 0, -1, -1})});
    button(fw, 1001, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});
    // 112: the progress page.
    staticText(fw, 1020, 1012);
}

// ---- The scan-profile engine: records -----------------------------------------------------------

std::string profileFieldText(const PROFILE_ITEM& item, int field, int* image) {
    if (field == 0 && image) {
        *image = ENGINE_IMAGE_ENTRY;
    }
    switch (field) {
    case 0:
        return fixed(item.name, sizeof item.name);
    case 1:
        return fixed(item.protocol, sizeof item.protocol);
    case 2:
        return fixed(item.targetURL, sizeof item.targetURL);
    case 3:
        return fixed(item.header.id, sizeof item.header.id);
    case 4:
        return fixed(item.portNumber, sizeof item.portNumber);
    case 5:
        return fixed(item.userName, sizeof item.userName);
    case 6:
        return fixed(item.password, sizeof item.password);
    case 7:
        return fixed(item.fileName, sizeof item.fileName);
    default:
        break;
    }
    if (field >= 8 && field < kProfileFieldCount) {
        // The seventeen 16-byte texts from subFolder on, in record order.
        const char* text = item.subFolder + static_cast<size_t>(field - 8) * 16;
        return fixed(text, 16);
    }
    return {};
}

std::optional<EngineHooks::ItemField> profileEntryPageField(int pageId, int controlId) {
    if (pageId != lang::kPageProfile) {
        return std::nullopt;
    }
    struct Entry {
        int controlId;
        size_t offset;
        size_t size;
        int labelId;
    };
#define PROFILE_FIELD(id, member, label)                                                           \
    Entry {                                                                                        \
        id, offsetof(PROFILE_ITEM, member), sizeof(PROFILE_ITEM::member), label                    \
    }
    static const Entry kFields[] = {
        Entry{1094, offsetof(PROFILE_ITEM, header) + offsetof(ItemHeader, id), 16,
              lang::kStringFieldEntryNumber},
        PROFILE_FIELD(1050, name, lang::kStringFieldName),
        PROFILE_FIELD(1080, protocol, lang::kStringFieldProtocol),
        PROFILE_FIELD(1051, targetURL, lang::kStringFieldTargetUrl),
        PROFILE_FIELD(1052, portNumber, lang::kStringFieldPortNumber),
        PROFILE_FIELD(1053, userName, lang::kStringFieldUserName),
        PROFILE_FIELD(1054, password, lang::kStringFieldPassword),
        PROFILE_FIELD(1055, fileName, lang::kStringFieldFileName),
        PROFILE_FIELD(1081, subFolder, lang::kStringFieldSubFolder),
        PROFILE_FIELD(1082, density, lang::kStringFieldDensity),
        PROFILE_FIELD(1083, documentSize, lang::kStringFieldDocumentSize),
        PROFILE_FIELD(1084, colorFileFormat, lang::kStringFieldColourFileFormat),
        PROFILE_FIELD(1085, colorCompressionRate, lang::kStringFieldColourCompression),
        PROFILE_FIELD(1086, colorResolution, lang::kStringFieldColourResolution),
        PROFILE_FIELD(1087, bwFileFormat, lang::kStringFieldBlackWhiteFileFormat),
        PROFILE_FIELD(1088, bwCompressionRate, lang::kStringFieldBlackWhiteCompression),
        PROFILE_FIELD(1089, bwResolution, lang::kStringFieldBlackWhiteResolution),
        PROFILE_FIELD(1090, grayFileFormat, lang::kStringFieldGreyFileFormat),
        PROFILE_FIELD(1091, grayCompressionRate, lang::kStringFieldGreyCompression),
        PROFILE_FIELD(1092, grayResolution, lang::kStringFieldGreyResolution),
        PROFILE_FIELD(1093, grayscale, lang::kStringFieldGreyscale),
        PROFILE_FIELD(1095, ftpPassiveMode, lang::kStringFieldFtpPassiveMode),
        PROFILE_FIELD(1097, hostKanjiCode, lang::kStringFieldHostCharacterCode),
        PROFILE_FIELD(1096, cifsCharacterSet, lang::kStringFieldCifsCharacterSet),
        PROFILE_FIELD(1098, encodeCommunication, lang::kStringFieldEncryption),
    };
#undef PROFILE_FIELD
    for (const Entry& e : kFields) {
        if (e.controlId == controlId) {
            return EngineHooks::ItemField{e.offset, e.size, e.labelId};
        }
    }
    return std::nullopt;
}

const std::array<const char*, kDefListCount> kProfileDefListKeys = {
    "Protocol",
    "PortLimit",
    "SubFolder",
    "Density",
    "DocumentSize",
    "ColorFileFormat",
    "ColorCompressionRate",
    "ColorResolution",
    "GrayScale",
    "BWFileFormat",
    "BWCompressionRate",
    "BWResolution",
    "GrayFormat",
    "GrayCompressionRate",
    "GrayResolution",
    "FtpPasvMode",
    "HostKanjiCode",
    "CIFSCharacterSet",
    "FTPEncodeCommunication",
    "CIFSEncodeCommunication",
};

std::optional<std::string> profileDefFileNameDisableStr(Framework& fw, const std::string& defBase) {
    if (defBase.empty()) {
        return std::nullopt;
    }
    std::string value =
        fw.settings().iniString(defBase + "Def.ini", "Profile_Def", "FileNameDisableStr", 512);
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

int profileDefHostKanjiCodeSetting(Framework& fw, const std::string& defBase) {
    if (defBase.empty()) {
        return 0;
    }
    return fw.settings().iniInt(defBase + "Def.ini", "Profile_Def", "HostKanjiCodeSetting", 0);
}

// ---- The scan-profile engine: pages -------------------------------------------------------------

bool buildProfilePages(Framework& fw) {
    addInformationPage(fw);
    fw.pageTables().addPage(lang::kPageProfile, ENGINE_PAGE_DIALOG, lang::kStringNewProfile, 1050,
                            30);
    Page& import =
        fw.pageTables().addPage(lang::kPageImport, ENGINE_PAGE_CHILD, lang::kStringImport, 1000, 4);
    import.title.fixedText = std::string();
    fw.pageTables().addPage(lang::kPageTakeOver, ENGINE_PAGE_DIALOG, -1, 1000, 4);
    addCommonPages(fw);
    return true;
}

bool buildProfilePageControls(Framework& fw) {
    const auto defBase = fw.settings().targetDefName(fw.splitCommandLine().model);
    if (!defBase || defBase->empty()) {
        return false; // the profile page needs the model's limits file
    }
    const bool kanji = profileDefHostKanjiCodeSetting(fw, *defBase) != 0;
    const std::string forbidden = profileDefFileNameDisableStr(fw, *defBase).value_or("");
    constexpr int kOn = lang::kStringOn, kOff = lang::kStringOff,
                  kCifs = lang::kStringWindowsShareCifs, kFtp = lang::kStringFtpServer,
                  kNone = lang::kStringNone;
    const int hidden = ENGINE_CTRL_STATE_HIDDEN, disabled = ENGINE_CTRL_STATE_DISABLED;

    buildInformationPageControls(fw);

    // The profile entry page.
    auto combo = [&](int id) -> Control& {
        return fw.pageTables().nextControl(id, ENGINE_CTRL_COMBO);
    };
    edit(fw, 1050, 1080, true).dependencies = {{-1, 0}};
    combo(1080);
    combo(1093);
    staticText(fw, 1033, 80).dependencies = {{2, 1080}};
    edit(fw, 1051, 1052, true).dependencies = {{-1, 0}};
    edit(fw, 1053, 1054, false).dependencies = {{-1, 0}};
    Control& password = edit(fw, 1054, 1055, false);
    password.dependencies = {{-1, 0}};
    password.password = true;
    Control& fileName = edit(fw, 1055, 1081, true);
    fileName.dependencies = {{-1, 0}};
    fileName.forbiddenChars = forbidden;
    for (int id : {1081, 1082, 1083, 1084}) {
        combo(id);
    }
    combo(1085).dependencies = {{2, 1084}};
    combo(1086);
    for (int id : {1087, 1088, 1089}) {
        Control& c = combo(id);
        c.dependencies = {{2, 1093}};
        valueRule(c, 1, lang::kPageProfile, 1093, kOn, hidden);
    }
    Control& grayFormat = combo(1090);
    grayFormat.dependencies = {{2, 1093}};
    valueRule(grayFormat, 1, lang::kPageProfile, 1093, kOff, hidden);
    Control& grayCompression = combo(1091);
    grayCompression.dependencies = {{2, 1090}, {2, 1093}};
    valueRule(grayCompression, 1, lang::kPageProfile, 1093, kOff, hidden);
    Control& grayResolution = combo(1092);
    grayResolution.dependencies = {{2, 1093}};
    valueRule(grayResolution, 1, lang::kPageProfile, 1093, kOff, hidden);
    Control& number = combo(1094);
    number.rules = {{0, 1, -1, -1, -1}};
    number.ruleState = hidden;
    Control& passive = combo(1095);
    passive.dependencies = {{2, 1080}};
    valueRule(passive, 0, lang::kPageProfile, 1080, kFtp, disabled);
    Control& cifsSet = combo(1096);
    cifsSet.dependencies = {{2, 1080}};
    valueRule(cifsSet, 0, lang::kPageProfile, 1080, kCifs, kanji ? hidden : disabled);
    Control& cifsLabel = staticText(fw, 1117, -1);
    cifsLabel.dependencies = {{2, 1080}};
    if (kanji) {
        valueRule(cifsLabel, 0, lang::kPageProfile, 1080, kCifs, hidden);
    }
    for (bool isLabel : {false, true}) {
        Control& c = isLabel ? staticText(fw, 1118, -1) : combo(1097);
        c.dependencies = {{2, 1080}};
        if (kanji) {
            valueRule(c, 0, lang::kPageProfile, 1080, kFtp, hidden);
        } else {
            c.rules = {{0, 1, -1, -1, -1}};
            c.ruleState = hidden;
        }
    }
    combo(1098).dependencies = {{2, 1080}};
    Control& port = edit(fw, 1052, 1053, true);
    port.dependencies = {{2, 1080}, {2, 1098}};
    valueRule(port, 0, lang::kPageProfile, 1098, kNone, disabled);
    Control& save =
        button(fw, 1000, {action(kActionSaveItemPage), action(kActionEndDialog, {ENGINE_ID_OK})});
    save.dependencies = {{0, 0}};
    save.ruleCombine = 0;
    save.rules = {{2, 0, lang::kPageProfile, 1050, -1}, {2, 0, lang::kPageProfile, 1051, -1}};
    save.ruleState = disabled;
    button(fw, 1001, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});

    // 131: take profiles over from the import store.
    Control& keep = fw.pageTables().nextControl(1060, ENGINE_CTRL_CHECK);
    keep.rules = {{0, 1, -1, -1, -1}};
    keep.ruleState = hidden;
    keep.loadedChecked = keep.checked = true;
    Control& list = fw.pageTables().nextControl(1070, ENGINE_CTRL_LISTVIEW);
    list.dependencies = {{2, -1}};
    for (auto [title, width] :
         {std::pair{lang::kStringProfileColumnName, 200},
          std::pair{lang::kStringProfileColumnProtocol, 120},
          std::pair{lang::kStringProfileColumnTargetUrl, 200}, std::pair{-1, 100}}) {
        ControlColumn column;
        column.title.stringId = title;
        column.width = width;
        list.columns.push_back(column);
    }
    list.listSource = kSourceImportAll;
    list.style = ENGINE_LVS_REPORT;
    list.extendedStyle = ENGINE_LVS_EX_FULLROWSELECT | ENGINE_LVS_EX_HEADERDRAGDROP;
    Control& take = button(fw, 1000,
                           {action(kActionCopyRowsToStore, {lang::kPageImport, 1070, 0, -1, -1}),
                            action(kActionEndDialog, {ENGINE_ID_OK})});
    take.dependencies = {{2, -1}, {2, 1070}};
    valueRule(take, 0, lang::kPageImport, 1070, -1, disabled);
    button(fw, 1001, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});

    // 132.
    staticText(fw, 1030, 1003);
    button(fw, 1000, {action(kActionCopyRowsToStore, {lang::kPageGroup, 1070, 0, -1, -1})});
    button(fw, 1001, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});
    button(fw, 1002, {action(kActionOpenPage, {lang::kPageEntry})});

    buildCommonPageControls(fw);
    return true;
}

// ---- The scan-profile engine: menus -------------------------------------------------------------

bool buildProfileMenus(Framework& fw, MenuBuilder& menus) {
    using Item = MenuBuilder::Item;
    auto item = [](int commandId, int textId, int tooltipId = -1,
                   int image = ENGINE_NO_TOOLBAR_IMAGE) {
        Item i;
        i.commandId = commandId;
        i.textId = textId;
        i.tooltipId = tooltipId;
        i.toolbarImage = image;
        return i;
    };
    const int file = menus.addMenu(lang::kStringMenuFile);
    MenuCommand& add =
        menus.addItem(file, item(30001, lang::kStringMenuNewProfile, lang::kStringNewProfile, 4));
    add.enableRules = kEnableEntriesLeft;
    add.action = kMenuOpenPage;
    add.pageId = lang::kPageProfile;
    add.popupShown = true;
    add.popupRules = kPopupNothingAtRoot;
    MenuCommand& editItem = menus.addItem(file, item(30002, lang::kStringMenuEdit));
    editItem.enableRules = kEnableSelected | kEnableInGroupWithoutSelection;
    editItem.action = kMenuEdit;
    editItem.popupShown = true;
    editItem.popupRules = kPopupEntrySelected;
    MenuCommand& remove = menus.addItem(
        file, item(30003, lang::kStringMenuDelete, lang::kStringDeleteSelectedItem, 6));
    remove.enableRules = kEnableSelected;
    remove.action = kMenuDelete;
    remove.popupShown = true;
    remove.popupRules = kPopupEntrySelected;
    MenuCommand& removeAll = menus.addItem(file, item(30004, lang::kStringMenuDeleteAll));
    removeAll.enableRules = kEnableHasEntries;
    removeAll.action = kMenuDeleteAll;
    menus.addSeparator(file);
    MenuCommand& find = menus.addItem(file, item(30005, lang::kStringMenuFind));
    find.enableRules = kEnableHasEntries;
    find.action = kMenuOpenPage;
    find.pageId = lang::kPageFind;
    menus.addSeparator(file);
    MenuCommand& write = menus.addItem(
        file, item(30006, lang::kStringMenuWriteDevice, lang::kStringWriteChangesDevice, 7));
    write.enableRules = kEnableChanged;
    write.action = kMenuWriteDevice;
    menus.addSeparator(file);
    Item exitItem = item(30007, lang::kStringMenuExit);
    exitItem.systemClose = true;
    menus.addItem(file, exitItem).action = kMenuExit;

    const int data = menus.addMenu(lang::kStringMenuData);
    const int importMenu = menus.addSubMenu(data, lang::kStringMenuImport);
    menus.addItem(importMenu, item(30008, lang::kStringMenuFromCsvFile)).action = kMenuImportCsv;
    const int devices =
        fw.menuBar().addDeviceMenu(menus, importMenu, lang::kStringMenuFromAnotherDevice, 30009);
    MenuCommand& exportItem =
        menus.addItem(data, item(30009 + devices, lang::kStringMenuExportCsvFile));
    exportItem.enableRules = kEnableHasEntries;
    exportItem.action = kMenuExportCsv;

    const int help = menus.addMenu(lang::kStringMenuHelp);
    menus.addItem(help, item(30010 + devices, lang::kStringMenuHelp, lang::kStringHelp, 8)).action =
        kMenuHelp;
    menus.addSeparator(help);
    MenuCommand& about = menus.addItem(help, item(30011 + devices, lang::kStringMenuAbout));
    about.action = kMenuOpenPage;
    about.pageId = lang::kPageAbout;

    const int context = menus.addMenu(-1);
    MenuCommand& open = menus.addItem(context, item(30012 + devices, lang::kStringMenuOpenGroup));
    open.action = kMenuOpenGroup;
    open.popupShown = true;
    open.popupRules = kPopupGroupSelected;
    open.popupFirst = true;
    MenuCommand& back = menus.addItem(context, item(30013 + devices, lang::kStringMenuBackTop));
    back.action = kMenuGoRoot;
    back.popupShown = true;
    back.popupRules = kPopupNothingInGroup;
    back.popupFirst = true;
    return true;
}

} // namespace engine
