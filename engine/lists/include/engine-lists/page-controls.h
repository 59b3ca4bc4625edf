// The page-control dispatch the list engines share (the address-book and PIN engines): the
// framework's dialog event routing, with button actions an engine binds to its own operations
// and the check of edits that take digits only.
//
// Everything runs on the user-interface thread, inside the engine's EngineDllAcc.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/framework.h"

namespace engine::lists {

// An engine operation bound to a button action code: runs for one action of a clicked button;
// false stops the button's remaining actions.
using ButtonBinding = std::function<bool(engine::Replies* replies, int pageId,
                                         engine::Control& button, const engine::ButtonAction&)>;

struct PageBindings {
    // Button action codes the engine runs itself (the address-book engines: 20, 25, 27); every
    // other code runs as the framework runs it.
    std::map<int, ButtonBinding> actions;
    // For edits whose range is 0 to 0 (digits only): a character the engine accepts besides
    // the digits (the fax build: the fax-number symbols). Unset: digits only.
    std::function<bool(char)> digitEditAccepts;
    // The static on the same page that tells which characters a digit edit takes (-1: none), and
    // its text: the plain hint for an empty argument, else one that also names the characters a
    // change dropped (shown from that change on).
    int digitEditHintId = -1;
    std::function<std::string(const std::string& dropped)> digitEditHint;
};

// The dialog event routing of a list engine (event kinds 2 and 3): the framework's, with the
// bound button actions and the digit-edit check above. Returns the result of the event
// request.
int dispatchPageControlEvent(engine::Framework& fw, engine::Replies* replies, int pageId,
                             int controlId, const std::string& text, int length,
                             const PageBindings& bindings);

} // namespace engine::lists
