// The scan-profile page set against the shipped dialog templates and the id tables, and a
// settings page's setting sources: apply, reset and the range check, each kind's own.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "engine/control-kinds.h"
#include "engine/framework.h"
#include "engine/page-sets.h"
#include "langload/langload.h"
#include "platform/ui/services.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/ini.h"
#include "tools/semaphore.h"

using engine::Framework;

namespace {

class ProfileSet final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override { return {}; }
    bool buildPages(Framework& fw) override { return engine::buildProfilePages(fw); }
    bool buildPageControls(Framework& fw) override { return engine::buildProfilePageControls(fw); }
    bool buildMenus(Framework& fw, engine::MenuBuilder& menus) override {
        return engine::buildProfileMenus(fw, menus);
    }
};

const std::map<int, std::string> kKindNames = {
    {ENGINE_CTRL_STATIC, "static"},     {ENGINE_CTRL_TEXT, "text"},
    {ENGINE_CTRL_EDIT, "edit"},         {ENGINE_CTRL_IPADDRESS, "ipaddress"},
    {ENGINE_CTRL_COMBO, "combo"},       {ENGINE_CTRL_BUTTON, "button"},
    {ENGINE_CTRL_CHECK, "check"},       {ENGINE_CTRL_RADIO, "radio"},
    {ENGINE_CTRL_TAB, "tab"},           {ENGINE_CTRL_LISTBOX, "listbox"},
    {ENGINE_CTRL_LISTVIEW, "listview"},
};

const std::map<std::string, std::string> kClasses = {
    {"static", "QLabel"},       {"text", "QLabel"},          {"edit", "QLineEdit"},
    {"ipaddress", "QLineEdit"}, {"combo", "QComboBox"},      {"button", "QPushButton"},
    {"check", "QCheckBox"},     {"radio", "QRadioButton"},   {"tab", "QTabWidget"},
    {"listbox", "QListWidget"}, {"listview", "QTreeWidget"},
};

} // namespace

TEST(PageSet, TheProfilePagesMatchTheirTemplatesAndTheIdTable) {
    SemaphoreControlBegin();
    ProfileSet hooks;
    Framework fw(hooks);
    fw.setCommandLine("Arvel MFP 4200,127.0.0.9");
    ASSERT_TRUE(fw.buildTables());
    HMODULE dialogs = VQLoadLanguageDLL("BrisoltDlgRes%s.dll");
    ASSERT_NE(dialogs, nullptr);

    // The controls the tables hold, as the id table spells them.
    std::set<std::string> built;
    const int pages[] = {110, 141, 131, 132, 121, 135, 112};
    for (int pageId : pages) {
        SCOPED_TRACE(pageId);
        engine::Page* page = fw.pageTables().findPage(pageId);
        ASSERT_NE(page, nullptr);
        VQ_DIALOG_TEMPLATE dialog{};
        ASSERT_TRUE(VQGetDialogTemplate(dialogs, ("#" + std::to_string(pageId)).c_str(), &dialog));
        std::map<int, std::string> templateClasses;
        for (DWORD i = 0; i < dialog.controlCount; ++i) {
            templateClasses[dialog.controls[i].ctrlId] = dialog.controls[i].className;
        }
        for (int index : page->controls) {
            const engine::Control* c = fw.pageTables().control(index);
            ASSERT_NE(c, nullptr);
            const std::string kind = kKindNames.at(c->kind);
            EXPECT_EQ(templateClasses[c->id], kClasses.at(kind)) << "control " << c->id;
            built.insert("control " + std::to_string(pageId) + " " + std::to_string(c->id) + " " +
                         kind);
        }
    }
    // The id table lists exactly these controls, so the consistency test checks what is built.
    std::set<std::string> listed;
    std::ifstream ids(std::string(SUITE_SOURCE_DIR) + "/resources/lang/ids/engine.ids");
    for (std::string line; std::getline(ids, line);) {
        if (line.rfind("control ", 0) == 0) {
            listed.insert(line);
        }
    }
    EXPECT_EQ(listed, built);
    VQFreeLanguageDLL(dialogs);
}

namespace {

// A settings page: edits bound to the communication pair values, a check box bound to
// LocalSubnet and a list box bound to the discovery addresses.
class SettingsPage final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override { return {}; }
    bool buildPages(Framework& fw) override {
        fw.pageTables().addPage(119, ENGINE_PAGE_DIALOG, -1, 1050, 4);
        return true;
    }
    bool buildPageControls(Framework& fw) override {
        engine::Control& check = fw.pageTables().nextControl(1060, ENGINE_CTRL_CHECK);
        check.checkedSource = engine::kSourceLocalSubnet;
        engine::Control& list = fw.pageTables().nextControl(1090, ENGINE_CTRL_LISTBOX);
        list.capacity = 4;
        list.listSource = engine::kSourceDiscoveryAddress;
        engine::Control& timeout = fw.pageTables().nextControl(1050, ENGINE_CTRL_EDIT);
        timeout.text.valueSource = engine::kSourceCommTimeOut;
        timeout.minValue = 1;
        timeout.maxValue = 9999;
        engine::Control& retries = fw.pageTables().nextControl(1051, ENGINE_CTRL_EDIT);
        retries.text.valueSource = engine::kSourceRetryCount;
        return true;
    }
    bool buildMenus(Framework&, engine::MenuBuilder& menus) override {
        menus.addMenu(-1, "x");
        return true;
    }
};

} // namespace

TEST(SettingValues, ApplyChecksEveryControlFirstThenWritesAndResetTakesTheDefaults) {
    SemaphoreControlBegin();
    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    platform::ui::ScopedUi scoped(ui);
    suite.writeFile("Corvane.ini",
                    "[PrinterDiscovery_Info]\r\nDiscoveryIPAddress=192.0.2.1,192.0.2.2\r\n"
                    "LocalSubnet=0\r\n[Communication_Info]\r\nCommunicationTimeOut=10,30\r\n"
                    "RetryCount=3,5\r\n");
    SettingsPage hooks;
    Framework fw(hooks);
    ASSERT_TRUE(fw.buildTables());
    // Opening the page reads the settings into its controls.
    void* state = nullptr;
    for (int index = 1; index <= 4; ++index) {
        state = fw.pages().makeControlState(119, true, index);
        fw.pages().freeControlState(fw.pageTables().control(index)->kind, state);
    }
    engine::Control* timeout = fw.pageTables().findPageControl(119, 1050);
    engine::Control* retries = fw.pageTables().findPageControl(119, 1051);
    engine::Control* check = fw.pageTables().findPageControl(119, 1060);
    engine::Control* list = fw.pageTables().findPageControl(119, 1090);
    EXPECT_EQ(timeout->valueText, "30");
    EXPECT_EQ(list->itemCount, 2);
    EXPECT_FALSE(check->checked);

    auto value = [](const char* section, const char* key) {
        char out[256] = {};
        GetFileValueString("Corvane.ini", section, key, "", out, sizeof out);
        return std::string(out);
    };
    // A value out of range (the whole number, not its first digits) stops the apply before
    // anything is written, also the controls before it.
    check->checked = true;
    retries->valueText = "7";
    timeout->valueText = "12345";
    EXPECT_FALSE(fw.pages().applyPage(119));
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(value("PrinterDiscovery_Info", "LocalSubnet"), "0");
    EXPECT_EQ(value("Communication_Info", "RetryCount"), "3,5");

    timeout->valueText = "45";
    list->entries[1].currentText = std::string();
    EXPECT_TRUE(fw.pages().applyPage(119));
    EXPECT_EQ(value("PrinterDiscovery_Info", "LocalSubnet"), "1");
    EXPECT_EQ(value("Communication_Info", "CommunicationTimeOut"), "10,45");
    EXPECT_EQ(value("Communication_Info", "RetryCount"), "3,7");
    EXPECT_EQ(value("PrinterDiscovery_Info", "DiscoveryIPAddress"), "192.0.2.1");

    EXPECT_TRUE(fw.pages().resetPageToDefault(119));
    EXPECT_EQ(timeout->valueText, "10");
    EXPECT_EQ(retries->valueText, "3");
}

// The range check, the reset to the setting's default and the value an entry page saves are each
// kind's own: a control bound to a setting with bounds and a default, holding a value outside
// them, is refused, reset and saved as its kind says.
TEST(SettingValues, EachKindChecksResetsAndSavesItsOwnWay) {
    SemaphoreControlBegin();
    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    platform::ui::ScopedUi scoped(ui);
    suite.writeFile("Corvane.ini", "[Communication_Info]\r\nCommunicationTimeOut=10,30\r\n");
    SettingsPage hooks;
    Framework fw(hooks);
    struct Case {
        int kind;
        bool inRange;                     // checkRange
        std::string afterReset;           // valueText after resetToDefault
        std::optional<std::string> saved; // savedValue
    };
    const Case cases[] = {
        {ENGINE_CTRL_EDIT, false, "10", "150 dpi"},
        {ENGINE_CTRL_COMBO, true, "150 dpi", "150"},
        {ENGINE_CTRL_IPADDRESS, true, "150 dpi", std::nullopt},
        {ENGINE_CTRL_CHECK, true, "150 dpi", std::nullopt},
        {ENGINE_CTRL_LISTBOX, true, "150 dpi", std::nullopt},
        {ENGINE_CTRL_STATIC, true, "150 dpi", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.kind);
        engine::Control c;
        c.kind = test.kind;
        c.text.valueSource = engine::kSourceCommTimeOut;
        c.minValue = 1;
        c.maxValue = 99;
        c.valueText = "150 dpi";
        const engine::ControlKind& kind = engine::controlKind(test.kind);
        const size_t boxes = ui.messageBoxes().size();
        EXPECT_EQ(kind.checkRange(fw, 119, c), test.inRange);
        EXPECT_EQ(ui.messageBoxes().size(), boxes + (test.inRange ? 0 : 1)) << "a refusal is told";
        EXPECT_EQ(kind.savedValue(c), test.saved);
        kind.resetToDefault(fw, c);
        EXPECT_EQ(c.valueText, test.afterReset);
    }
}

namespace {

// The discovery page of a settings dialog: an address control whose text the add button puts
// into a list box bound to the discovery addresses, and a button that removes the selected one.
class AddressListPage final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override { return {}; }
    bool buildPages(Framework& fw) override {
        fw.pageTables().addPage(118, ENGINE_PAGE_DIALOG, -1, 1050, 4);
        return true;
    }
    bool buildPageControls(Framework& fw) override {
        fw.pageTables().nextControl(1050, ENGINE_CTRL_IPADDRESS);
        engine::ButtonAction add;
        add.code = engine::kActionAddToListBox;
        add.params[0] = 1050;
        add.params[1] = 1070;
        fw.pageTables().nextControl(1000, ENGINE_CTRL_BUTTON).actions = {add};
        engine::Control& list = fw.pageTables().nextControl(1070, ENGINE_CTRL_LISTBOX);
        list.capacity = 4;
        list.listSource = engine::kSourceDiscoveryAddress;
        engine::ButtonAction remove;
        remove.code = engine::kActionDeleteFromListBox;
        remove.params[0] = 1070;
        fw.pageTables().nextControl(1001, ENGINE_CTRL_BUTTON).actions = {remove};
        return true;
    }
    bool buildMenus(Framework&, engine::MenuBuilder& menus) override {
        menus.addMenu(-1, "x");
        return true;
    }
};

} // namespace

TEST(SettingValues, AListBoxLoadsEverySlotAndAnEmptyValueIsNoEntry) {
    SemaphoreControlBegin();
    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    platform::ui::ScopedUi scoped(ui);
    AddressListPage hooks;
    Framework fw(hooks);
    ASSERT_TRUE(fw.buildTables());
    engine::Control* address = fw.pageTables().findPageControl(118, 1050);
    engine::Control* list = fw.pageTables().findPageControl(118, 1070);
    const int listIndex = fw.pageTables().findPageControlIndex(118, 1070);
    // Opens the page: the list box's state block as the shell gets it.
    auto open = [&] {
        auto* block =
            static_cast<ENGINE_LISTBOX_STATE*>(fw.pages().makeControlState(118, true, listIndex));
        std::vector<std::string> items;
        if (block) {
            for (int i = 0; i < block->itemCount; ++i) {
                items.emplace_back(block->items[i].text);
            }
        }
        fw.pages().freeControlState(ENGINE_CTRL_LISTBOX, block);
        return block ? std::optional(items) : std::nullopt;
    };
    auto click = [&](int buttonId) {
        engine::Replies replies = nullptr;
        fw.pages().onButtonClicked(&replies, 118, *fw.pageTables().findPageControl(118, buttonId));
        fw.releaseReplies(&replies);
    };
    auto setAddresses = [&](const std::string& value) {
        suite.writeFile("Corvane.ini",
                        "[PrinterDiscovery_Info]\r\nDiscoveryIPAddress=" + value + "\r\n");
    };

    // Empty parts are no entries; an empty value gives an empty list (that still has a block,
    // so the shell empties what it shows).
    const std::vector<std::pair<std::string, std::vector<std::string>>> loads = {
        {"", {}},
        {"192.0.2.1", {"192.0.2.1"}},
        {"192.0.2.1,,192.0.2.2,", {"192.0.2.1", "192.0.2.2"}},
    };
    for (const auto& [value, entries] : loads) {
        SCOPED_TRACE(value);
        setAddresses(value);
        EXPECT_EQ(open(), entries);
        EXPECT_EQ(list->itemCount, static_cast<int>(entries.size()));
        EXPECT_FALSE(fw.pages().isPageModified(118));
    }

    // An address added past the loaded ones is a change; removing it again is none.
    setAddresses("192.0.2.1");
    open();
    address->valueText = "192.0.2.9";
    click(1000);
    EXPECT_EQ(list->itemCount, 2);
    EXPECT_TRUE(fw.pages().isPageModified(118));
    list->selected = 1;
    click(1001);
    EXPECT_FALSE(fw.pages().isPageModified(118));
    // Removing a loaded one is a change; the emptied list still goes to the shell.
    list->selected = 0;
    click(1001);
    EXPECT_TRUE(fw.pages().isPageModified(118));
    auto* emptied =
        static_cast<ENGINE_LISTBOX_STATE*>(fw.pages().makeControlState(118, false, listIndex));
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(emptied->itemCount, 0);
    fw.pages().freeControlState(ENGINE_CTRL_LISTBOX, emptied);

    // What a cancelled opening added is gone when the page opens again.
    address->valueText = "192.0.2.8";
    click(1000);
    address->valueText = "192.0.2.7";
    click(1000);
    EXPECT_EQ(open(), std::vector<std::string>{"192.0.2.1"});
    EXPECT_FALSE(fw.pages().isPageModified(118));
    for (const engine::ListBoxEntry& entry : list->entries) {
        EXPECT_EQ(entry.currentText, entry.main.fixedText);
    }
}
