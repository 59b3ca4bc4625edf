// Parts of the address-book engines that the PIN engine links as well (static library
// addrbook_shared): the device's country query, the fax-number characters of a country, the
// display texts of device values, the page-control dispatch of the address-book build (button
// actions an engine binds to its own operations, the digit-edit check) and the rows of page
// lists.
//
// Everything runs on the user-interface thread, inside the engine's EngineDllAcc.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/framework.h"

namespace addrbook {

// ---- Device country --------------------------------------------------------------------------

// Asks the device for its country ("@PJL DINQUIRE QORCOUNTRYCODE", 5000 ms, one retry, no
// interval) through Devora_DataSendReceive, loading the device library for this call only.
// country becomes the reply up to its first CR (cleared first; empty without a reply). True when
// the exchange succeeded and at least one reply byte came; false for an empty address or a
// device library that cannot be loaded.
bool queryDeviceCountryCode(engine::Framework& fw, const std::string& address,
                            std::string* country);

// True when c is a digit or one of the symbols a fax number may hold besides the digits 0 to 9,
// by the device's country: "FRE" "*#+ P", "SUI" "*#-+ ", any other (or none) "*#-+ P".
bool isFaxNumberChar(const std::string& country, char c);
// The fax-number symbols of the country as a hint lists them ("* # - + P"; a space is spaceName).
std::string faxNumberSymbolList(const std::string& country, const std::string& spaceName);

// ---- Display texts ---------------------------------------------------------------------------

// Replaces a device value keyword ("ON", "LEGAL", "A4", ..., compared ignoring case) by its
// display text from the engine's string module; true when replaced. "LEGAL" shows string 176,
// "LEGAL14" string 206.
bool changeValueToDisplayText(const engine::Framework& fw, std::string& text);

// ---- Page controls ---------------------------------------------------------------------------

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

// The address-book build of the dialog event routing (event kinds 2 and 3): the framework's,
// with the bound button actions and the digit-edit check above. Returns the result of the event
// request.
int dispatchPageControlEvent(engine::Framework& fw, engine::Replies* replies, int pageId,
                             int controlId, const std::string& text, int length,
                             const PageBindings& bindings);

// ---- Page lists ------------------------------------------------------------------------------

// Adds a row at model row 0 (the bottom of the shown list) with the number, name and value
// cells and the row image, not selected; nothing when a row with the number exists. The row
// names its item by number (store -1: it shows no item of a store). True when added.
bool addListRowForItem(engine::Control& list, const std::string& number, const std::string& name,
                       const std::string& value, int image, int itemStore = -1);
// The text of a row's cell (empty past its cells).
std::string listRowCell(const engine::ControlRow& row, size_t cell);

} // namespace addrbook
