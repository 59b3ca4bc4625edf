// Control rules and events: which controls an update carries, the state rules that disable or
// hide a control, the test for unsaved changes, the focus after an update, the handlers of the
// shell's dialog events and the button actions.
#include <algorithm>
#include <cstring>

#include "blocks.h"
#include "engine/control-kinds.h"
#include "engine/framework.h"
#include "lang/ids.h"
#include "platform/ui/services.h"
#include "tools/system.h"
#include "tools/text.h"

namespace engine {

using detail::allocBlock;
using detail::freeBlock;

// ---- Dependencies -------------------------------------------------------------------------------

bool Framework::isControlAffected(int pageId, const Control* changed, const Control* c) {
    // The walk starts with an empty path of its own, since it follows dependencies from control to
    // control and must notice when it comes back to one.
    std::vector<const Control*> path;
    return isAffectedWalk(pageId, changed, c, path);
}

// Goes through the dependencies of c in their stored order, and the first one that decides ends
// the walk, so the order in the table matters. With none that decides, the control is not
// affected.
bool Framework::isAffectedWalk(int pageId, const Control* changed, const Control* c,
                               std::vector<const Control*>& path) {
    Page* page = pageId == -1 ? nullptr : findPage(pageId);
    if (!page || !c) {
        return false;
    }
    // A dependency that leads back to a control already on the walk decides nothing.
    if (std::find(path.begin(), path.end(), c) != path.end()) {
        return false;
    }
    path.push_back(c);
    // Each exit past the push has to go through this, so that the path holds just the controls
    // between the start and the current one. Two branches may then visit the same control in turn.
    auto leave = [&](bool result) {
        path.pop_back();
        return result;
    };
    for (const ControlDependency& dependency : c->dependencies) {
        switch (dependency.kind) {
        case kDependAlways:
            return leave(true);
        case kDependOwnChange:
            if (changed == c) {
                return leave(true);
            }
            break;
        case kDependOnControl: {
            if (!changed) {
                // With no changed control the update is a plain refresh, and only the value
                // kRefreshUpdate takes part in it. Dependencies further down the list are not
                // looked at.
                return leave(dependency.value == kRefreshUpdate);
            }
            // A control's own change does not count here. One that must follow both its own change
            // and another control needs kDependOwnChange earlier in the list, because this ends
            // the walk.
            if (changed == c) {
                return leave(false);
            }
            if (changed->id == dependency.value) {
                return leave(true);
            }
            for (int index : page->controls) {
                Control* between = control(index);
                if (between && between->id == dependency.value &&
                    controlKind(between->kind).passesDependencies()) {
                    // Follows a chain. If A changed, B depends on A and C on B, the walk for C
                    // finds B, walks B, meets A's id there and answers true for C. A kind that
                    // does not pass dependencies on breaks such a chain.
                    if (isAffectedWalk(pageId, changed, between, path)) {
                        return leave(true);
                    }
                    break;
                }
            }
            break;
        }
        case kDependOnKind: {
            // A plain refresh does not reach controls that depend on a kind, and a control does
            // not trigger itself through its own kind.
            if (!changed || changed == c) {
                return leave(false);
            }
            if (changed->kind == dependency.value) {
                return leave(true);
            }
            // Unlike an id, a kind can stand for several controls, so the search goes on until one
            // of them is affected.
            for (int index : page->controls) {
                Control* other = control(index);
                if (other && other->kind == dependency.value &&
                    controlKind(other->kind).passesDependencies() &&
                    isAffectedWalk(pageId, changed, other, path)) {
                    return leave(true);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return leave(false);
}

// ---- State rules --------------------------------------------------------------------------------

int Framework::controlState(int pageId, int index) {
    Control* c = control(index);
    if (!c || c->rules.empty()) {
        return ENGINE_CTRL_STATE_NORMAL;
    }
    std::vector<int> path;
    // The rules say when ruleState applies, not when the control is usable: a control whose rules
    // fail, or which has none, is normal.
    return controlRulesHold(pageId, index, path) ? c->ruleState : ENGINE_CTRL_STATE_NORMAL;
}

bool Framework::controlRulesHold(int pageId, int index, std::vector<int>& path) {
    Control* c = control(index);
    if (!c || c->rules.empty()) {
        return false;
    }
    bool result = false;
    for (const ControlRule& rule : c->rules) {
        result = evaluateRuleWalk(pageId, index, rule, path);
        // With ruleCombine 1 all rules must hold and the first false ends the loop. With 0 one is
        // enough and the first true ends it. Results true, false, true therefore give false after
        // two rules with 1, and true after one rule with 0.
        if ((result ? 1 : 0) != c->ruleCombine) {
            break;
        }
    }
    return result;
}

bool Framework::evaluateControlRule(int pageId, int index, const ControlRule& rule) {
    std::vector<int> path;
    return evaluateRuleWalk(pageId, index, rule, path);
}

bool Framework::evaluateRuleWalk(int pageId, int index, const ControlRule& rule,
                                 std::vector<int>& path) {
    // A rule that refers back to a control whose rules are being evaluated holds nothing.
    if (std::find(path.begin(), path.end(), index) != path.end()) {
        return false;
    }
    path.push_back(index);
    // The index leaves the path on each way out, so the path lists only controls whose rules are
    // being evaluated at this moment.
    auto leave = [&](bool result) {
        path.pop_back();
        return result;
    };
    // The match of a tested control T, sense applied; T's own rules first.
    auto test = [&](int tIndex, const std::optional<std::string>& expected) {
        Control* t = control(tIndex);
        if (!t) {
            return false;
        }
        // With sense 1, a tested control that has rules of its own must first meet them, or the
        // test fails whatever its value. This recursion is why the path is handed on. A control
        // testing itself skips the step.
        if (tIndex != index && !t->rules.empty() && rule.sense == 1 &&
            !controlRulesHold(rule.pageId, tIndex, path)) {
            return false;
        }
        const bool match = controlKind(t->kind).ruleMatch(*t, expected);
        return rule.sense == 1 ? match : !match;
    };
    switch (rule.type) {
    case kRuleAlways:
        return leave(true);
    case kRuleControlValue: {
        std::optional<std::string> expected;
        // A value of -1 leaves expected unset, and the control's kind then matches without a text
        // to compare.
        if (rule.value != -1) {
            switch (rule.value) {
            // These four ids stand for fixed words instead of loaded strings, so the language in
            // use plays no part in the comparison. Other ids are loaded and turned from display
            // text back into a value.
            case lang::kStringEnable:
                expected = "Enable";
                break;
            case lang::kStringDisable:
                expected = "Disable";
                break;
            case lang::kStringOn:
                expected = "ON";
                break;
            case lang::kStringOff:
                expected = "OFF";
                break;
            default:
                expected = displayTextToValue(loadString(rule.value));
            }
        }
        Page* page = findPage(rule.pageId);
        // The first control on the page with this id decides. If the page or the control does not
        // exist, the rule fails for either sense.
        for (int tIndex : page ? page->controls : std::vector<int>{}) {
            Control* t = control(tIndex);
            if (t && t->id == rule.controlId) {
                return leave(test(tIndex, expected));
            }
        }
        return leave(false);
    }
    // Here controlId holds a control kind and value says how the results combine: 1 asks that all
    // match, 0 that at least one does. Results 1, 1, 0 with value 1 stop at the third and give
    // false; results 0, 1 with value 0 stop at the second and give true.
    case kRuleControlsOfKind: {
        Page* page = findPage(rule.pageId);
        bool any = false;
        for (int tIndex : page ? page->controls : std::vector<int>{}) {
            Control* t = control(tIndex);
            if (!t || t->kind != rule.controlId) {
                continue;
            }
            any = true;
            bool result = test(tIndex, std::nullopt);
            if ((result ? 1 : 0) != rule.value) {
                return leave(result);
            }
        }
        // Reached when no result differed from value, so value itself is the answer. Without a
        // control of that kind the rule fails, even with value 1.
        return leave(any ? rule.value != 0 : false);
    }
    case kRuleHostMu:
        // The number is compared with sense itself, not inverted by it, and a missing key counts
        // as 0.
        return leave(iniInt(hostIni(), "App_Info", "MU", 0) == rule.sense);
    case kRulePageModified: {
        // Asks about the page that owns the rule, not the one named in rule.pageId.
        bool modified = isPageModified(pageId);
        return leave(rule.sense == 1 ? modified : !modified);
    }
    case kRuleEntriesFull:
        // The next rule is the exact opposite: with a capacity of 100, 100 live entries make this
        // one true and 99 make the other true. The two comparisons must change together.
        return leave(countLiveItems(kStoreWorking, kItemKindEntry) >=
                     store(kStoreWorking).itemCapacity);
    case kRuleEntriesLeft:
        return leave(countLiveItems(kStoreWorking, kItemKindEntry) <
                     store(kStoreWorking).itemCapacity);
    case kRuleGroupsFull:
        return leave(countLiveItems(kStoreWorking, kItemKindGroup) >=
                     store(kStoreWorking).groupCapacity);
    case kRuleGroupsLeft:
        return leave(countLiveItems(kStoreWorking, kItemKindGroup) <
                     store(kStoreWorking).groupCapacity);
    default:
        // Rule types unknown here go to the hook. If it does not know the type either and returns
        // no value, the rule fails.
        return leave(m_hooks.evaluateControlRule(*this, pageId, index, rule).value_or(false));
    }
}

bool Framework::isPageModified(int pageId) {
    // Unlike the paths above, this list is not unwound, so each page is examined at most once per
    // call. A page met again adds nothing, and pages that refer to each other cannot loop.
    std::vector<int> seen;
    std::function<bool(int)> modified = [&](int id) {
        Page* page = findPage(id);
        if (!page || std::find(seen.begin(), seen.end(), id) != seen.end()) {
            return false;
        }
        seen.push_back(id);
        for (int index : page->controls) {
            const Control* c = control(index);
            if (!c) {
                continue;
            }
            // The function itself is handed to the kind, so a control that stands for another page
            // can ask whether that page has changes.
            if (controlKind(c->kind).isModified(*c, modified)) {
                return true;
            }
        }
        return false;
    };
    return pageId != -1 && modified(pageId);
}

// Chooses the focus for an update. A change in a control that holds a value normally names no
// focus, so the user can go on typing; the page's own choice applies to other controls and when
// nothing changed.
FocusControl Framework::nextFocusControl(int pageId, const Control* changed) {
    if (changed && controlKind(changed->kind).holdsValue()) {
        // Once the text has reached its limit, the focus moves on: with a limit of 3, typing "192"
        // goes to nextFocusId, while "19" stays. Both limit and nextFocusId must be set.
        if (changed->limit != -1 && changed->nextFocusId != -1 &&
            changed->valueLength >= changed->limit) {
            Control* next = findPageControl(pageId, changed->nextFocusId);
            return {changed->nextFocusId, next ? next->kind : -1};
        }
        return {};
    }
    return pageFocusControl(pageId);
}

// ---- Events -------------------------------------------------------------------------------------

namespace {

// Characters of a UTF-8 text (code points).
int characters(const std::string& text) {
    int n = 0;
    for (unsigned char c : text) {
        // Counts each byte except continuation bytes, which have the form 10xxxxxx. An e with an
        // acute accent is the bytes C3 A9 and counts as one.
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

} // namespace

// Routes a dialog event to the handler of the control's kind. An event for a page that is no
// longer open is taken as handled and returns 1; an unknown page or control returns 0.
int Framework::standardDispatchControlEvent(Replies* replies, int pageId, int controlId,
                                            const std::string& text, int length) {
    if (!isPageOpen(pageId)) {
        return 1;
    }
    Page* page = findPage(pageId);
    if (!page) {
        return 0;
    }
    int index = -1;
    if (controlId == ENGINE_ID_CANCEL) {
        // The dialog's cancel command (Esc, the close box) stands for its cancel button.
        for (int i : page->controls) {
            Control* c = control(i);
            // The cancel button is recognised by an action that ends the dialog with the cancel
            // id, not by its own id, so a page without such a button leaves the command
            // unanswered.
            if (c && c->kind == ENGINE_CTRL_BUTTON &&
                std::any_of(c->actions.begin(), c->actions.end(), [](const ButtonAction& a) {
                    return a.code == kActionEndDialog && a.params[0] == ENGINE_ID_CANCEL;
                })) {
                index = i;
                break;
            }
        }
    } else {
        index = findPageControlIndex(pageId, controlId);
    }
    Control* c = control(index);
    if (!c) {
        return 0;
    }
    return controlKind(c->kind).onEvent(*this, replies, pageId, *c, text, length);
}

int Framework::onEditChanged(Replies* replies, int pageId, Control& c, const std::string& input,
                             int length) {
    // Checks the text against the control's limits. Each fault either clears the value or cuts it
    // at the first bad character, and the result is stored before any warning shows.
    std::string text(detail::cutText(input));
    bool ok = true;
    bool clear = false;
    bool cut = false;
    std::string message;
    if (!text.empty()) {
        // Both limits at -1 mean free text, both at 0 mean digits only, and any other pair is a
        // numeric range in which -1 leaves that side open.
        if (c.minValue == -1 && c.maxValue == -1) {
            int checked = length;
            if (!checkAllowedChars(text, checked, c.skipCharCheck == 0)) {
                ok = false;
                clear = true;
            } else if (!c.forbiddenChars.empty()) {
                size_t bad = text.find_first_of(c.forbiddenChars);
                if (bad != std::string::npos) {
                    // Keeps the part before the first forbidden character: with ":" forbidden,
                    // "ab:c" becomes "ab" with length 2.
                    text.resize(bad);
                    cut = true;
                    message = formatText(loadString(lang::kStringCharactersNotAllowedHere),
                                         c.forbiddenChars);
                    ok = false;
                }
            }
        } else if (length == static_cast<int>(text.size())) {
            if (c.minValue == 0 && c.maxValue == 0) {
                size_t bad = text.find_first_not_of("0123456789");
                if (bad != std::string::npos) {
                    // The digits typed so far are kept: "12a" becomes "12". No message is set, so
                    // the general warning is shown.
                    text.resize(bad);
                    cut = true;
                    ok = false;
                }
            } else {
                const int64_t low = decodeBound(c.minValue);
                const int64_t high = decodeBound(c.maxValue);
                std::optional<int64_t> value = parseSignedNumber(text);
                if (!value) {
                    // A lone minus is the start of a negative number the range allows.
                    if (!(text == "-" && c.minValue != -1 && low < 0)) {
                        ok = false;
                        clear = true;
                    }
                } else if (c.minValue != -1 && *value < low && low <= 1) {
                    // A larger minimum is checked when the page is applied: the user may still
                    // be typing the first digits.
                    ok = false;
                    clear = true;
                } else if (c.maxValue != -1 && *value > high) {
                    ok = false;
                    clear = true;
                }
            }
        } else {
            ok = false;
            clear = true;
        }
    }
    c.valueText = std::string();
    c.valueLength = 0;
    if (!clear) {
        c.valueText = text;
        // The length passed in belongs to the uncut text, so a cut one is counted again. The focus
        // rule compares this number with the limit.
        c.valueLength = cut ? characters(text) : length;
    }
    // Saved because the first dependency may be overwritten below just to force this one update.
    const std::vector<ControlDependency> dependencies = c.dependencies;
    if (!ok) {
        // Keeps a second warning from opening while one is on the screen. The text is still
        // corrected and sent back in that case.
        if (!m_warningShowing) {
            m_warningShowing = true;
            messageBoxText(lang::kStringWarning,
                           message.empty() ? loadString(lang::kStringValueNotValid) : message,
                           platform::ui::kMbOk | platform::ui::kMbIconWarning);
            m_warningShowing = false;
            // Emptied a second time, as another event may have stored a value while the box was
            // open.
            if (clear) {
                c.valueText = std::string();
                c.valueLength = 0;
            }
        }
        // The corrected text goes back to the shell with this update.
        if (c.dependencies.empty()) {
            c.dependencies.push_back({.kind = kDependAlways});
        } else {
            c.dependencies[0].kind = kDependAlways;
        }
    }
    postPageUpdate(replies, pageId, &c);
    // Must follow the update. Otherwise the control would be sent with every later update of its
    // page.
    c.dependencies = dependencies;
    return 1;
}

// ---- Buttons ------------------------------------------------------------------------------------

int Framework::onButtonClicked(Replies* replies, int pageId, Control& button) {
    // Runs the button's actions in order on a copy, because an action may change the controls
    // while the loop is running. A return inside the loop drops the remaining actions.
    const std::vector<ButtonAction> actions = button.actions;
    for (const ButtonAction& action : actions) {
        switch (action.code) {
        case kActionDisableNow:
            // Goes to the shell at once, so the button is already disabled while slower actions
            // after it run.
            sendControlDisabled(pageId, button.id);
            break;
        case kActionListRefresh:
            // A first parameter of 0 refreshes in any case. Any other value does so only when the
            // column setting has changed.
            if (action.params[0] == 0 || !isColumnSettingUnchanged()) {
                postListRefresh(replies);
            }
            break;
        case kActionEndDialog:
            // The page is closed in the engine before the shell is told, so updates for it are
            // refused from here on. The end message goes out at once, ahead of what already waits
            // in replies.
            closeOpenPage(pageId);
            deliverNow([&](Replies* local) {
                postStatusText(-1, local);
                return postEndDialog(local, action.params[0]);
            });
            break;
        case kActionChooseOpenFile: {
            char path[512] = {};
            int answer = DisplayFileOpenDialog(m_owner, action.texts[0].c_str(), nullptr,
                                               static_cast<DWORD>(action.params[2]),
                                               action.texts[1].c_str(), path, sizeof path);
            // Only an answer of 1 with a path counts. After a cancelled dialog the target keeps
            // its text and the next action still runs.
            if (answer == 1 && path[0]) {
                if (Control* target = findPageControl(pageId, action.params[3])) {
                    controlKind(target->kind).takeText(*target, path);
                }
                postPageUpdate(replies, pageId, &button);
            }
            break;
        }
        case kActionChooseSaveFile: {
            char path[512] = {};
            DisplayFileSaveDialog(m_owner, action.texts[0].c_str(), nullptr,
                                  static_cast<DWORD>(action.params[2]), action.texts[1].c_str(),
                                  path, sizeof path);
            break;
        }
        case kActionResetPage:
            // Success ends the chain here, as it does for adding to a list box. When nothing was
            // reset, the next action runs.
            if (resetPageToDefault(pageId)) {
                postPageUpdate(replies, pageId, &button);
                return 1;
            }
            break;
        case kActionAddToListBox:
            if (addEditTextToListBox(pageId, action.params[0], action.params[1])) {
                postPageUpdate(replies, pageId, &button);
                return 1;
            }
            break;
        case kActionDeleteFromListBox:
            if (deleteListBoxItem(pageId, action.params[0])) {
                postPageUpdate(replies, pageId, &button);
            }
            break;
        case kActionClearEdit:
            if (clearEditControl(pageId, action.params[0])) {
                postPageUpdate(replies, pageId, &button);
            }
            break;
        case kActionApplyPage:
            // The only built-in action that makes the click return 0. Placed before an end-dialog
            // action, it keeps the page open when the values cannot be applied.
            if (!applyPage(pageId)) {
                return 0;
            }
            break;
        case kActionOpenPage:
            postPageMessage(action.params[0], ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt,
                            replies);
            break;
        case kActionSaveItemPage:
            // A refused save also stops the chain, so an end-dialog action after it is not
            // reached.
            if (!saveItemPage(replies, pageId)) {
                return 1;
            }
            break;
        case kActionFindText:
            findTextInList(replies, pageId, button, action);
            break;
        case kActionCopyRowsToStore:
            if (!copyListRowsToStore(replies, pageId, action)) {
                return 1; // nothing taken: the page stays open for fewer rows
            }
            break;
        case kActionRemoveRows:
            removeListRows(replies, pageId, action);
            break;
        default:
            // Actions unknown here belong to the hook, which stops the chain by returning false.
            if (!m_hooks.runButtonAction(*this, replies, pageId, button, action)) {
                return 1;
            }
            break;
        }
    }
    return 1;
}

// Moves the address typed into the source over to the list box. True means that the source was
// emptied and the page needs an update, not that an entry was added.
bool Framework::addEditTextToListBox(int pageId, int sourceId, int listId) {
    Control* source = findPageControl(pageId, sourceId);
    if (!source || source->kind != ENGINE_CTRL_IPADDRESS) {
        return false;
    }
    const std::string text = source->valueText.value_or(std::string());
    // Emptied before the list is checked, so the field is cleared for a duplicate, a full list or
    // a missing one as well.
    source->valueText = std::string();
    source->valueLength = 0;
    Control* list = findPageControl(pageId, listId);
    if (!text.empty() && list && list->kind == ENGINE_CTRL_LISTBOX &&
        list->itemCount < list->capacity) {
        // Brings entries up to the capacity, so each index below itemCount, and the new one at
        // itemCount, exists. The bound at 0 keeps a negative capacity from becoming a huge size.
        list->entries.resize(static_cast<size_t>(std::max(list->capacity, 0)));
        bool present = false;
        for (int e = 0; e < list->itemCount; ++e) {
            present =
                present || list->entries[static_cast<size_t>(e)].currentText.value_or("") == text;
        }
        // An address already listed is not added again. With two entries and a capacity of 4, a
        // new one goes to index 2 and the count becomes 3.
        if (!present) {
            list->entries[static_cast<size_t>(list->itemCount++)].currentText = text;
        }
    }
    return true;
}

bool Framework::deleteListBoxItem(int pageId, int controlId) {
    Control* c = findPageControl(pageId, controlId);
    // How an entry is removed is left to the kind, and its answer tells the caller whether the
    // page needs an update.
    return c && controlKind(c->kind).removeSelected(*c);
}

bool Framework::clearEditControl(int pageId, int controlId) {
    Control* c = findPageControl(pageId, controlId);
    if (!c || c->kind != ENGINE_CTRL_EDIT) {
        return false;
    }
    c->text.fixedText = std::string();
    c->valueText = std::string();
    c->valueLength = 0;
    c->cancelMarked = true; // the page was left through its cancel button
    return true;
}

// Sends an update with one control shown as disabled. The control table is not changed, so a later
// update that carries this control takes its state from controlState again.
void Framework::sendControlDisabled(int pageId, int controlId) {
    const int index = findPageControlIndex(pageId, controlId);
    Control* c = control(index);
    if (!c) {
        return;
    }
    deliverNow([&](Replies* local) {
        auto* d = allocBlock<ENGINE_DIALOG>();
        if (!d) {
            return false;
        }
        d->controls = allocBlock<ENGINE_DIALOG_CONTROL>();
        if (!d->controls) {
            freeBlock(d);
            return false;
        }
        d->resources = dialogModule();
        d->pageId = pageId;
        d->x = d->y = ENGINE_DIALOG_CENTRED;
        d->controlCount = 1;
        d->controls[0] = {c->id, c->kind, ENGINE_CTRL_STATE_DISABLED,
                          makeControlState(pageId, false, index)};
        // Both at -1 name no control for the focus.
        d->focusControlId = d->focusControlKind = -1;
        // Once appended, the descriptor is owned by the local list and deliverNow frees it after
        // the callback. Only a failed append leaves it to be freed here, contents first.
        if (!appendMessage(local, ENGINE_MSG_UPDATE_DIALOG, d)) {
            freeDialogDescriptorData(d);
            freeBlock(d);
            return false;
        }
        return true;
    });
}

} // namespace engine
