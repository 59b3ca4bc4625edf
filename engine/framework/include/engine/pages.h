// The engine's pages part: the dialog descriptors and control states posted for the open pages,
// the control rules, the shell's dialog events and button actions, and the settings each control
// shows and writes. A Framework owns one (Framework::pages()); the page and control records are
// the page-table part, and what differs by control kind is the kind's object
// (engine/control-kinds.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/protocol.h"
#include "engine/records.h"
#include "engine/replies.h"

namespace engine {

class Framework;

class Pages {
public:
    explicit Pages(Framework& fw) : m_fw(fw) {}
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    // The formatted text of a text source (its string or fixed text with the setting's value).
    std::string formattedText(const TextSource& source, int pageId, int index);
    void* makeControlState(int pageId, bool refill, int index);
    void freeControlState(int kind, void* block);
    bool isControlAffected(int pageId, const Control* changed, const Control* control);
    int controlState(int pageId, int index);
    bool evaluateControlRule(int pageId, int index, const ControlRule& rule);
    bool isPageModified(int pageId);
    FocusControl nextFocusControl(int pageId, const Control* changed);
    int standardDispatchControlEvent(Replies* replies, int pageId, int controlId,
                                     const std::string& text, int length);
    // Runs a button's actions (its click).
    int onButtonClicked(Replies* replies, int pageId, Control& button);
    std::optional<std::string> settingValue(int pageId, int index, int source, int argument);
    // Writes a setting; false, with the reason as the thread's last error, when it could not be
    // written (a read-only source or a text the source ignores is no failure).
    bool setSettingValue(const std::string& text, int source, int argument);
    // Tells the user that the settings could not be saved to a settings file, naming it and the
    // reason (the thread's last error, left by the failed write).
    void showSettingsNotSaved(const std::string& file);
    // Writes the page's values to their settings; false after a failed range check
    // (ControlKind::checkRange of every control of the page and its tab pages), or after a
    // value that could not be written (the user is told the file and the reason).
    bool applyPage(int pageId);
    // Puts the defaults of their settings into the page's controls (ControlKind::resetToDefault).
    bool resetPageToDefault(int pageId);
    // The default of a setting source (the default part of its pair value in the host file);
    // nothing for a source without one.
    std::optional<std::string> settingDefault(int source) const;
    // Value names: device value <-> display text of the string module.
    std::string displayTextToValue(const std::string& text) const;
    std::optional<std::string> valueToDisplayText(std::string_view value) const;
    // The first bytes a value with a display name may begin with (both cases of a letter).
    static const std::array<bool, 256>& displayNameFirsts();
    bool postPageMessage(int pageId, int code, const Control* changed,
                         std::optional<FocusControl> focus, Replies* replies);
    void sendControlDisabled(int pageId, int controlId);
    // A whole decimal number with an optional leading minus; nothing for anything else.
    static std::optional<int64_t> parseSignedNumber(const std::string& text);
    // An edit bound in sign and magnitude (top bit = negative).
    static int64_t decodeBound(int bound);

private:
    friend class Framework;
    friend class ControlKind;
    friend class MenuBar;
    friend class DeviceOperations;
    friend class MainWindow;
    friend class Commands;

    bool fillDialogDescriptor(int pageId, ENGINE_DIALOG* descriptor, int code,
                              const Control* changed, std::optional<FocusControl> focus);
    void freeDialogDescriptorData(ENGINE_DIALOG* descriptor);
    void postPageUpdate(Replies* replies, int pageId, const Control* changed,
                        std::optional<FocusControl> focus = std::nullopt);
    bool addEditTextToListBox(int pageId, int sourceId, int listId);
    bool deleteListBoxItem(int pageId, int controlId);
    bool clearEditControl(int pageId, int controlId);
    int onEditChanged(Replies* replies, int pageId, Control& control, const std::string& text,
                      int length);

    bool isAffectedWalk(int pageId, const Control* changed, const Control* control,
                        std::vector<const Control*>& path);
    bool evaluateRuleWalk(int pageId, int index, const ControlRule& rule, std::vector<int>& path);
    bool controlRulesHold(int pageId, int index, std::vector<int>& path);

    Framework& m_fw;
    bool m_warningShowing = false;
};

// The display names of one list's cells while the list is built: a value shown by a name of
// the string module (ON, OFF, a mode) recurs down its column, and each distinct one is looked up
// once instead of once for each cell. Other texts go to the look-up each time (it tells most of
// them apart at once).
class CellDisplayNames {
public:
    explicit CellDisplayNames(const Pages& pages)
        : m_pages(pages), m_firsts(Pages::displayNameFirsts()) {
        m_named.reserve(kKept);
    }
    // The display name of value (Pages::valueToDisplayText); nullptr when it is shown as it is.
    // The name stays valid until the next call. value may be a view of a record's field: no
    // string is made of it unless it has a name. Inlined: it runs for every cell of a list, and
    // a text no value begins as (a number, most names) is told at its first byte.
    [[gnu::always_inline]] const std::string* find(std::string_view value) {
        if (value.empty() || !m_firsts[static_cast<unsigned char>(value[0])]) {
            return nullptr;
        }
        for (const auto& [kept, name] : m_named) {
            if (kept == value) {
                return &name;
            }
        }
        std::optional<std::string> name = m_pages.valueToDisplayText(value);
        return name ? keep(value, std::move(*name)) : nullptr;
    }

private:
    const std::string* keep(std::string_view value, std::string name);

    static constexpr size_t kKept = 16;
    const Pages& m_pages;
    const std::array<bool, 256>& m_firsts;
    std::vector<std::pair<std::string, std::string>> m_named; // value, display name
    std::string m_other; // a name found once the kept ones are full
};

} // namespace engine
