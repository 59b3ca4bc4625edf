// The page, control and menu sets of the device-manager engines: the common pages and the
// scan-profile engine's entry, import and menu tables.
#include <cstddef>
#include <cstring>

#include "engine/page-sets.h"
#include "lang/ids.h"

namespace engine {
namespace {

// Copies the parameters in order into the fixed array of the action. Values past its end are
// dropped without an error, and slots that get no value keep the default of ButtonAction.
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
    // The rule is appended, so rules already on the control stay in place and a control can
    // collect several by repeated calls.
    c.rules.push_back({.type = kRuleControlValue,
                       .sense = sense,
                       .pageId = page,
                       .controlId = control,
                       .value = value});
    // A control has one ruleState for its whole rule list, so a second call with another state
    // would replace the state set by the first.
    c.ruleState = state;
}

// Takes the next free control slot, so the place of the call decides which page gets the field.
// Note the inversion: checkChars true stores skipCharCheck 0. The returned reference points into
// the control table and holds until allocateControls or clear rebuilds that table.
Control& edit(Framework& fw, int id, int nextFocus, bool checkChars) {
    Control& c = fw.pageTables().nextControl(id, ENGINE_CTRL_EDIT);
    c.limit = 0;
    c.nextFocusId = nextFocus;
    c.skipCharCheck = checkChars ? 0 : 1;
    return c;
}

// Takes the next slot for a button and stores its actions in the order given. Callers add
// dependencies and rules through the returned reference.
Control& button(Framework& fw, int id, std::initializer_list<ButtonAction> actions) {
    Control& c = fw.pageTables().nextControl(id, ENGINE_CTRL_BUTTON);
    c.actions = actions;
    return c;
}

// Takes the next slot for a label. A stringId of -1 is passed for labels that get no string from
// here, such as the CIFS and Kanji labels of the profile page.
Control& staticText(Framework& fw, int id, int stringId) {
    Control& c = fw.pageTables().nextControl(id, ENGINE_CTRL_STATIC);
    c.text.stringId = stringId;
    return c;
}

// A fixed-size record field up to its NUL (the whole field when it has none).
std::string_view fixed(const char* text, size_t size) {
    // strnlen stops at the field size, so a field filled to its last byte is not read beyond its
    // end. The view points into the record and must not outlive it.
    return std::string_view(text, ::strnlen(text, size));
}

} // namespace

// ---- Common pages -------------------------------------------------------------------------------

void addInformationPage(Framework& fw) {
    // The last argument reserves three control slots. buildInformationPageControls must fill the
    // same number, because slots are handed out by position and a difference would shift the
    // controls of the pages that follow.
    fw.pageTables().addPage(lang::kPageAbout, ENGINE_PAGE_DIALOG, lang::kStringAbout,
                            lang::kControlOkButton, 3);
}

// Fills the three slots reserved by addInformationPage: version, company and OK. The two labels
// take their text from a value source, the version label in addition to its string.
void buildInformationPageControls(Framework& fw) {
    Control& version = staticText(fw, lang::kControlVersionLabel, lang::kStringVersion);
    version.text.valueSource = kSourceVersion;
    Control& company = fw.pageTables().nextControl(lang::kControlCompanyLabel, ENGINE_CTRL_STATIC);
    company.text.valueSource = kSourceCompanyName;
    button(fw, lang::kControlOkButton, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});
}

// Reserves 3, 3 and 1 slots for the password, search and progress pages. The order of the pages
// and their counts must agree with the calls in buildCommonPageControls, since nothing but the
// order ties a control to its page.
void addCommonPages(Framework& fw) {
    fw.pageTables().addPage(lang::kPageDevicePassword, ENGINE_PAGE_DIALOG, -1,
                            lang::kControlPasswordEdit, 3);
    fw.pageTables().addPage(lang::kPageFind, ENGINE_PAGE_DIALOG, -1, lang::kControlFindEdit, 3);
    fw.pageTables().addPage(lang::kPageProgress, ENGINE_PAGE_DIALOG,
                            lang::kStringDeviceCommunication, -1, 1);
}

// Needs to run when the next free slot is the first one of the password page, which means after
// the controls of the pages added earlier. It takes seven slots, the sum of the counts in
// addCommonPages.
void buildCommonPageControls(Framework& fw) {
    // 121: the device password.
    Control& password = edit(fw, lang::kControlPasswordEdit, lang::kControlOkButton, false);
    password.dependencies = {{.kind = kDependOnControl, .value = lang::kControlOkButton}};
    password.password = true;
    // Replaces the limit of 0 that edit() has just set, so it has to come after that call.
    password.limit = 12;
    Control& ok = button(fw, lang::kControlOkButton, {action(kActionEndDialog, {ENGINE_ID_OK})});
    ok.dependencies = {{.kind = kDependOnKind, .value = ENGINE_CTRL_EDIT}};
    // For this rule type the controlId member carries a control kind, here the edit kind, and not
    // the id of a control. The dependency above likewise names the kind, so the rule is not tied
    // to the password edit by id.
    ok.rules = {{.type = kRuleControlsOfKind,
                 .sense = 0,
                 .pageId = lang::kPageDevicePassword,
                 .controlId = ENGINE_CTRL_EDIT,
                 .value = 0}};
    ok.ruleState = ENGINE_CTRL_STATE_DISABLED;
    // The button carries two actions, with the clearing of the password edit listed ahead of the
    // one that ends the dialog with the cancel result.
    button(fw, lang::kControlCancelButton,
           {action(kActionClearEdit, {lang::kControlPasswordEdit}),
            action(kActionEndDialog, {ENGINE_ID_CANCEL})});
    // 135: the search.
    Control& find = edit(fw, lang::kControlFindEdit, lang::kControlFindNextButton, true);
    find.dependencies = {{.kind = kDependOnControl, .value = lang::kControlFindNextButton}};
    button(fw, lang::kControlFindNextButton,
           {action(kActionFindText, {lang::kPageFind, lang::kControlFindEdit, 0, -1, -1})});
    button(fw, lang::kControlCancelButton, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});
    // 112: the progress page.
    staticText(fw, lang::kControlMessageLabel, lang::kStringCommunicatingDevice);
}

// ---- The scan-profile engine: records -----------------------------------------------------------

std::string_view profileFieldView(const PROFILE_ITEM& item, int field, int* image) {
    // The image is written for field 0 alone and only when the caller passed a pointer. For the
    // other fields *image keeps its old value, so a caller must set it beforehand.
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
    // Fields 8 and up are found by arithmetic instead of a case: field 9 starts 16 bytes after
    // subFolder, and field 24, the seventeenth text, 256 bytes after it. This relies on the
    // members lying back to back with 16 bytes each, so inserting, resizing or reordering one
    // changes what the numbers mean.
    if (field >= 8 && field < kProfileFieldCount) {
        // The seventeen 16-byte texts from subFolder on, in record order.
        const char* text = item.subFolder + static_cast<size_t>(field - 8) * 16;
        return fixed(text, 16);
    }
    // Negative numbers and those from kProfileFieldCount on give an empty view, which a caller
    // cannot tell from an empty field.
    return {};
}

// Copies the view of profileFieldView into a string of its own, for callers that keep the text
// longer than the record. The image rule is the same.
std::string profileFieldText(const PROFILE_ITEM& item, int field, int* image) {
    return std::string(profileFieldView(item, field, image));
}

// Maps a control of the profile page to the offset, size and label of its record field, so that
// code can reach the field without knowing its name. Another page or a control that is not in the
// table gives nullopt.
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
// Takes offset and size from the record type itself, so a resized member needs no change in the
// table. It works for direct members of PROFILE_ITEM; the entry number lies inside the header,
// which is why its entry adds two offsets and writes the size 16 by hand.
#define PROFILE_FIELD(id, member, label)                                                           \
    Entry {                                                                                        \
        id, offsetof(PROFILE_ITEM, member), sizeof(PROFILE_ITEM::member), label                    \
    }
    static const Entry kFields[] = {
        Entry{lang::kControlProfileNumberCombo,
              offsetof(PROFILE_ITEM, header) + offsetof(ItemHeader, id), 16,
              lang::kStringFieldEntryNumber},
        PROFILE_FIELD(lang::kControlNameEdit, name, lang::kStringFieldName),
        PROFILE_FIELD(lang::kControlProtocolCombo, protocol, lang::kStringFieldProtocol),
        PROFILE_FIELD(lang::kControlUrlEdit, targetURL, lang::kStringFieldTargetUrl),
        PROFILE_FIELD(lang::kControlPortEdit, portNumber, lang::kStringFieldPortNumber),
        PROFILE_FIELD(lang::kControlUserEdit, userName, lang::kStringFieldUserName),
        PROFILE_FIELD(lang::kControlUserPasswordEdit, password, lang::kStringFieldPassword),
        PROFILE_FIELD(lang::kControlFileNameEdit, fileName, lang::kStringFieldFileName),
        PROFILE_FIELD(lang::kControlSubFolderCombo, subFolder, lang::kStringFieldSubFolder),
        PROFILE_FIELD(lang::kControlDensityCombo, density, lang::kStringFieldDensity),
        PROFILE_FIELD(lang::kControlDocumentSizeCombo, documentSize,
                      lang::kStringFieldDocumentSize),
        PROFILE_FIELD(lang::kControlColorFormatCombo, colorFileFormat,
                      lang::kStringFieldColourFileFormat),
        PROFILE_FIELD(lang::kControlColorCompressionCombo, colorCompressionRate,
                      lang::kStringFieldColourCompression),
        PROFILE_FIELD(lang::kControlColorResolutionCombo, colorResolution,
                      lang::kStringFieldColourResolution),
        PROFILE_FIELD(lang::kControlBwFormatCombo, bwFileFormat,
                      lang::kStringFieldBlackWhiteFileFormat),
        PROFILE_FIELD(lang::kControlBwCompressionCombo, bwCompressionRate,
                      lang::kStringFieldBlackWhiteCompression),
        PROFILE_FIELD(lang::kControlBwResolutionCombo, bwResolution,
                      lang::kStringFieldBlackWhiteResolution),
        PROFILE_FIELD(lang::kControlGrayFormatCombo, grayFileFormat,
                      lang::kStringFieldGreyFileFormat),
        PROFILE_FIELD(lang::kControlGrayCompressionCombo, grayCompressionRate,
                      lang::kStringFieldGreyCompression),
        PROFILE_FIELD(lang::kControlGrayResolutionCombo, grayResolution,
                      lang::kStringFieldGreyResolution),
        PROFILE_FIELD(lang::kControlGrayscaleCombo, grayscale, lang::kStringFieldGreyscale),
        PROFILE_FIELD(lang::kControlPassiveCombo, ftpPassiveMode, lang::kStringFieldFtpPassiveMode),
        PROFILE_FIELD(lang::kControlKanjiCombo, hostKanjiCode, lang::kStringFieldHostCharacterCode),
        PROFILE_FIELD(lang::kControlCifsCombo, cifsCharacterSet,
                      lang::kStringFieldCifsCharacterSet),
        PROFILE_FIELD(lang::kControlEncryptionCombo, encodeCommunication,
                      lang::kStringFieldEncryption),
    };
#undef PROFILE_FIELD
    // The search returns the first match, so a control id should stand in the table once. A second
    // entry with the same id would not be reached.
    for (const Entry& e : kFields) {
        if (e.controlId == controlId) {
            return EngineHooks::ItemField{e.offset, e.size, e.labelId};
        }
    }
    return std::nullopt;
}

// The position of a key is its list index, so a new key must go where its index says and
// kDefListCount must follow. Too many keys do not compile, but too few leave null pointers at the
// end of the array.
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

// Reads the text from the limits file whose name is the base plus "Def.ini"; a base of "abc" gives
// "abcDef.ini". An empty base and an empty value both come back as nullopt, so a caller sees one
// case for "nothing set".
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

// Returns 0 for an empty base and passes 0 as the default for the read. buildProfilePageControls
// tests the result for nonzero and uses it to choose between two layouts of the character set
// controls.
int profileDefHostKanjiCodeSetting(Framework& fw, const std::string& defBase) {
    if (defBase.empty()) {
        return 0;
    }
    return fw.settings().iniInt(defBase + "Def.ini", "Profile_Def", "HostKanjiCodeSetting", 0);
}

// ---- The scan-profile engine: pages -------------------------------------------------------------

bool buildProfilePages(Framework& fw) {
    // The order of these calls fixes the slot ranges. Starting from a fresh table the information
    // page gets 1 to 3, the profile page 4 to 33, the import page 34 to 37, the take-over page 38
    // to 41 and the common pages 42 to 48. buildProfilePageControls must fill them in the same
    // order.
    addInformationPage(fw);
    fw.pageTables().addPage(lang::kPageProfile, ENGINE_PAGE_DIALOG, lang::kStringNewProfile,
                            lang::kControlNameEdit, 30);
    Page& import = fw.pageTables().addPage(lang::kPageImport, ENGINE_PAGE_CHILD,
                                           lang::kStringImport, lang::kControlOkButton, 4);
    import.title.fixedText = std::string();
    fw.pageTables().addPage(lang::kPageTakeOver, ENGINE_PAGE_DIALOG, -1, lang::kControlOkButton, 4);
    addCommonPages(fw);
    return true;
}

bool buildProfilePageControls(Framework& fw) {
    // The model's limits file is looked up before the first slot is taken, so a failure here
    // returns with no control built.
    const auto defBase = fw.settings().targetDefName(fw.splitCommandLine().model);
    if (!defBase || defBase->empty()) {
        return false; // the profile page needs the model's limits file
    }
    const bool kanji = profileDefHostKanjiCodeSetting(fw, *defBase) != 0;
    // Without a setting the forbidden characters become an empty string, which is what the file
    // name edit then receives.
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
    // From here to the Cancel button there are 30 controls, the count that buildProfilePages
    // reserved. Adding or removing one means changing that count too, or the import page would
    // start on the wrong slot.
    edit(fw, lang::kControlNameEdit, lang::kControlProtocolCombo, true).dependencies = {
        {.kind = kDependOnOpen}};
    combo(lang::kControlProtocolCombo);
    combo(lang::kControlGrayscaleCombo);
    staticText(fw, lang::kControlUrlHint, lang::kStringHttpServerFolder).dependencies = {
        {.kind = kDependOnControl, .value = lang::kControlProtocolCombo}};
    edit(fw, lang::kControlUrlEdit, lang::kControlPortEdit, true).dependencies = {
        {.kind = kDependOnOpen}};
    edit(fw, lang::kControlUserEdit, lang::kControlUserPasswordEdit, false).dependencies = {
        {.kind = kDependOnOpen}};
    Control& password = edit(fw, lang::kControlUserPasswordEdit, lang::kControlFileNameEdit, false);
    password.dependencies = {{.kind = kDependOnOpen}};
    password.password = true;
    Control& fileName = edit(fw, lang::kControlFileNameEdit, lang::kControlSubFolderCombo, true);
    fileName.dependencies = {{.kind = kDependOnOpen}};
    fileName.forbiddenChars = forbidden;
    // These combos take no rules or dependencies, but they still use up one slot per call and so
    // must stay at this point of the sequence.
    for (int id : {lang::kControlSubFolderCombo, lang::kControlDensityCombo,
                   lang::kControlDocumentSizeCombo, lang::kControlColorFormatCombo}) {
        combo(id);
    }
    combo(lang::kControlColorCompressionCombo).dependencies = {
        {.kind = kDependOnControl, .value = lang::kControlColorFormatCombo}};
    combo(lang::kControlColorResolutionCombo);
    for (int id : {lang::kControlBwFormatCombo, lang::kControlBwCompressionCombo,
                   lang::kControlBwResolutionCombo}) {
        Control& c = combo(id);
        c.dependencies = {{.kind = kDependOnControl, .value = lang::kControlGrayscaleCombo}};
        // The black-and-white combos are tied to the value On, while the grey combos below use the
        // same sense and state with Off. The two groups therefore take turns: a change of the
        // greyscale combo hides one and shows the other.
        valueRule(c, 1, lang::kPageProfile, lang::kControlGrayscaleCombo, kOn, hidden);
    }
    Control& grayFormat = combo(lang::kControlGrayFormatCombo);
    grayFormat.dependencies = {{.kind = kDependOnControl, .value = lang::kControlGrayscaleCombo}};
    valueRule(grayFormat, 1, lang::kPageProfile, lang::kControlGrayscaleCombo, kOff, hidden);
    Control& grayCompression = combo(lang::kControlGrayCompressionCombo);
    // Two dependencies, because this combo has to be brought up to date both when the grey format
    // changes and when the greyscale choice does. The rule itself looks at the greyscale combo.
    grayCompression.dependencies = {
        {.kind = kDependOnControl, .value = lang::kControlGrayFormatCombo},
        {.kind = kDependOnControl, .value = lang::kControlGrayscaleCombo}};
    valueRule(grayCompression, 1, lang::kPageProfile, lang::kControlGrayscaleCombo, kOff, hidden);
    Control& grayResolution = combo(lang::kControlGrayResolutionCombo);
    grayResolution.dependencies = {
        {.kind = kDependOnControl, .value = lang::kControlGrayscaleCombo}};
    valueRule(grayResolution, 1, lang::kPageProfile, lang::kControlGrayscaleCombo, kOff, hidden);
    Control& number = combo(lang::kControlProfileNumberCombo);
    // The entry number combo is hidden under a rule without a condition. It still has to exist,
    // because profileEntryPageField maps it to the id in the record header.
    number.rules = {{.type = kRuleAlways}};
    number.ruleState = hidden;
    Control& passive = combo(lang::kControlPassiveCombo);
    passive.dependencies = {{.kind = kDependOnControl, .value = lang::kControlProtocolCombo}};
    valueRule(passive, 0, lang::kPageProfile, lang::kControlProtocolCombo, kFtp, disabled);
    Control& cifsSet = combo(lang::kControlCifsCombo);
    cifsSet.dependencies = {{.kind = kDependOnControl, .value = lang::kControlProtocolCombo}};
    // The host Kanji setting decides the state: hidden when it is set, disabled when it is not.
    // Both cases hang on the protocol being compared with the CIFS string.
    valueRule(cifsSet, 0, lang::kPageProfile, lang::kControlProtocolCombo, kCifs,
              kanji ? hidden : disabled);
    Control& cifsLabel = staticText(fw, lang::kControlCifsLabel, -1);
    cifsLabel.dependencies = {{.kind = kDependOnControl, .value = lang::kControlProtocolCombo}};
    // The label gets a rule only when its combo is to be hidden, so that the two vanish together.
    // Without the setting the combo is merely disabled and the label stays visible beside it.
    if (kanji) {
        valueRule(cifsLabel, 0, lang::kPageProfile, lang::kControlProtocolCombo, kCifs, hidden);
    }
    // The combo is built first and the label second, as false comes before true in the list. With
    // the Kanji setting both follow the protocol; without it both are hidden under a rule that has
    // no condition.
    for (bool isLabel : {false, true}) {
        Control& c = isLabel ? staticText(fw, lang::kControlKanjiLabel, -1)
                             : combo(lang::kControlKanjiCombo);
        c.dependencies = {{.kind = kDependOnControl, .value = lang::kControlProtocolCombo}};
        if (kanji) {
            valueRule(c, 0, lang::kPageProfile, lang::kControlProtocolCombo, kFtp, hidden);
        } else {
            c.rules = {{.type = kRuleAlways}};
            c.ruleState = hidden;
        }
    }
    combo(lang::kControlEncryptionCombo).dependencies = {
        {.kind = kDependOnControl, .value = lang::kControlProtocolCombo}};
    Control& port = edit(fw, lang::kControlPortEdit, lang::kControlUserEdit, true);
    // The port depends on two combos although its rule compares the encryption alone, so a change
    // of the protocol also makes the control be looked at again.
    port.dependencies = {{.kind = kDependOnControl, .value = lang::kControlProtocolCombo},
                         {.kind = kDependOnControl, .value = lang::kControlEncryptionCombo}};
    valueRule(port, 0, lang::kPageProfile, lang::kControlEncryptionCombo, kNone, disabled);
    Control& save = button(fw, lang::kControlOkButton,
                           {action(kActionSaveItemPage), action(kActionEndDialog, {ENGINE_ID_OK})});
    save.dependencies = {{.kind = kDependAlways}};
    save.ruleCombine = 0;
    // Two rules, one on the name and one on the URL, share the single disabled state, and
    // ruleCombine says how they are joined. Neither sets a value, so the default of the rule
    // member is what gets compared.
    save.rules = {{.type = kRuleControlValue,
                   .sense = 0,
                   .pageId = lang::kPageProfile,
                   .controlId = lang::kControlNameEdit},
                  {.type = kRuleControlValue,
                   .sense = 0,
                   .pageId = lang::kPageProfile,
                   .controlId = lang::kControlUrlEdit}};
    save.ruleState = disabled;
    button(fw, lang::kControlCancelButton, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});

    // 131: take profiles over from the import store.
    Control& keep = fw.pageTables().nextControl(lang::kControlKeepCheck, ENGINE_CTRL_CHECK);
    keep.rules = {{.type = kRuleAlways}};
    keep.ruleState = hidden;
    // Loaded and current state are set together, so the hidden check box starts out checked and
    // without a difference between the two.
    keep.loadedChecked = keep.checked = true;
    Control& list = fw.pageTables().nextControl(lang::kControlImportList, ENGINE_CTRL_LISTVIEW);
    // The value here is a refresh code and not a control id, although the kind is
    // kDependOnControl. The take-over button below uses the same code next to a real control id.
    list.dependencies = {{.kind = kDependOnControl, .value = kRefreshUpdate}};
    // The widths add up to 620. The last column has the string id -1 and so gets no title from the
    // string table.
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
    // Copying the rows is listed before ending the dialog, because the source of the copy is the
    // list on this very page. The parameters name that page and list first.
    Control& take = button(
        fw, lang::kControlOkButton,
        {action(kActionCopyRowsToStore, {lang::kPageImport, lang::kControlImportList, 0, -1, -1}),
         action(kActionEndDialog, {ENGINE_ID_OK})});
    take.dependencies = {{.kind = kDependOnControl, .value = kRefreshUpdate},
                         {.kind = kDependOnControl, .value = lang::kControlImportList}};
    // The rule compares the list with -1 and so ties the button to the state of the list, which is
    // also why the list stands among the dependencies above.
    valueRule(take, 0, lang::kPageImport, lang::kControlImportList, -1, disabled);
    button(fw, lang::kControlCancelButton, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});

    // 132.
    staticText(fw, lang::kControlQuestionLabel, lang::kStringTakeOverQuestion);
    // Here the source is a list on the group page, not on this one, so the page id in the
    // parameters differs from the page the button belongs to.
    button(fw, lang::kControlOkButton,
           {action(kActionCopyRowsToStore, {lang::kPageGroup, lang::kControlAllList, 0, -1, -1})});
    button(fw, lang::kControlCancelButton, {action(kActionEndDialog, {ENGINE_ID_CANCEL})});
    button(fw, lang::kControlChooseButton, {action(kActionOpenPage, {lang::kPageEntry})});

    // The common pages were added last, so their controls must be built last. Moving this call up
    // would put the password edit into a slot of another page.
    buildCommonPageControls(fw);
    return true;
}

// ---- The scan-profile engine: menus -------------------------------------------------------------

bool buildProfileMenus(Framework& fw, MenuBuilder& menus) {
    using Item = MenuBuilder::Item;
    // Builds a menu item with no tooltip and no toolbar image unless they are given. Items that
    // pass an image number, such as 4 for the new profile, are the ones meant for the toolbar.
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
    // The reference returned by addItem is used up before the next item is added, here and below.
    // Keep it so, as nothing in this code guarantees that it survives a later insertion.
    MenuCommand& add =
        menus.addItem(file, item(30001, lang::kStringMenuNewProfile, lang::kStringNewProfile, 4));
    add.enableRules = kEnableEntriesLeft;
    add.action = kMenuOpenPage;
    add.pageId = lang::kPageProfile;
    add.popupShown = true;
    add.popupRules = kPopupNothingAtRoot;
    MenuCommand& editItem = menus.addItem(file, item(30002, lang::kStringMenuEdit));
    // The enable rules are bit flags joined with |, so one command can carry several conditions.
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
    // This flag belongs to the item and must be set before addItem receives it, while the action
    // is set on the command that addItem returns.
    exitItem.systemClose = true;
    menus.addItem(file, exitItem).action = kMenuExit;

    const int data = menus.addMenu(lang::kStringMenuData);
    const int importMenu = menus.addSubMenu(data, lang::kStringMenuImport);
    menus.addItem(importMenu, item(30008, lang::kStringMenuFromCsvFile)).action = kMenuImportCsv;
    // Device entries take command ids from 30009 on, and the returned count moves the ids after
    // them. With 3 devices the entries use 30009 to 30011, the CSV export gets 30012, help 30013
    // and about 30014. A later item with a fixed id could collide with a device.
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

    // A menu without a title string, which holds the two group commands. Their popup rules differ:
    // one asks for a selected group, the other for being in a group with nothing selected.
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
