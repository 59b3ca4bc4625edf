// The control kinds of the engine pages, one object each (engine/control-kinds.h), and the table
// the framework finds them in.
#include "engine/control-kinds.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "blocks.h"
#include "engine/framework.h"
#include "lang/ids.h"
#include "platform/ui/services.h"
#include "tools/text.h"

namespace engine {

using detail::allocBlock;
using detail::BlockLock;
using detail::freeBlock;
using detail::putFreshText;
using detail::putText;

ControlKind::~ControlKind() = default;

// Releases just the block itself. A kind whose block points at further allocations overrides this
// and frees those first, because their addresses are stored in the block.
void ControlKind::freeState(Framework&, void* block) const {
    freeBlock(block);
}

void ControlKind::postUpdate(Framework& fw, Replies* replies, int pageId, const Control* changed,
                             std::optional<FocusControl> focus) {
    fw.pages().postPageUpdate(replies, pageId, changed, focus);
}

int ControlKind::editChanged(Framework& fw, Replies* replies, int pageId, Control& c,
                             const std::string& text, int length) {
    return fw.pages().onEditChanged(replies, pageId, c, text, length);
}

// Fills a descriptor for opening a page. TabKind::makeState calls it for each page a tab holds.
// What it puts into the descriptor is released by freePage, while the descriptor block itself
// stays with the caller.
bool ControlKind::fillPage(Framework& fw, int pageId, ENGINE_DIALOG* d) {
    return fw.pages().fillDialogDescriptor(pageId, d, ENGINE_MSG_OPEN_DIALOG, nullptr,
                                           std::nullopt);
}

void ControlKind::freePage(Framework& fw, ENGINE_DIALOG* d) {
    fw.pages().freeDialogDescriptorData(d);
}

namespace {

// Warning caption, and the text of a list box whose stored list holds more entries than it.
constexpr int kStringWarningCaption = lang::kStringWarning;
constexpr int kStringListBoxCut = lang::kStringListCutToPage;

// Sets the text pointer to null along with the font, so the item is in a defined state before its
// text is allocated. Callers that want a text attach it afterwards and check that allocation
// separately.
void fillTextItem(ENGINE_TEXT_ITEM& item, const ENGINE_FONT& font) {
    item.text = nullptr;
    item.font = font;
}

// The formatted text of a control's own text source; a fixed text given by a builder or hook
// stands for itself (the string id is then not used).
std::string ownText(Framework& fw, const Control& c, int pageId, int index) {
    // Works on a copy, so clearing the string id for this one call leaves the control's own text
    // source as it was.
    TextSource source = c.text;
    // An empty fixed text does not count as given, so the string id stays in force. With id 40 and
    // fixed text "Scan" the formatter gets id -1 and "Scan"; with id 40 and fixed text "" it gets
    // id 40.
    if (c.text.fixedText && !c.text.fixedText->empty()) {
        source.stringId = -1;
    }
    return fw.pages().formattedText(source, pageId, index);
}

// Has to agree with ownText on what counts as a text: a string id, or a fixed text that is not
// empty. A value source alone is not enough here, unlike in TextKind::makeState.
bool hasOwnText(const Control& c) {
    return c.text.stringId != -1 || (c.text.fixedText && !c.text.fixedText->empty());
}

// A text item block holding text; nullptr when out of memory.
ENGINE_TEXT_ITEM* textItemBlock(const ENGINE_FONT& font, const std::optional<std::string>& text) {
    // The caller owns the returned block and its text, two separate allocations. Without a text
    // the item keeps a null pointer; an empty string still goes through allocText.
    auto* item = allocBlock<ENGINE_TEXT_ITEM>();
    if (!item) {
        return nullptr;
    }
    fillTextItem(*item, font);
    if (text) {
        item->text = Framework::allocText(*text);
        // The item is released when its text cannot be allocated, so the caller sees either a
        // complete block or nullptr and has nothing to clean up.
        if (!item->text) {
            freeBlock(item);
            return nullptr;
        }
    }
    return item;
}

// Frees a block of count text items whose texts share one allocation.
void freeTextItems(ENGINE_TEXT_ITEM* items, int count) {
    // The first item's pointer is the start of the shared allocation, because makeState places
    // item e at e * ENGINE_TEXT_SIZE from it. Only that one may be freed; the others point into
    // its middle. It must be read before the items block goes.
    if (items) {
        freeBlock(count > 0 ? items[0].text : nullptr);
        freeBlock(items);
    }
}

// Characters of a UTF-8 text (code points).
int characters(const std::string& text) {
    int n = 0;
    for (unsigned char c : text) {
        // Continuation bytes have the form 10xxxxxx and are skipped; every other byte starts a
        // character. For "é", stored as C3 A9, C3 masks to C0 and counts, A9 masks to 80 and does
        // not, so the result is 1.
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

bool sameText(const std::string& value, const std::string& expected) {
    return CompareNoCase(value.c_str(), expected.c_str());
}

// ---- Text (a label shown as the static one, and the base of the static kind) ------------------

class TextKind : public ControlKind {
public:
    // The refill flag is ignored: the text is formatted anew for each block. Any of the three
    // sources, even a fixed text that is empty, leads to an allocated text; with none of them the
    // item's text stays null.
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool) const override {
        const bool any =
            c.text.stringId != -1 || c.text.fixedText || c.text.valueSource != kSourceNone;
        return textItemBlock(c.text.font, any ? std::optional<std::string>(
                                                    fw.pages().formattedText(c.text, pageId, index))
                                              : std::nullopt);
    }
    // The text goes first, since its pointer is read out of the block that is freed next.
    void freeState(Framework&, void* block) const override {
        freeBlock(static_cast<ENGINE_TEXT_ITEM*>(block)->text);
        freeBlock(block);
    }
};

// ---- Static: a label whose text callers and rules read ----------------------------------------

class StaticKind final : public TextKind {
public:
    std::optional<std::string> text(const Control& c) const override { return c.text.fixedText; }
    // Stores into the same field that text() and ruleMatch read, so a text set here is seen by
    // both at once.
    bool takeText(Control& c, const std::string& text) const override {
        c.text.fixedText = text;
        return true;
    }
    // Without an expected text a label matches, even when it is empty. With one, an empty label
    // never matches, not even against an expected "". The value kinds differ: they need a
    // non-empty value in both cases.
    bool ruleMatch(const Control& c, const std::optional<std::string>& expected) const override {
        const std::string value = c.text.fixedText.value_or("");
        return !expected || (!value.empty() && sameText(value, *expected));
    }
};

// ---- Button ------------------------------------------------------------------------------------

class ButtonKind final : public TextKind {
public:
    bool passesDependencies() const override { return false; }
    // Replaces the base version so that a fixed text wins over the string id, by way of ownText,
    // and a button with only a value source gets no text.
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool) const override {
        return textItemBlock(
            c.text.font, hasOwnText(c) ? std::optional<std::string>(ownText(fw, c, pageId, index))
                                       : std::nullopt);
    }
    int onEvent(Framework& fw, Replies* replies, int pageId, Control& c, const std::string&,
                int) const override {
        return fw.pages().onButtonClicked(replies, pageId, c);
    }
};

// ---- The value kinds: edit, IP address, combo --------------------------------------------------

class ValueKind : public ControlKind {
public:
    bool holdsValue() const override { return true; }
    // An empty or unset value never matches. With no expected text any value does: "10" matches no
    // expectation and an expected "10", while "" matches neither.
    bool ruleMatch(const Control& c, const std::optional<std::string>& expected) const override {
        const std::string value = c.valueText.value_or("");
        return !value.empty() && (!expected || sameText(value, *expected));
    }
    // The fixed text serves as the loaded value and valueText as the current one. The control
    // counts as changed only when both are set and differ, which is why reload must leave them
    // equal.
    bool isModified(const Control& c, const std::function<bool(int)>&) const override {
        return c.text.fixedText && c.valueText && *c.text.fixedText != *c.valueText;
    }

protected:
    // Loads the value again as the page opens: the setting's value, or the formatted string when
    // the control has one; keepLoaded: an empty result keeps what a hook or builder put there.
    static void reload(Framework& fw, int pageId, int index, Control& c, bool keepLoaded) {
        // Kept aside for the fallback further down, since the fixed text is overwritten at the end
        // of this function.
        const std::string loaded = c.text.fixedText.value_or(std::string());
        c.valueText = std::string();
        c.cancelMarked = false;
        std::string fixed;
        std::string value;
        if (c.text.valueSource != kSourceNone) {
            value = fw.pages()
                        .settingValue(pageId, index, c.text.valueSource, c.text.sourceArg)
                        .value_or("");
        }
        // Without a string id the setting's value is the text itself. With one, the formatter
        // builds the text from a copy of the source whose fixed text is blank, so the text from an
        // earlier load is not handed to it.
        if (c.text.stringId == -1) {
            fixed = value;
        } else {
            TextSource source = c.text;
            source.fixedText = std::string();
            fixed = fw.pages().formattedText(source, pageId, index);
        }
        // Edits ask for this fallback and IP addresses do not. An edit with no source, no string
        // id and a preset "7" gets an empty result here and returns to "7"; an address in the same
        // position becomes empty.
        if (fixed.empty() && keepLoaded) {
            fixed = loaded;
        }
        // The cut text goes into both fields. Storing the uncut text in one of them could make
        // isModified report a change the user never made.
        c.text.fixedText = std::string(detail::cutText(fixed));
        c.valueText = c.text.fixedText;
        c.valueLength = static_cast<int>(c.valueText->size());
    }
};

// The value kinds a caller reads, a file chooser writes and an applied page saves (edit, combo).
class SettingValueKind : public ValueKind {
public:
    std::optional<std::string> text(const Control& c) const override { return c.valueText; }
    // Only the current value changes. The loaded one in the fixed text stays, so isModified can
    // see a differing text as a change of the page.
    bool takeText(Control& c, const std::string& text) const override {
        c.valueText = text;
        c.valueLength = characters(text);
        return true;
    }
    // Returns true when there is nothing to write: no setting bound, or a current value that is
    // unset or empty. An empty value is therefore never sent to the setting. Otherwise the result
    // is that of setSettingValue.
    bool applyValue(Framework& fw, Control& c) const override {
        return c.text.valueSource == kSourceNone || !c.valueText || c.valueText->empty() ||
               fw.pages().setSettingValue(*c.valueText, c.text.valueSource, c.text.sourceArg);
    }
};

// A value typed by the user.
class EditKind final : public SettingValueKind {
public:
    // Values are read again only on a refill. Without it the block is built from the current
    // valueText, so what the user has typed survives a new block for the same page.
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool refill) const override {
        if (refill) {
            reload(fw, pageId, index, c, true);
        }
        auto* block = allocBlock<ENGINE_EDIT_STATE>();
        if (!block) {
            return nullptr;
        }
        fillTextItem(block->text, c.text.font);
        block->limit = c.limit;
        block->password = c.password ? 1 : 0;
        block->text.text = Framework::allocText(c.valueText.value_or(std::string()));
        // The state block is already allocated at this point, so it has to be released before
        // reporting failure.
        if (!block->text.text) {
            freeBlock(block);
            return nullptr;
        }
        return block;
    }
    // The text is a separate allocation reached through the block, so it is freed before the
    // block.
    void freeState(Framework&, void* block) const override {
        freeBlock(static_cast<ENGINE_EDIT_STATE*>(block)->text.text);
        freeBlock(block);
    }
    int onEvent(Framework& fw, Replies* replies, int pageId, Control& c, const std::string& text,
                int length) const override {
        return editChanged(fw, replies, pageId, c, text, length);
    }
    // The delete button of an edit empties it.
    bool removeSelected(Control& c) const override {
        // The loaded and the current text are emptied together, so isModified finds no difference
        // afterwards.
        c.text.fixedText = std::string();
        c.valueText = std::string();
        c.valueLength = 0;
        return true;
    }
    // A bound edit with bounds holds a whole number, signed, within the decoded bounds; an empty
    // edit writes nothing and passes.
    bool checkRange(Framework& fw, int pageId, const Control& c) const override {
        // A bound of -1 means no bound, and with both at -1 the text is not even parsed. One bound
        // is enough to require a number: with only a maximum set, "abc" fails although there is no
        // minimum.
        if (c.text.valueSource == kSourceNone || !c.valueText || c.valueText->empty() ||
            (c.minValue == -1 && c.maxValue == -1)) {
            return true;
        }
        // The bounds are stored encoded, so they go through decodeBound before they are compared;
        // the -1 test has to look at the stored form. Both limits are inclusive. A text that does
        // not parse yields no value and fails whatever the bounds are.
        const std::optional<int64_t> value = Pages::parseSignedNumber(*c.valueText);
        const bool passes = value.has_value() &&
                            (c.minValue == -1 || *value >= Pages::decodeBound(c.minValue)) &&
                            (c.maxValue == -1 || *value <= Pages::decodeBound(c.maxValue));
        // The user is told here, so a caller that gets false need not show a message of its own.
        // The explaining text is given for one page only; on others it is empty.
        if (!passes) {
            fw.messageBoxText(kStringWarningCaption,
                              pageId == lang::kPageCommunicationTab
                                  ? fw.languageModules().string(lang::kStringValueOutsideRange)
                                  : std::string(),
                              platform::ui::kMbOk | platform::ui::kMbIconWarning);
        }
        return passes;
    }
    // Changes the current value only, so a default that differs from the loaded text shows up in
    // isModified. A missing or empty default leaves the present value standing.
    void resetToDefault(Framework& fw, Control& c) const override {
        const std::optional<std::string> value = fw.pages().settingDefault(c.text.valueSource);
        if (value && !value->empty()) {
            c.valueText = *value;
            c.valueLength = static_cast<int>(value->size());
        }
    }
    std::optional<std::string> savedValue(const Control& c) const override { return c.valueText; }
};

// A dotted address; "0.0.0.0" is no address.
class IpAddressKind final : public ValueKind {
public:
    // Passing false to reload means an empty result really empties the address, instead of keeping
    // a preset one. The block always gets a text, an empty one when no address is set.
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool refill) const override {
        if (refill) {
            reload(fw, pageId, index, c, false);
        }
        return textItemBlock(c.text.font, c.valueText.value_or(std::string()));
    }
    void freeState(Framework&, void* block) const override {
        freeBlock(static_cast<ENGINE_TEXT_ITEM*>(block)->text);
        freeBlock(block);
    }
    int onEvent(Framework& fw, Replies* replies, int pageId, Control& c, const std::string& text,
                int length) const override {
        c.valueText = std::string();
        c.valueLength = 0;
        if (!text.empty() && text != "0.0.0.0") {
            c.valueText = std::string(detail::cutText(text));
            c.valueLength = length;
        }
        postUpdate(fw, replies, pageId, &c);
        return 1;
    }
};

// A device value picked from a list of display texts.
class ComboKind final : public SettingValueKind {
public:
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool refill) const override {
        // A combo without choices gets no block. Callers therefore cannot take nullptr from
        // makeState to mean only that memory ran out.
        if (c.comboItems.empty()) {
            return nullptr;
        }
        std::string saved;
        // On a refill the old text is set aside and cleared so that a fresh value can take its
        // place. With "A4" held and a setting of "A5" the result is "A5"; if the setting is empty,
        // "A4" comes back from the saved copy.
        if (refill) {
            saved = c.text.fixedText.value_or(std::string());
            c.text.fixedText = std::string();
        }
        std::string value;
        if (c.text.valueSource != kSourceNone) {
            value = fw.pages()
                        .settingValue(pageId, index, c.text.valueSource, c.text.sourceArg)
                        .value_or("");
        }
        // The text is chosen in a fixed order: the fixed text still held, then the setting's value
        // or, with a string id, the formatted string, and last the copy saved on a refill. Each
        // step runs only if the earlier ones gave nothing.
        std::string fixed = c.text.fixedText.value_or(std::string());
        if (c.text.stringId == -1) {
            if (fixed.empty() && !value.empty()) {
                fixed = value;
            }
        } else if (fixed.empty()) {
            TextSource source = c.text;
            source.fixedText = std::string();
            fixed = fw.pages().formattedText(source, pageId, index);
        }
        if (fixed.empty()) {
            fixed = saved;
        }
        // Loaded and current value are made equal, so the combo counts as unchanged until an event
        // or takeText stores something else.
        c.text.fixedText = std::string(detail::cutText(fixed));
        c.valueText = c.text.fixedText;
        c.valueLength = static_cast<int>(c.valueText->size());
        auto* block = allocBlock<ENGINE_COMBO_STATE>();
        auto* items = allocBlock<ENGINE_TEXT_ITEM>(c.comboItems.size());
        // All item texts share one allocation with ENGINE_TEXT_SIZE bytes for each; item 2 begins
        // at texts + 2 * ENGINE_TEXT_SIZE. freeState depends on this layout when it frees only the
        // first item's pointer.
        char* texts = allocBlock<char>(c.comboItems.size() * ENGINE_TEXT_SIZE);
        // The three blocks are not linked to each other yet, so freeState could not find them and
        // each is released by itself.
        if (!block || !items || !texts) {
            freeBlock(block);
            freeBlock(items);
            freeBlock(texts);
            return nullptr;
        }
        fillTextItem(block->text, c.text.font);
        // The control keeps the stored value while the shell is given its display text; a value
        // without one is shown as it is. onEvent goes the other way through displayTextToValue.
        block->text.text = Framework::allocText(
            fw.pages().valueToDisplayText(*c.valueText).value_or(*c.valueText));
        if (!block->text.text) {
            freeBlock(block);
            freeBlock(items);
            freeBlock(texts);
            return nullptr;
        }
        // Count and items are set together after the last step that can fail. From here on
        // freeState can release the whole block.
        block->itemCount = static_cast<int>(c.comboItems.size());
        block->items = items;
        for (size_t e = 0; e < c.comboItems.size(); ++e) {
            const TextSource& source = c.comboItems[e].text;
            // A non-empty fixed text of the choice wins. Otherwise the text is formatted from a
            // source rebuilt without a fixed text, using the page and index of the combo, as a
            // choice has none of its own.
            std::string text = source.fixedText && !source.fixedText->empty()
                                   ? *source.fixedText
                                   : fw.pages().formattedText(
                                         TextSource{source.stringId, source.valueSource,
                                                    source.sourceArg, std::nullopt, source.font},
                                         pageId, index);
            items[e].text = texts + e * ENGINE_TEXT_SIZE;
            items[e].font = source.font;
            putText(items[e].text, fw.pages().valueToDisplayText(text).value_or(text));
        }
        return block;
    }
    // The count is needed to release the items, so both are read from the block before it is
    // freed.
    void freeState(Framework&, void* block) const override {
        auto* combo = static_cast<ENGINE_COMBO_STATE*>(block);
        freeBlock(combo->text.text);
        freeTextItems(combo->items, combo->itemCount);
        freeBlock(block);
    }
    // The event carries the display text, and the value behind it is what gets stored. The fixed
    // text is left alone, so a choice other than the loaded one counts as a change.
    int onEvent(Framework& fw, Replies* replies, int pageId, Control& c, const std::string& text,
                int length) const override {
        // The ANSI code page is UTF-8: the event text needs no conversion.
        c.valueText = std::string(detail::cutText(fw.pages().displayTextToValue(text)));
        c.valueLength = length;
        postUpdate(fw, replies, pageId, &c);
        return 1;
    }
    // A resolution is saved without its unit (the choice "300 dpi" as "300").
    std::optional<std::string> savedValue(const Control& c) const override {
        // The unit is cut from a copy, so the control goes on holding the full choice. In "300
        // dpi" the search finds position 3 and the copy shrinks to three characters; a value
        // without " dpi" is returned whole.
        std::optional<std::string> value = c.valueText;
        if (value) {
            const size_t dpi = value->find(" dpi");
            if (dpi != std::string::npos) {
                value->resize(dpi);
            }
        }
        return value;
    }
};

// ---- Check box and radio button ----------------------------------------------------------------

class ButtonStateKind : public ControlKind {
public:
    // The expected text plays no part: a rule on a box or radio button asks only whether it is
    // checked.
    bool ruleMatch(const Control& c, const std::optional<std::string>&) const override {
        return c.checked;
    }
    bool isModified(const Control& c, const std::function<bool(int)>&) const override {
        return c.loadedChecked != c.checked;
    }
    // The text pointer is read even when checkState was told to leave the text out and never wrote
    // it. That relies on allocBlock handing out zeroed memory.
    void freeState(Framework&, void* block) const override {
        freeBlock(static_cast<ENGINE_CHECK_STATE*>(block)->text.text);
        freeBlock(block);
    }

protected:
    // The block with the text (withText) and the checked state; a checked source loads the state.
    static ENGINE_CHECK_STATE* checkState(Framework& fw, int pageId, int index, Control& c,
                                          bool withText) {
        auto* block = allocBlock<ENGINE_CHECK_STATE>();
        if (!block) {
            return nullptr;
        }
        if (withText) {
            fillTextItem(block->text, c.text.font);
            // A control without a text keeps the null pointer set just before; only a failed
            // allocation ends the call. This runs before the checked state is loaded, so a failure
            // leaves the control's flags untouched.
            if (hasOwnText(c)) {
                block->text.text = Framework::allocText(ownText(fw, c, pageId, index));
                if (!block->text.text) {
                    freeBlock(block);
                    return nullptr;
                }
            }
        }
        // Only the value "1" means checked; "0", an empty value and a missing one all mean
        // unchecked. Both flags are set from it, so isModified reports no change right after
        // loading. A control without a source keeps its flags.
        if (c.checkedSource != kSourceNone) {
            c.checked = c.loadedChecked =
                fw.pages()
                    .settingValue(pageId, index, c.checkedSource, c.checkedSourceArg)
                    .value_or("") == "1";
        }
        return block;
    }
};

// A check box: its text only as the page opens; checking it clears the boxes it excludes.
class CheckKind final : public ButtonStateKind {
public:
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool refill) const override {
        // The refill flag is passed as withText. A block made for an already open page thus
        // carries only the checked state and no text.
        ENGINE_CHECK_STATE* block = checkState(fw, pageId, index, c, refill);
        if (!block) {
            return nullptr;
        }
        // With no setting to read, checkState left the flags alone, and the box takes the state it
        // was loaded with.
        if (c.checkedSource == kSourceNone) {
            c.checked = c.loadedChecked;
        }
        block->checked = c.checked ? 1 : 0;
        return block;
    }
    int onEvent(Framework& fw, Replies* replies, int pageId, Control& c, const std::string&,
                int) const override {
        // The event does not carry the new state, so each one flips the current state.
        c.checked = !c.checked;
        Page* page = fw.pageTables().findPage(pageId);
        // A first slot of -1 means the box excludes nothing, so the ids have to be filled from
        // slot 0. Unchecking never touches other boxes.
        if (c.checked && c.exclusiveIds[0] != -1 && page) {
            for (int i : page->controls) {
                Control* other = fw.pageTables().control(i);
                // Only controls of the same kind on this page are cleared, and only this box's
                // list is consulted. If box 5 lists 6 and 7, checking 5 clears both; checking 6
                // clears 5 only if 6 lists it in turn.
                if (other && other != &c && other->kind == c.kind &&
                    std::find(c.exclusiveIds.begin(), c.exclusiveIds.end(), other->id) !=
                        c.exclusiveIds.end()) {
                    other->checked = false;
                }
            }
        }
        postUpdate(fw, replies, pageId, &c);
        return 1;
    }
    // Writes "1" or "0", the form checkState reads back. An unbound box has nothing to write and
    // reports success.
    bool applyValue(Framework& fw, Control& c) const override {
        return c.checkedSource == kSourceNone ||
               fw.pages().setSettingValue(c.checked ? "1" : "0", c.checkedSource,
                                          c.checkedSourceArg);
    }
};

// A radio button: its text with every block; choosing it clears the page's other radio buttons.
class RadioKind final : public ButtonStateKind {
public:
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool) const override {
        // The text is requested whatever the refill flag says. The checked state comes from the
        // bound setting if there is one, otherwise from the control as onEvent left it.
        ENGINE_CHECK_STATE* block = checkState(fw, pageId, index, c, true);
        if (block) {
            block->checked = c.checked ? 1 : 0;
        }
        return block;
    }
    int onEvent(Framework& fw, Replies* replies, int pageId, Control& c, const std::string&,
                int) const override {
        // All radio buttons of a page form one group. The loop sets the chosen one and clears the
        // rest in a single pass, by comparing ids, so c itself is set only through its entry in
        // the page's list. loadedChecked is not touched, so both the old and the new choice count
        // as changed.
        if (Page* page = fw.pageTables().findPage(pageId)) {
            for (int i : page->controls) {
                Control* radio = fw.pageTables().control(i);
                if (radio && radio->kind == c.kind) {
                    radio->checked = radio->id == c.id;
                }
            }
        }
        postUpdate(fw, replies, pageId, &c);
        return 1;
    }
};

// ---- Tab: the pages it holds go with the descriptor that opens its page ------------------------

class TabKind final : public ControlKind {
public:
    // Unused slots hold -1 and may lie between used ones: {12, -1, 14} gives {12, 14}. The order
    // is kept, and makeState numbers its descriptors by position in this shortened list.
    std::vector<int> heldPages(const Control& c) const override {
        std::vector<int> pages;
        for (int id : c.tabPages) {
            if (id != -1) {
                pages.push_back(id);
            }
        }
        return pages;
    }
    // A tab has no value of its own; it is changed when the caller's test says so for at least one
    // held page. With no pages the answer is false.
    bool isModified(const Control& c, const std::function<bool(int)>& pageModified) const override {
        const std::vector<int> pages = heldPages(c);
        return std::any_of(pages.begin(), pages.end(), pageModified);
    }
    void* makeState(Framework& fw, int, int, Control& c, bool) const override {
        // A tab that holds no pages gets no block at all.
        const std::vector<int> pages = heldPages(c);
        if (pages.empty()) {
            return nullptr;
        }
        auto* block = allocBlock<ENGINE_TAB_STATE>();
        auto** descriptors = allocBlock<ENGINE_DIALOG*>(pages.size());
        if (!block || !descriptors) {
            freeBlock(block);
            freeBlock(descriptors);
            return nullptr;
        }
        // Count and array are attached before any descriptor is built, so that freeState can undo
        // a half-filled tab. It skips null entries, which relies on allocBlock returning the array
        // zeroed.
        block->pageCount = static_cast<int>(pages.size());
        block->shownIndex = 0;
        block->pages = descriptors;
        for (size_t i = 0; i < pages.size(); ++i) {
            auto* d = allocBlock<ENGINE_DIALOG>();
            bool ok = d != nullptr;
            if (ok) {
                // The lock lives only inside this inner scope. It has ended before the failure
                // branch below frees the descriptor it was taken on.
                BlockLock lock(d);
                ok = fillPage(fw, pages[i], d);
                d->resources = fw.languageModules().dialogs();
                d->pageId = pages[i];
                d->x = d->y = ENGINE_DIALOG_CENTRED;
            }
            // The failing descriptor is not in the array yet, so it is released here, together
            // with whatever fillPage had put into it. freeState then releases the earlier ones. If
            // the second of pages {12, 14} fails, 14 is freed here and 12 by freeState.
            if (!ok) {
                if (d) {
                    freePage(fw, d);
                    freeBlock(d);
                }
                freeState(fw, block);
                return nullptr;
            }
            descriptors[i] = d;
        }
        return block;
    }
    // Also used by makeState to clean up a partly built tab, so null entries must be tolerated.
    // Each page's contents go before its descriptor, and the array goes after the last descriptor.
    void freeState(Framework& fw, void* block) const override {
        auto* tab = static_cast<ENGINE_TAB_STATE*>(block);
        for (int i = 0; tab->pages && i < tab->pageCount; ++i) {
            if (tab->pages[i]) {
                freePage(fw, tab->pages[i]);
                freeBlock(tab->pages[i]);
            }
        }
        freeBlock(tab->pages);
        freeBlock(block);
    }
};

// ---- List box: a list of texts, stored as one comma-separated value or one setting each -------

class ListBoxKind final : public ControlKind {
public:
    // The expected text is ignored; a rule on a list box asks only whether an entry is selected.
    bool ruleMatch(const Control& c, const std::optional<std::string>&) const override {
        return c.selected != -1;
    }
    bool isModified(const Control& c, const std::function<bool(int)>&) const override {
        // Every slot is compared, including those past itemCount. If "a,b" was loaded and "a" is
        // removed, the slots now hold "b" and "" against "a" and "b", so both differ.
        return std::any_of(c.entries.begin(), c.entries.end(), [](const ListBoxEntry& entry) {
            return entry.main.fixedText && entry.currentText &&
                   *entry.main.fixedText != *entry.currentText;
        });
    }
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool refill) const override {
        if (refill) {
            reload(fw, pageId, index, c);
        }
        // An empty list box still gets a block (with no items): without one the shell would keep
        // showing the entry that was removed last.
        if (c.itemCount <= 0) {
            // Only the selection is written. freeState later reads the count and items of this
            // block, so it relies on them being zero from allocBlock.
            auto* empty = allocBlock<ENGINE_LISTBOX_STATE>();
            if (empty) {
                empty->selected = -1;
            }
            return empty;
        }
        auto* block = allocBlock<ENGINE_LISTBOX_STATE>();
        auto* items = allocBlock<ENGINE_TEXT_ITEM>(static_cast<size_t>(c.itemCount));
        char* texts = allocBlock<char>(static_cast<size_t>(c.itemCount) * ENGINE_TEXT_SIZE);
        if (!block || !items || !texts) {
            freeBlock(block);
            freeBlock(items);
            freeBlock(texts);
            return nullptr;
        }
        block->itemCount = c.itemCount;
        block->items = items;
        block->selected = c.selected;
        // Limited by the item count and by the slots that exist, so a count larger than the
        // entries cannot index past them.
        for (int e = 0; e < c.itemCount && e < static_cast<int>(c.entries.size()); ++e) {
            const ListBoxEntry& entry = c.entries[static_cast<size_t>(e)];
            std::string text = entry.currentText.value_or(std::string());
            const std::string suffix = entry.suffix.fixedText.value_or(std::string());
            // The suffix is added to the shown text only; currentText stays bare, and that is what
            // onEvent compares and applyValue writes.
            if (!suffix.empty()) {
                text += " " + suffix;
            }
            items[e].text = texts + static_cast<size_t>(e) * ENGINE_TEXT_SIZE;
            items[e].font = entry.main.font;
            putText(items[e].text, text);
        }
        return block;
    }
    bool removeSelected(Control& c) const override {
        // Covers both no selection (-1) and an index that no longer lies within the list. The loop
        // below depends on a valid index.
        if (c.selected < 0 || c.selected >= c.itemCount) {
            return false;
        }
        const int removed = c.selected;
        c.selected = -1;
        // Only the current texts move up; each slot keeps its setting and its loaded text.
        // Removing index 1 from a, b, c copies "c" to slot 1, lowers the count to 2 and blanks
        // slot 2. The blanking keeps a second "c" from staying behind the end.
        for (int e = removed; e + 1 < c.itemCount; ++e) {
            c.entries[static_cast<size_t>(e)].currentText =
                c.entries[static_cast<size_t>(e + 1)].currentText;
        }
        --c.itemCount;
        c.entries[static_cast<size_t>(c.itemCount)].currentText = std::string();
        return true;
    }
    void freeState(Framework&, void* block) const override {
        auto* list = static_cast<ENGINE_LISTBOX_STATE*>(block);
        freeTextItems(list->items, list->itemCount);
        freeBlock(block);
    }
    int onEvent(Framework& fw, Replies* replies, int pageId, Control& c, const std::string& text,
                int) const override {
        // An event without a text changes nothing, so the page is not updated and 0 is returned.
        if (text.empty()) {
            return 0;
        }
        for (int e = 0; e < c.itemCount && e < static_cast<int>(c.entries.size()); ++e) {
            // The first entry with this text is selected, so of two equal entries the later one
            // cannot be reached by its text. If none matches, the earlier selection stays, and the
            // page is updated all the same.
            if (c.entries[static_cast<size_t>(e)].currentText.value_or("") == text) {
                c.selected = e;
                break;
            }
        }
        postUpdate(fw, replies, pageId, &c);
        return 1;
    }
    // Handles both ways of storing in one pass: an entry with its own setting is written at once,
    // the others are gathered into a comma-separated list written at the end. Empty entries are
    // skipped, so "a", "", "b" becomes "a,b".
    bool applyValue(Framework& fw, Control& c) const override {
        std::string list;
        for (int e = 0; e < c.itemCount && e < static_cast<int>(c.entries.size()); ++e) {
            const ListBoxEntry& entry = c.entries[static_cast<size_t>(e)];
            const std::string text = entry.currentText.value_or(std::string());
            if (text.empty()) {
                continue;
            }
            if (entry.main.valueSource != kSourceNone) {
                // The first failure stops the pass. Settings written for earlier entries stay
                // written, and the joined list is not stored.
                if (!fw.pages().setSettingValue(text, entry.main.valueSource,
                                                entry.main.sourceArg)) {
                    return false;
                }
            } else {
                list += (list.empty() ? "" : ",") + text;
            }
        }
        // The joined list is written even when it is empty, so removing the last entry also
        // reaches the setting. Without a list setting, getting this far counts as success.
        return c.listSource == kSourceNone ||
               fw.pages().setSettingValue(list, c.listSource, c.listSourceArg);
    }

private:
    static void reload(Framework& fw, int pageId, int index, Control& c) {
        // The count starts at 0 because the loading loop below adds one for each slot it loads.
        // The selection is dropped, as an old index could point at a different entry.
        c.itemCount = 0;
        c.selected = -1;
        std::string value;
        if (c.listSource != kSourceNone) {
            value =
                fw.pages().settingValue(pageId, index, c.listSource, c.listSourceArg).value_or("");
        }
        // The entries of a comma-separated value; an empty part (an empty value among them) is
        // no entry.
        std::vector<std::string> parts;
        // Position may equal the length, which lets a value ending in a comma finish with one
        // empty part. For "a,,b" the parts begin at 0, 2 and 3 and read "a", "" and "b"; the empty
        // one is dropped and two remain.
        for (size_t pos = 0; pos <= value.size();) {
            size_t comma = value.find(',', pos);
            std::string part = value.substr(pos, comma == std::string::npos ? comma : comma - pos);
            if (!part.empty()) {
                parts.push_back(std::move(part));
            }
            if (comma == std::string::npos) {
                break;
            }
            pos = comma + 1;
        }
        // A negative capacity is treated as 0, so the cast cannot turn it into a huge size. Slots
        // that already exist keep their settings and fonts through the resize.
        c.entries.resize(static_cast<size_t>(std::max(c.capacity, 0)));
        // Compared after the resize, so the size is the box's real room. Twelve stored entries and
        // ten slots put "12" and "10" into the message, and loading goes on with the first ten.
        if (c.listSource != kSourceNone && parts.size() > c.entries.size()) {
            // The box cannot hold the stored list whole; applying the page would keep only the
            // entries it shows, so the user is told before choosing.
            fw.messageBoxText(kStringWarningCaption,
                              Settings::formatText(
                                  fw.languageModules().string(kStringListBoxCut),
                                  {std::to_string(parts.size()), std::to_string(c.entries.size())}),
                              platform::ui::kMbOk | platform::ui::kMbIconWarning);
        }
        // Every slot is loaded: the slots past the loaded entries with an empty text, so an entry
        // added there counts as a change and nothing an earlier opening left remains.
        bool loading = true;
        for (int e = 0; e < c.capacity; ++e) {
            ListBoxEntry& entry = c.entries[static_cast<size_t>(e)];
            std::string part;
            if (entry.main.valueSource == kSourceNone) {
                // Once the parts run out, the flag stays false for all later slots. Loaded entries
                // therefore form one run from slot 0, and itemCount is its length: two parts in
                // four slots load slots 0 and 1 and leave 2 and 3 empty.
                loading = loading && e < static_cast<int>(parts.size());
                if (loading) {
                    part = parts[static_cast<size_t>(e)];
                }
            } else if (loading) {
                part =
                    fw.pages()
                        .settingValue(pageId, index, entry.main.valueSource, entry.main.sourceArg)
                        .value_or("");
            }
            // Loaded and current text are set alike for every slot, so isModified starts out
            // false. The suffix is cleared as well, for the same reason as the text: nothing from
            // an earlier opening may show.
            entry.main.fixedText = std::string(detail::cutText(part));
            entry.suffix.fixedText = std::string();
            entry.currentText = entry.main.fixedText;
            if (loading) {
                ++c.itemCount;
            }
        }
    }
};

// ---- List view: rows of a store or of a setting, selected by the user --------------------------

class ListViewKind final : public ControlKind {
public:
    bool ruleMatch(const Control& c, const std::optional<std::string>&) const override {
        // Only the first selected row is looked at. A row whose first cell carries the group image
        // does not satisfy a rule; one without cells does.
        auto row = std::find_if(c.rows.begin(), c.rows.end(),
                                [](const ControlRow& r) { return r.selected; });
        return row != c.rows.end() &&
               (row->cells.empty() || row->cells[0].image != ENGINE_IMAGE_GROUP);
    }
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool refill) const override {
        if (refill) {
            // The range test depends on the order of the source constants: any source placed
            // between these two ends is treated as a store whose rows are filled by the commands
            // object.
            if (c.listSource >= kSourceWorkingAll && c.listSource <= kSourceImportGroup) {
                fw.commands().fillDialogListRows(c, pageId); // every row anew, in the rows' room
            } else {
                // For other sources the list starts out empty on a refill. Without a refill the
                // rows and their selection are left as they are.
                c.rows.clear();
                if (c.listSource != kSourceNone) {
                    fw.pages().settingValue(pageId, index, c.listSource,
                                            c.listSourceArg); // read, not used
                }
            }
        }
        // Maps each column of the block to its column in the control. A column whose title has no
        // string id is hidden, even if it has a fixed title. With columns 0 and 2 shown this holds
        // {0, 2}, and block column 1 takes its cells from index 2.
        std::vector<int> shown;
        for (size_t k = 0; k < c.columns.size() && k < kMaxListColumns; ++k) {
            if (c.columns[k].title.stringId != -1) {
                shown.push_back(static_cast<int>(k));
            }
        }
        // Without visible columns no rows are sent, since they would have no cells to fill.
        const int rowCount = shown.empty() ? 0 : static_cast<int>(c.rows.size());
        ENGINE_LIST_DEFINITION* definition =
            fw.mainWindow().allocListDefinition(static_cast<int>(shown.size()), rowCount);
        if (!definition) {
            return nullptr;
        }
        definition->redefineColumns = 1;
        for (size_t k = 0; k < shown.size(); ++k) {
            const ControlColumn& column = c.columns[static_cast<size_t>(shown[k])];
            ENGINE_LIST_COLUMN& out = definition->columns[k];
            out.mask = column.mask;
            out.format = column.format;
            out.width = column.width;
            // Carries the control's own column index, not the position in the block, so hidden
            // columns leave gaps in these numbers.
            out.subItem = shown[k];
            putFreshText(out.title, column.title.fixedText
                                        ? *column.title.fixedText
                                        : fw.languageModules().string(column.title.stringId));
        }
        // One lookup object serves all cells of this block, so it is created outside the row loop.
        CellDisplayNames displayNames(fw.pages());
        for (int r = 0; r < rowCount; ++r) {
            const ControlRow& row = c.rows[static_cast<size_t>(r)];
            ENGINE_LIST_ROW& out = *definition->rows[r];
            out.mask = row.mask;
            out.subItem = row.subItem;
            out.stateMask = row.stateMask;
            out.state = row.state;
            out.selected = row.selected ? 1 : 0;
            for (size_t k = 0; k < shown.size(); ++k) {
                const size_t column = static_cast<size_t>(shown[k]);
                static const ControlCell kNoCell;
                // A row may have fewer cells than the list has columns. The missing ones are read
                // from a default cell, which avoids indexing past the end.
                const ControlCell& cell = column < row.cells.size() ? row.cells[column] : kNoCell;
                // A row has one image, taken from its first visible column, which need not be
                // column 0.
                if (k == 0) {
                    out.image = cell.image;
                }
                // The block is fresh: each cell's text is written once, copied no more than it
                // must be.
                std::string own;
                // The pointer refers to wherever the text already lives, and own is filled only
                // when a string has to be built. A plain fixed text thus reaches the block without
                // an extra copy.
                const std::string* text = &own;
                if (cell.main.fixedText) {
                    text = &*cell.main.fixedText;
                } else {
                    own = fw.languageModules().string(cell.main.stringId);
                }
                // Looked up before the suffix is added, because the display names belong to the
                // bare text. Without an entry the text stays as it is.
                if (const std::string* display = displayNames.find(*text)) {
                    text = display;
                }
                const bool fixedSuffix = cell.suffix.fixedText && !cell.suffix.fixedText->empty();
                if (fixedSuffix || cell.suffix.stringId != -1) {
                    const std::string suffix =
                        fixedSuffix ? *cell.suffix.fixedText
                                    : fw.languageModules().string(cell.suffix.stringId);
                    if (!suffix.empty()) {
                        // The suffix must not be appended to a text that belongs to the row or to
                        // the lookup object, so that text is copied into own first. For "A4" with
                        // suffix "mm", own becomes "A4" and then "A4 mm", while the row still
                        // holds "A4". A text already in own is extended in place.
                        if (text != &own) {
                            own = *text;
                            text = &own;
                        }
                        own += " " + suffix;
                    }
                }
                putFreshText(out.cells[k].text, *text);
            }
        }
        definition->style = c.style;
        definition->extendedStyle = static_cast<DWORD>(c.extendedStyle);
        return definition;
    }
    // The main window allocated the definition in makeState, so it is also the one to release it,
    // not freeBlock.
    void freeState(Framework& fw, void* block) const override {
        fw.mainWindow().freeListDefinition(
            static_cast<ENGINE_LIST_DEFINITION*>(block)); // the block with it
    }
    int onEvent(Framework& fw, Replies* replies, int pageId, Control& c, const std::string& text,
                int) const override {
        // Pairs of a shown index and its first-column text, each followed by ";". The shell shows
        // the rows last first.
        for (ControlRow& row : c.rows) {
            // The event describes the whole selection, so the old one is dropped first; an empty
            // text therefore leaves no row selected.
            row.selected = false;
        }
        const int rowCount = static_cast<int>(c.rows.size());
        size_t pos = 0;
        while (pos < text.size()) {
            size_t semicolon = text.find(';', pos);
            if (semicolon == std::string::npos) {
                break;
            }
            const std::string number = text.substr(pos, semicolon - pos);
            // Steps over the row's text to the next pair; only the number is used. In
            // "0;Scan;2;Copy;" the position moves from 0 to 7, where "2" begins. If the closing
            // semicolon is missing, this pair still counts and the loop ends.
            size_t after = text.find(';', semicolon + 1);
            pos = after == std::string::npos ? text.size() : after + 1;
            auto shown = Pages::parseSignedNumber(number);
            // Anything that is not a number or lies outside the rows is ignored. Shown indexes run
            // against the stored order, so with three rows index 0 selects row 2 and index 2
            // selects row 0.
            if (shown && *shown >= 0 && *shown < rowCount) {
                c.rows[static_cast<size_t>(rowCount - 1 - *shown)].selected = true;
            }
        }
        // Names this list as the focus control, which the other postUpdate calls here do not do.
        postUpdate(fw, replies, pageId, &c, FocusControl{c.id, c.kind});
        return 1;
    }
};

// ---- The table ---------------------------------------------------------------------------------

const ControlKind kNoKind{};

// The map holds plain pointers and owns none of the objects. The lock guards the map alone, not
// the kinds it points to.
struct KindTable {
    std::mutex lock;
    std::map<int, const ControlKind*> kinds;
};

// Built on the first call, so kinds can be looked up or registered while other static objects are
// still being set up. One object serves all controls of a kind, so a kind must keep its state in
// the Control and not in itself.
KindTable& table() {
    static const TextKind text;
    static const StaticKind label;
    static const ButtonKind button;
    static const EditKind edit;
    static const IpAddressKind address;
    static const ComboKind combo;
    static const CheckKind check;
    static const RadioKind radio;
    static const TabKind tab;
    static const ListBoxKind listBox;
    static const ListViewKind listView;
    static KindTable kinds{{},
                           {
                               {ENGINE_CTRL_STATIC, &label},
                               {ENGINE_CTRL_TEXT, &text},
                               {ENGINE_CTRL_BUTTON, &button},
                               {ENGINE_CTRL_EDIT, &edit},
                               {ENGINE_CTRL_IPADDRESS, &address},
                               {ENGINE_CTRL_COMBO, &combo},
                               {ENGINE_CTRL_CHECK, &check},
                               {ENGINE_CTRL_RADIO, &radio},
                               {ENGINE_CTRL_TAB, &tab},
                               {ENGINE_CTRL_LISTBOX, &listBox},
                               {ENGINE_CTRL_LISTVIEW, &listView},
                           }};
    return kinds;
}

} // namespace

// An unknown number yields the plain base object, so the caller always gets a usable reference.
// The lock ends with this call while the reference lives on, so an object must stay alive for as
// long as someone may still use it, even after it is unregistered.
const ControlKind& controlKind(int kind) {
    KindTable& kinds = table();
    std::lock_guard<std::mutex> hold(kinds.lock);
    auto it = kinds.kinds.find(kind);
    return it != kinds.kinds.end() ? *it->second : kNoKind;
}

// Keeps the address, not a copy, so the object has to outlive its registration. A number already
// in the table is overwritten, the built-in ones included.
void registerControlKind(int kind, const ControlKind& object) {
    KindTable& kinds = table();
    std::lock_guard<std::mutex> hold(kinds.lock);
    kinds.kinds[kind] = &object;
}

// Removes the entry without bringing back an earlier one. After a built-in kind has been replaced
// and then unregistered, its number leads to the plain base object. A number that is not in the
// table is ignored.
void unregisterControlKind(int kind) {
    KindTable& kinds = table();
    std::lock_guard<std::mutex> hold(kinds.lock);
    kinds.kinds.erase(kind);
}

} // namespace engine
