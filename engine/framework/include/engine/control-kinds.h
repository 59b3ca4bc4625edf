// The control kinds of the engine pages. Each kind (ENGINE_CTRL_*) is one ControlKind object that
// holds everything the framework does differently per kind: the record's defaults, the state block
// of ENGINE_DIALOG and its release, the dialog events, the state rules' test, the unsaved-change
// test, the range check and the write of its value when a page is applied, the reset to the
// setting's default and the value an entry page saves. The framework reaches a kind only
// through controlKind(); the shell's side of the same kind (copying and applying its state block,
// connecting its widget) is one row of the shell's table of kinds (shell/src/engine-dialog.cpp).
//
// Adding a kind: one ControlKind here (control-kinds.cpp, registered in its table) and one row of
// the shell's table. An engine or a test may register a kind of its own with registerControlKind.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/protocol.h"
#include "engine/records.h"

namespace engine {

class Framework;
using Replies = void*;

class ControlKind {
public:
    virtual ~ControlKind();

    // Whether the control holds a value the user types or picks (edit, combo, IP address): its
    // record starts with an empty value and loaded value, a change compares the two, and a value
    // that fills the limit moves the focus on.
    virtual bool holdsValue() const { return false; }
    // Whether an update that depends on this control reaches the controls depending on it in
    // turn (a button's click is no change of its own).
    virtual bool passesDependencies() const { return true; }

    // The text a caller reads from the control (PageTables::pageControlText); nothing when the kind
    // has none.
    virtual std::optional<std::string> text(const Control&) const { return std::nullopt; }
    // Puts a text chosen for the control (a file chooser's path) into it; false when the kind
    // takes none.
    virtual bool takeText(Control&, const std::string&) const { return false; }

    // The state block of the control (refill: the page opens and the values are loaded again);
    // nullptr when the kind has none or no memory is left.
    virtual void* makeState(Framework&, int /*pageId*/, int /*index*/, Control&,
                            bool /*refill*/) const {
        return nullptr;
    }
    // Frees a state block this kind made, with everything it points at.
    virtual void freeState(Framework& fw, void* block) const;

    // A dialog event of the control (kinds 2 and 3: a text and its length); the answer of
    // request 7.
    virtual int onEvent(Framework&, Replies*, int /*pageId*/, Control&, const std::string& /*text*/,
                        int /*length*/) const {
        return 1;
    }

    // Whether the control matches a rule that tests it: its value equal to expected (case
    // ignored), or, with nothing expected, whether it holds a value at all.
    virtual bool ruleMatch(const Control&, const std::optional<std::string>& /*expected*/) const {
        return false;
    }
    // Whether the user changed the control since its page was loaded (pageModified: the test for
    // a page the control holds).
    virtual bool isModified(const Control&,
                            const std::function<bool(int)>& /*pageModified*/) const {
        return false;
    }
    // Removes what the user selected in the control (the delete button of a list box); false when
    // nothing was removed and the page needs no update.
    virtual bool removeSelected(Control&) const { return false; }
    // Writes the control's value to its setting as the page is applied; false when it could not
    // be written (the reason left as the thread's last error).
    virtual bool applyValue(Framework&, Control&) const { return true; }
    // Whether the control's value is within the range its setting takes, checked for every
    // control of a page before any value is written; when it is not, the user is told and the
    // page is not applied. True for a kind without a range.
    virtual bool checkRange(Framework&, int /*pageId*/, const Control&) const { return true; }
    // Puts the default of the control's setting into it (the page's reset to defaults); a kind
    // without a default keeps its value.
    virtual void resetToDefault(Framework&, Control&) const {}
    // The text an entry page saves of the control into the item record; nothing for a kind that
    // is not saved there.
    virtual std::optional<std::string> savedValue(const Control&) const { return std::nullopt; }
    // The pages a control holds (tab pages), which open, close, apply and change with its page.
    virtual std::vector<int> heldPages(const Control&) const { return {}; }

protected:
    // The framework's steps a kind builds on.
    static void postUpdate(Framework& fw, Replies* replies, int pageId, const Control* changed,
                           std::optional<FocusControl> focus = std::nullopt);
    static int editChanged(Framework& fw, Replies* replies, int pageId, Control& c,
                           const std::string& text, int length);
    static bool fillPage(Framework& fw, int pageId, ENGINE_DIALOG* descriptor);
    static void freePage(Framework& fw, ENGINE_DIALOG* descriptor);
};

// The kind object of a kind; a kind nobody registered gets an object with no state block, no
// rules and no events.
const ControlKind& controlKind(int kind);
// Registers (or replaces) the object of a kind; it must outlive every Framework of the library.
void registerControlKind(int kind, const ControlKind& object);
// Removes a kind registered with registerControlKind: it is then a kind nobody registered.
void unregisterControlKind(int kind);

} // namespace engine
