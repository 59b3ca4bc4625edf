// The page-control dispatch of the list engines: the framework's, with the button actions an
// engine binds to its own operations and the digit-edit check.
#include "engine-lists/page-controls.h"

#include <algorithm>

namespace engine::lists {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The control a dialog event names: control id 2 (the dialog's cancel command) stands for the
// page's button that ends it with Cancel.
engine::Control* eventControl(engine::Framework& fw, engine::Page& page, int controlId) {
    if (controlId != ENGINE_ID_CANCEL) {
        return fw.findPageControl(page.pageId, controlId);
    }
    for (int index : page.controls) {
        engine::Control* c = fw.control(index);
        if (c && c->kind == ENGINE_CTRL_BUTTON &&
            std::any_of(c->actions.begin(), c->actions.end(), [](const engine::ButtonAction& a) {
                return a.code == engine::kActionEndDialog && a.params[0] == ENGINE_ID_CANCEL;
            })) {
            return c;
        }
    }
    return nullptr;
}

// Runs a button's actions in order, the bound ones through the engine.
int runButton(engine::Framework& fw, engine::Replies* replies, int pageId, engine::Control& button,
              const PageBindings& bindings) {
    const std::vector<engine::ButtonAction> actions = button.actions;
    for (const engine::ButtonAction& action : actions) {
        auto bound = bindings.actions.find(action.code);
        if (bound != bindings.actions.end()) {
            if (!bound->second(replies, pageId, button, action)) {
                return 1;
            }
            continue;
        }
        // One action as the framework runs it: the button holds only that action meanwhile.
        button.actions = {action};
        const int result = fw.onButtonClicked(replies, pageId, button);
        button.actions = actions;
        if (result == 0) {
            return 0;
        }
    }
    return 1;
}

// Sends an update that carries the control whatever its own dependencies say. The focus stays
// where the user types.
void postControlUpdate(engine::Framework& fw, engine::Replies* replies, int pageId,
                       engine::Control& c) {
    const std::vector<engine::ControlDependency> dependencies = c.dependencies;
    c.dependencies.insert(c.dependencies.begin(),
                          engine::ControlDependency{.kind = engine::kDependAlways});
    fw.postPageMessage(pageId, ENGINE_MSG_UPDATE_DIALOG, &c, engine::FocusControl{}, replies);
    c.dependencies = dependencies;
}

// An edit with the range 0 to 0: each character must be a digit or one the engine accepts. A
// character that is neither (any character outside ASCII included) is dropped where it stands
// and the rest of the text kept; the corrected text goes back to the dialog, and the page's hint
// names what was dropped and what the field takes. No message box: it would take the keystrokes
// the user types next.
int digitEdit(engine::Framework& fw, engine::Replies* replies, int pageId, engine::Control& c,
              const std::string& input, const PageBindings& bindings) {
    std::string text;
    std::string dropped;
    const std::string whole = input.substr(0, engine::kTextMax);
    for (size_t i = 0; i < whole.size();) {
        const unsigned char lead = static_cast<unsigned char>(whole[i]);
        size_t units = 1;
        if (lead >= 0x80) {
            // One UTF-8 sequence: the lead byte and its continuation bytes.
            while (i + units < whole.size() &&
                   (static_cast<unsigned char>(whole[i + units]) & 0xC0) == 0x80) {
                ++units;
            }
        }
        const std::string character = whole.substr(i, units);
        if (lead < 0x80 && (isDigit(whole[i]) || bindings.digitEditAccepts(whole[i]))) {
            text += character;
        } else if (dropped.find(character) == std::string::npos) {
            dropped += character;
        }
        i += units;
    }
    c.valueText = text;
    c.valueLength = static_cast<int>(text.size());
    if (!dropped.empty()) {
        postControlUpdate(fw, replies, pageId, c);
    } else {
        fw.postPageMessage(pageId, ENGINE_MSG_UPDATE_DIALOG, &c, std::nullopt, replies);
    }
    // The hint names what the change dropped, as the engine's hint text words it.
    engine::Control* hint =
        dropped.empty() || bindings.digitEditHintId == -1 || !bindings.digitEditHint
            ? nullptr
            : fw.findPageControl(pageId, bindings.digitEditHintId);
    if (hint) {
        std::string hintText = bindings.digitEditHint(dropped);
        if (hint->text.fixedText != hintText) {
            hint->text.stringId = -1;
            hint->text.fixedText = std::move(hintText);
            postControlUpdate(fw, replies, pageId, *hint);
        }
    }
    return 1;
}

} // namespace

int dispatchPageControlEvent(engine::Framework& fw, engine::Replies* replies, int pageId,
                             int controlId, const std::string& text, int length,
                             const PageBindings& bindings) {
    if (!fw.isPageOpen(pageId)) {
        return 1;
    }
    engine::Page* page = fw.findPage(pageId);
    engine::Control* c = page ? eventControl(fw, *page, controlId) : nullptr;
    if (c && c->kind == ENGINE_CTRL_BUTTON &&
        std::any_of(c->actions.begin(), c->actions.end(), [&](const engine::ButtonAction& a) {
            return bindings.actions.count(a.code) != 0;
        })) {
        return replies ? runButton(fw, replies, pageId, *c, bindings) : 0;
    }
    if (c && c->kind == ENGINE_CTRL_EDIT && c->minValue == 0 && c->maxValue == 0 &&
        bindings.digitEditAccepts) {
        return digitEdit(fw, replies, pageId, *c, text, bindings);
    }
    return fw.standardDispatchControlEvent(replies, pageId, controlId, text, length);
}

} // namespace engine::lists
