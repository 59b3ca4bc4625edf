// The parts of the address-book engines that the PIN engine shares: the country query, the
// fax-number characters, the display texts, the page-control dispatch and page-list rows.
#include "addrbook/shared.h"

#include <algorithm>
#include <cstring>

#include "pjlframe/framing.h"
#include "platform/ui/services.h"
#include "tools/text.h"

namespace addrbook {
namespace {

struct ValueName {
    const char* value;
    int stringId;
};

// Device values and their display strings, compared in this order.
constexpr ValueName kDisplayTexts[] = {
    {"ON", 162},      {"OFF", 163},      {"CIFS", 173},      {"FTP", 174},      {"LETTER", 175},
    {"LEGAL13", 204}, {"LEGAL135", 205}, {"LEGAL13.5", 205}, {"LEGAL14", 206},  {"LEGAL", 176},
    {"A4", 177},      {"PDF", 178},      {"TIFF", 179},      {"JPEG", 180},     {"LOW", 181},
    {"MEDIUM", 182},  {"HIGH", 183},     {"100 dpi", 184},   {"150 dpi", 185},  {"200 dpi", 186},
    {"300 dpi", 187}, {"400 dpi", 188},  {"600 dpi", 189},   {"G3", 191},       {"G4", 192},
    {"RAW", 190},     {"Enable", 171},   {"Disable", 172},   {"EUC", 198},      {"Shift-JIS", 199},
    {"UTF-8", 200},   {"UTF-16", 201},   {"None", 197},      {"Implicit", 202}, {"Explicit", 203},
};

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
    c.dependencies.insert(c.dependencies.begin(), engine::ControlDependency{0, 0});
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
    // The hint names what the last refused keystroke dropped until another one drops something.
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

const char* faxNumberSymbols(const std::string& country) {
    if (country == "FRE") {
        return "*#+ P";
    }
    if (country == "SUI") {
        return "*#-+ ";
    }
    return "*#-+ P";
}

} // namespace

// ---- Device country --------------------------------------------------------------------------

bool queryDeviceCountryCode(engine::Framework& fw, const std::string& address,
                            std::string* country) {
    if (country) {
        country->clear();
    }
    if (address.empty() || !fw.loadDeviceAccessDll()) {
        return false;
    }
    static const std::string kJob = pjlframe::commandJob("@PJL DINQUIRE QORCOUNTRYCODE");
    char reply[512] = {};
    UINT length = 0;
    BOOL exchanged = 0;
    if (auto send = fw.devora().dataSendReceive) {
        exchanged = send(address.c_str(), kJob.data(), static_cast<int32_t>(kJob.size()), 0,
                         nullptr, reply, sizeof reply - 1, &length, 5000, 1, 0, 0);
    }
    fw.freeDeviceAccessDll();
    const size_t n = std::min<size_t>(length, sizeof reply - 1);
    std::string answer(reply, ::strnlen(reply, n));
    answer = answer.substr(0, answer.find('\r'));
    answer.erase(std::remove(answer.begin(), answer.end(), '\f'), answer.end());
    if (country) {
        *country = answer;
    }
    return exchanged && length > 0;
}

std::string faxNumberSymbolList(const std::string& country, const std::string& spaceName) {
    std::string list;
    for (const char* p = faxNumberSymbols(country); *p; ++p) {
        if (!list.empty()) {
            list += ' ';
        }
        list += *p == ' ' ? spaceName : std::string(1, *p);
    }
    return list;
}

bool isFaxNumberChar(const std::string& country, char c) {
    return isDigit(c) || (c != '\0' && std::strchr(faxNumberSymbols(country), c) != nullptr);
}

// ---- Display texts ---------------------------------------------------------------------------

bool changeValueToDisplayText(const engine::Framework& fw, std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (const ValueName& name : kDisplayTexts) {
        if (CompareNoCase(name.value, text.c_str())) {
            std::string display = fw.loadString(name.stringId);
            if (display.empty()) {
                return false;
            }
            text = display; // the ANSI code page is UTF-8: no re-encoding needed
            return true;
        }
    }
    return false;
}

// ---- Page controls ---------------------------------------------------------------------------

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

// ---- Page lists ------------------------------------------------------------------------------

std::string listRowCell(const engine::ControlRow& row, size_t cell) {
    return cell < row.cells.size() ? row.cells[cell].main.fixedText.value_or(std::string())
                                   : std::string();
}

bool addListRowForItem(engine::Control& list, const std::string& number, const std::string& name,
                       const std::string& value, int image, int itemStore) {
    for (const engine::ControlRow& row : list.rows) {
        if (listRowCell(row, 0) == number) {
            return false;
        }
    }
    engine::ControlRow row;
    row.cells.resize(std::max<size_t>(list.columns.size(), 3));
    row.cells[0].main.fixedText = number;
    row.cells[0].image = image;
    row.cells[1].main.fixedText = name;
    row.cells[2].main.fixedText = value;
    row.itemStore = itemStore;
    row.itemId = itemStore >= 0 ? number : std::string();
    list.rows.insert(list.rows.begin(), std::move(row));
    list.rowCapacity = std::max(list.rowCapacity, static_cast<int>(list.rows.size()));
    return true;
}

} // namespace addrbook
