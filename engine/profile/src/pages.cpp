// The page hook: the profile page (141) filled from the selected profile and the model's
// definitions, the search edit's limit (135) and the import list's source (131).
#include "lang/ids.h"
#include "profile.h"
#include "tools/text.h"

namespace faldor {
namespace {

using engine::Control;

// The choice list of each combo of page 141 (the encryption combo and the number
// combo are chosen below).
struct ComboList {
    int controlId;
    int list;
};
constexpr ComboList kComboLists[] = {
    {lang::kControlProtocolCombo, kListProtocol},
    {lang::kControlSubFolderCombo, kListSubFolder},
    {lang::kControlDensityCombo, kListDensity},
    {lang::kControlDocumentSizeCombo, kListDocumentSize},
    {lang::kControlColorFormatCombo, kListColorFormat},
    {lang::kControlColorCompressionCombo, kListColorCompression},
    {lang::kControlColorResolutionCombo, kListColorResolution},
    {lang::kControlBwFormatCombo, kListBwFormat},
    {lang::kControlBwCompressionCombo, kListBwCompression},
    {lang::kControlBwResolutionCombo, kListBwResolution},
    {lang::kControlGrayFormatCombo, kListGrayFormat},
    {lang::kControlGrayCompressionCombo, kListGrayCompression},
    {lang::kControlGrayResolutionCombo, kListGrayResolution},
    {lang::kControlGrayscaleCombo, kListGrayScale},
    {lang::kControlPassiveCombo, kListFtpPassiveMode},
    {lang::kControlCifsCombo, kListCifsCharacterSet},
    {lang::kControlKanjiCombo, kListHostKanjiCode},
};

// The profile field and the length limit of each edit of page 141.
struct EditField {
    int controlId;
    size_t offset;
    size_t size;
    // An index into the working store's limits, not a length: prepareEdit looks the number up each
    // time it fills the edit.
    LengthLimit limit;
};
// Offset and size both come from the record member, so the table follows a change of the record's
// layout; the member must be a character array for sizeof to be its text's room.
#define EDIT(id, member, limit)                                                                    \
    EditField {                                                                                    \
        id, offsetof(PROFILE_ITEM, member), sizeof(PROFILE_ITEM::member), limit                    \
    }
const EditField kEdits[] = {
    EDIT(lang::kControlNameEdit, name, kLimitName),
    EDIT(lang::kControlUrlEdit, targetURL, kLimitUrl),
    EDIT(lang::kControlPortEdit, portNumber, kLimitPort),
    EDIT(lang::kControlUserEdit, userName, kLimitUserName),
    EDIT(lang::kControlUserPasswordEdit, password, kLimitPassword),
    EDIT(lang::kControlFileNameEdit, fileName, kLimitFileName),
};
#undef EDIT

// The combo field of each choice combo, and the number.
struct ComboField {
    int controlId;
    size_t offset;
};
#define COMBO(id, member)                                                                          \
    ComboField {                                                                                   \
        id, offsetof(PROFILE_ITEM, member)                                                         \
    }
// A combo of kComboLists that is missing here would show its list's default for an edited profile,
// since prepareCombo would find no stored text for it. The number combo is left out because its
// value comes from the item header.
const ComboField kComboFields[] = {
    COMBO(lang::kControlProtocolCombo, protocol),
    COMBO(lang::kControlSubFolderCombo, subFolder),
    COMBO(lang::kControlDensityCombo, density),
    COMBO(lang::kControlDocumentSizeCombo, documentSize),
    COMBO(lang::kControlColorFormatCombo, colorFileFormat),
    COMBO(lang::kControlColorCompressionCombo, colorCompressionRate),
    COMBO(lang::kControlColorResolutionCombo, colorResolution),
    COMBO(lang::kControlBwFormatCombo, bwFileFormat),
    COMBO(lang::kControlBwCompressionCombo, bwCompressionRate),
    COMBO(lang::kControlBwResolutionCombo, bwResolution),
    COMBO(lang::kControlGrayFormatCombo, grayFileFormat),
    COMBO(lang::kControlGrayCompressionCombo, grayCompressionRate),
    COMBO(lang::kControlGrayResolutionCombo, grayResolution),
    COMBO(lang::kControlGrayscaleCombo, grayscale),
    COMBO(lang::kControlPassiveCombo, ftpPassiveMode),
    COMBO(lang::kControlCifsCombo, cifsCharacterSet),
    COMBO(lang::kControlKanjiCombo, hostKanjiCode),
    COMBO(lang::kControlEncryptionCombo, encodeCommunication),
};
#undef COMBO

std::string fieldText(const PROFILE_ITEM& item, size_t offset, size_t size) {
    // The qualified name is needed: unqualified, the call would find only this three-argument
    // function, which hides the one of the outer namespace.
    return faldor::fieldText(reinterpret_cast<const char*>(&item) + offset, size);
}

// The current value of another control of the page ("" when it has none).
std::string valueOf(Framework& fw, int controlId) {
    Control* c = fw.findPageControl(lang::kPageProfile, controlId);
    // A missing control and one without a value both give "", so the callers' protocol and format
    // tests fall to their last branch. The port, the encryption list, the compression lists and
    // the address hint read other controls this way, so the protocol and format combos must have
    // their values first.
    return c ? c->valueText.value_or(std::string()) : std::string();
}

bool holds(Framework& fw, int controlId, const char* value) {
    // A nonzero result counts as a match here, the reverse of strcmp's convention.
    return CompareNoCase(valueOf(fw, controlId).c_str(), value) != 0;
}

// The profile the page edits: the selected profile while the page is opened for editing.
const PROFILE_ITEM* editedProfile(Framework& fw) {
    engine::Page* page = fw.findPage(lang::kPageProfile);
    engine::ItemStore& working = fw.store(engine::kStoreWorking);
    // The title tells editing from adding, as the same page serves both. Without this test a new
    // profile would be filled from whichever row happens to be selected. The range test comes
    // before working.item is called with the index.
    if (!page || page->title.stringId != lang::kStringEditProfile || working.selected < 0 ||
        working.selected >= working.count) {
        return nullptr;
    }
    const engine::ItemHeader* item = working.item(working.selected);
    // A selected group has no profile fields to read, so the page is then filled as for a new
    // profile.
    return item->kind == engine::kItemKindEntry ? reinterpret_cast<const PROFILE_ITEM*>(item)
                                                : nullptr;
}

// Replaces the whole choice list. The value is not checked against the items, so a stored text
// that the list lacks is still shown.
void setComboItems(Control& c, const std::vector<std::string>& items, const std::string& value) {
    c.comboItems.clear();
    for (const std::string& text : items) {
        engine::ComboEntry entry;
        entry.text.fixedText = text;
        c.comboItems.push_back(std::move(entry));
    }
    c.text.fixedText = value;
    // This is what valueOf reads, so controls prepared after this one already see the new value.
    c.valueText = value;
    c.valueLength = static_cast<int>(value.size());
}

void prepareEdit(Framework& fw, Control& c, const EditField& field, const PROFILE_ITEM* edited) {
    std::string value = edited ? fieldText(*edited, field.offset, field.size) : std::string();
    c.text.fixedText = std::string();
    c.text.font = engine::kDefaultFont;
    c.limit = fw.store(engine::kStoreWorking).limits[static_cast<size_t>(field.limit)];
    if (c.id == lang::kControlPortEdit) {
        // The port: the range of PortLimit, and the protocol's port for a new profile.
        const std::string& range =
            fw.store(engine::kStoreWorking).defLists[static_cast<size_t>(kListPortLimit)];
        // For "1-65535" the dash is at 1, giving a minimum of 1 and a maximum of 65535. Without a
        // dash the whole text is taken as the minimum and the maximum becomes -1, which also
        // stands for a bound that is negative or no number.
        const size_t dash = range.find('-');
        auto low = Framework::parseSignedNumber(range.substr(0, dash));
        auto high = dash == std::string::npos
                        ? std::nullopt
                        : Framework::parseSignedNumber(range.substr(dash + 1));
        c.minValue = low && *low >= 0 ? static_cast<int>(*low) : -1;
        c.maxValue = high && *high >= 0 ? static_cast<int>(*high) : -1;
        const std::string port = holds(fw, lang::kControlProtocolCombo, "CIFS")  ? "445"
                                 : holds(fw, lang::kControlProtocolCombo, "FTP") ? "21"
                                                                                 : "";
        // An edited profile keeps its stored port, even an empty one; the protocol's port is only
        // the start value of a new profile.
        if (!edited) {
            value = port;
        }
    }
    c.text.fixedText = value;
    c.valueText = value;
    c.valueLength = static_cast<int>(value.size());
}

void prepareCombo(Framework& fw, Control& c, const PROFILE_ITEM* edited) {
    if (c.id == lang::kControlProfileNumberCombo) {
        // The free numbers; the edited profile's own number counts as free.
        engine::ItemStore& working = fw.store(engine::kStoreWorking);
        std::string free;
        // Passing the selected index makes the edited profile's number count as free, so it can be
        // kept; -1 exempts no item.
        fw.freeEntryNumbers(engine::kStoreWorking, &free, edited ? working.selected : -1);
        std::vector<std::string> numbers;
        // Splits at the semicolons: "3;7;9" gives "3", "7" and "9". At the last number find
        // returns npos, substr stops at the end of the text and pos is set to the size, which ends
        // the loop. An empty text gives no numbers, and a semicolon at the end adds no empty one.
        for (size_t pos = 0; pos < free.size();) {
            const size_t semicolon = free.find(';', pos);
            numbers.push_back(free.substr(pos, semicolon - pos));
            pos = semicolon == std::string::npos ? free.size() : semicolon + 1;
        }
        // A new profile is offered the first free number, or an empty text when none is left.
        std::string value =
            edited
                ? fieldText(*edited,
                            offsetof(PROFILE_ITEM, header) + offsetof(engine::ItemHeader, id), 16)
                : (numbers.empty() ? std::string() : numbers.front());
        setComboItems(c, numbers, value);
        return;
    }
    int list = -1;
    if (c.id == lang::kControlEncryptionCombo) {
        // The encryption combo has no entry in kComboLists, so the loop below leaves this choice
        // alone. Every protocol but FTP, an empty one included, gets the CIFS list.
        list = holds(fw, lang::kControlProtocolCombo, "FTP") ? kListFtpEncode : kListCifsEncode;
    }
    for (const ComboList& entry : kComboLists) {
        if (entry.controlId == c.id) {
            list = entry.list;
        }
    }
    if (list < 0) {
        return;
    }
    // While the format is TIFF the compression is Raw only.
    if ((c.id == lang::kControlColorCompressionCombo &&
         holds(fw, lang::kControlColorFormatCombo, "TIFF")) ||
        (c.id == lang::kControlGrayCompressionCombo &&
         holds(fw, lang::kControlGrayFormatCombo, "TIFF"))) {
        // Returns before the profile's field is read, so an edited profile with another stored
        // rate shows "Raw" as well.
        setComboItems(c, {"Raw"}, "Raw");
        return;
    }
    Choices choices = listChoices(fw, engine::kStoreWorking, list);
    std::string value;
    for (const ComboField& field : kComboFields) {
        if (edited && field.controlId == c.id) {
            // ComboField carries no size, so each field is read as 16 bytes; a field of another
            // length added to the table would need a size of its own.
            value = fieldText(*edited, field.offset, 16);
        }
    }
    // Covers a new profile and also an edited one whose field is empty: both start at the list's
    // default.
    if (value.empty()) {
        value = choices.defaultText;
    }
    setComboItems(c, choices.items, value);
}

} // namespace

// Fills one control per call and returns quietly when the page lacks it. Values that hang on
// another control are worked out only here, so after a change of protocol or format the dependent
// controls have to be prepared again.
void prepareProfilePageControl(Framework& fw, int pageId, int controlId) {
    Control* c = fw.findPageControl(pageId, controlId);
    if (!c) {
        return;
    }
    engine::ItemStore& working = fw.store(engine::kStoreWorking);
    if (pageId == lang::kPageFind && controlId == lang::kControlFindEdit) {
        // One edit serves the search, so it takes the larger of the two limits and neither length
        // is cut short by the other.
        c->limit = std::max(working.limits[kLimitUrl], working.limits[kLimitPort]);
        return;
    }
    if (pageId == lang::kPageImport && controlId == lang::kControlImportList) {
        c->listSource = fw.store(engine::kStoreImport).atRoot() ? engine::kSourceImportAll
                                                                : engine::kSourceImportGroup;
        return;
    }
    if (pageId != lang::kPageProfile) {
        return;
    }
    // Looked up anew for each control. The pointer leads into the working store's own record, so
    // it must not be kept past a change of that store.
    const PROFILE_ITEM* edited = editedProfile(fw);
    // The edits are found by their id before the control's kind is looked at, so an id in kEdits
    // never reaches the combo branch.
    for (const EditField& field : kEdits) {
        if (field.controlId == controlId) {
            prepareEdit(fw, *c, field, edited);
            return;
        }
    }
    if (c->kind == ENGINE_CTRL_COMBO) {
        prepareCombo(fw, *c, edited);
    } else if (controlId == lang::kControlUrlHint) {
        // The example of the protocol's target address.
        c->text.stringId =
            holds(fw, lang::kControlProtocolCombo, "CIFS")   ? lang::kStringServerShare
            : holds(fw, lang::kControlProtocolCombo, "FTP")  ? lang::kStringFtpServerFolder
            : holds(fw, lang::kControlProtocolCombo, "HTTP") ? lang::kStringHttpServerFolder
                                                             : -1;
        // Drops any fixed text left from before, so that only the string id names the hint; for a
        // protocol without an example the id is -1 and neither is set.
        c->text.fixedText.reset();
    }
}

} // namespace faldor
