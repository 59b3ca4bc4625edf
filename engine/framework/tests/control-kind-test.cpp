// A control kind added as one object: a test-only kind registered with the framework carries its
// state block, its events, its rule test, its unsaved-change test and its apply, with no other
// change to the framework (the test host, which plays the shell, copies its block through a row
// of its own).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine-host.h"
#include "engine/control-kinds.h"
#include "engine/framework.h"
#include "platform/ui/services.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/ini.h"
#include "tools/memory.h"
#include "tools/semaphore.h"

using engine::Control;
using engine::Framework;

namespace {

constexpr int kCtrlStepper = 90;
constexpr int kCtrlUnknown = 91;
constexpr int kPage = 118;
constexpr int kStepperId = 1051;
constexpr int kButtonId = 1000;

// The example kind: a number the user steps up ("+") or down ("-") within the control's bounds,
// loaded from its setting and written back when the page is applied. Its state block is a text
// item holding the number.
class StepperKind final : public engine::ControlKind {
public:
    std::optional<std::string> text(const Control& c) const override { return c.valueText; }
    void* makeState(Framework& fw, int pageId, int index, Control& c, bool refill) const override {
        if (refill) {
            c.text.fixedText =
                fw.pages()
                    .settingValue(pageId, index, c.text.valueSource, c.text.sourceArg)
                    .value_or("0");
            c.valueText = c.text.fixedText;
        }
        auto* item =
            static_cast<ENGINE_TEXT_ITEM*>(GlobalAllocEx(GMEM_ZEROINIT, sizeof(ENGINE_TEXT_ITEM)));
        if (item) {
            item->text = Framework::allocText(c.valueText.value_or("0"));
        }
        return item;
    }
    void freeState(Framework&, void* block) const override {
        if (char* text = static_cast<ENGINE_TEXT_ITEM*>(block)->text) {
            GlobalFreeExEx(text);
        }
        GlobalFreeExEx(block);
    }
    int onEvent(Framework& fw, engine::Replies* replies, int pageId, Control& c,
                const std::string& text, int) const override {
        const int step = text == "+" ? 1 : text == "-" ? -1 : 0;
        const int value =
            std::clamp(std::stoi(c.valueText.value_or("0")) + step, c.minValue, c.maxValue);
        c.valueText = std::to_string(value);
        postUpdate(fw, replies, pageId, &c);
        return 1;
    }
    bool ruleMatch(const Control& c, const std::optional<std::string>& expected) const override {
        const std::string value = c.valueText.value_or("0");
        return expected ? value == *expected : value != "0";
    }
    bool isModified(const Control& c, const std::function<bool(int)>&) const override {
        return c.text.fixedText != c.valueText;
    }
    bool applyValue(Framework& fw, Control& c) const override {
        return fw.pages().setSettingValue(c.valueText.value_or("0"), c.text.valueSource,
                                          c.text.sourceArg);
    }
};

// A page with a stepper bound to the retry count and a button disabled while it is not zero.
class StepperPage final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override { return {}; }
    bool buildPages(Framework& fw) override {
        fw.pageTables().addPage(kPage, ENGINE_PAGE_DIALOG, -1, kStepperId, 3);
        return true;
    }
    bool buildPageControls(Framework& fw) override {
        Control& stepper = fw.pageTables().nextControl(kStepperId, kCtrlStepper);
        stepper.text.valueSource = engine::kSourceRetryCount;
        stepper.minValue = 0;
        stepper.maxValue = 6;
        stepper.dependencies = {{1, 0}};
        Control& button = fw.pageTables().nextControl(kButtonId, ENGINE_CTRL_BUTTON);
        button.text.fixedText = "Retry now";
        button.dependencies = {{2, kStepperId}};
        button.rules = {{2, 1, kPage, kStepperId, -1}};
        button.ruleState = ENGINE_CTRL_STATE_DISABLED;
        fw.pageTables().nextControl(1052, kCtrlUnknown);
        return true;
    }
    bool buildMenus(Framework&, engine::MenuBuilder& menus) override {
        menus.addMenu(-1, "x");
        return true;
    }
};

// The stepper registered with the framework and the test host for the life of the object, so that
// no other test of the program finds it.
class StepperRegistration {
public:
    explicit StepperRegistration(const StepperKind& kind) {
        engine::registerControlKind(kCtrlStepper, kind);
        enginetest::registerHostControlKind(
            kCtrlStepper, [](const void* block, enginetest::DialogCopy::Control& control) {
                const char* text = static_cast<const ENGINE_TEXT_ITEM*>(block)->text;
                control.text = text ? std::optional<std::string>(text) : std::nullopt;
            });
    }
    ~StepperRegistration() {
        engine::unregisterControlKind(kCtrlStepper);
        enginetest::unregisterHostControlKind(kCtrlStepper);
    }
    StepperRegistration(const StepperRegistration&) = delete;
    StepperRegistration& operator=(const StepperRegistration&) = delete;
};

// The controls of the dialog descriptors of a reply list, as the test host copies them: the
// stepper's block through its host row.
std::map<int, enginetest::DialogCopy::Control> shownControls(engine::Replies list) {
    std::map<int, enginetest::DialogCopy::Control> shown;
    for (const enginetest::Message& message : enginetest::copyReplies(list)) {
        for (const enginetest::DialogCopy::Control& c : message.dialog.controls) {
            shown[c.id] = c;
        }
    }
    return shown;
}

} // namespace

TEST(ControlKinds, AKindRegisteredAsOneObjectCarriesItsBlockEventsRulesAndApply) {
    SemaphoreControlBegin();
    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    platform::ui::ScopedUi scoped(ui);
    suite.writeFile("Corvane.ini", "[Communication_Info]\r\nRetryCount=3,5\r\n");
    static const StepperKind stepperKind;
    const StepperRegistration registration(stepperKind);
    StepperPage hooks;
    Framework fw(hooks);
    ASSERT_TRUE(fw.buildTables());

    // Opening the page loads the stepper from its setting; the button's rule tests it.
    engine::Replies replies = nullptr;
    ASSERT_TRUE(
        fw.pages().postPageMessage(kPage, ENGINE_MSG_OPEN_DIALOG, nullptr, std::nullopt, &replies));
    auto shown = shownControls(replies);
    EXPECT_EQ(shown[kStepperId].kind, kCtrlStepper);
    EXPECT_EQ(shown[kStepperId].text, "5");
    EXPECT_EQ(shown[kButtonId].state, ENGINE_CTRL_STATE_DISABLED);
    EXPECT_EQ(shown[kButtonId].text, "Retry now");
    // A kind nobody registered is listed without a block.
    EXPECT_EQ(shown[1052].kind, kCtrlUnknown);
    EXPECT_FALSE(shown[1052].hasBlock);
    fw.releaseReplies(&replies);
    EXPECT_EQ(fw.pageTables().pageControlText(kPage, kStepperId), "5");
    EXPECT_FALSE(fw.pages().isPageModified(kPage));

    // Its events step it within its bounds; each update carries it and the button that
    // depends on it.
    for (const char* step : {"+", "+"}) {
        EXPECT_EQ(fw.pages().standardDispatchControlEvent(&replies, kPage, kStepperId, step, 1), 1);
        shown = shownControls(replies);
        EXPECT_EQ(shown[kStepperId].text, "6");
        EXPECT_EQ(shown[kButtonId].state, ENGINE_CTRL_STATE_DISABLED);
        fw.releaseReplies(&replies);
    }
    EXPECT_TRUE(fw.pages().isPageModified(kPage));
    for (int i = 0; i < 6; ++i) {
        fw.pages().standardDispatchControlEvent(&replies, kPage, kStepperId, "-", 1);
    }
    shown = shownControls(replies);
    EXPECT_EQ(shown[kStepperId].text, "0");
    EXPECT_EQ(shown[kButtonId].state, ENGINE_CTRL_STATE_NORMAL);
    fw.releaseReplies(&replies);
    // The unknown kind takes an event and does nothing.
    EXPECT_EQ(fw.pages().standardDispatchControlEvent(&replies, kPage, 1052, "x", 1), 1);
    EXPECT_EQ(replies, nullptr);

    // Applying the page writes its value to its setting.
    EXPECT_TRUE(fw.pages().applyPage(kPage));
    char out[64] = {};
    GetFileValueString("Corvane.ini", "Communication_Info", "RetryCount", "", out, sizeof out);
    EXPECT_STREQ(out, "3,0");
}
