// The colour page's rules: values shown, buttons, the edit fields, restore, apply and the read
// under the wait box.
#include <gtest/gtest.h>

#include <map>

#include "colour.h"
#include "platform/os/clock.h"
#include "tintora-test.h"

namespace {

using namespace tintora;
using tintora_test::FakeColourView;
using tintora_test::FakeDevice;
using tintora_test::TintoraTest;

// Drives a ColourPage against a fake view and a fake device and checks what the page shows, sends
// and reports. The view records sliders, edit fields, previews and button states, the device
// records reads and the values set, and the message boxes are collected in the base fixture's ui.
// Most tests begin with startPage(), which sets the page up and reads hue 5 and saturation 20, so
// later expectations are measured against those two numbers. The read-failed callback only sets
// ended, which stands for the end of the program.
class ColourPageTest : public TintoraTest {
protected:
    // A page whose device holds hue 5 and saturation 20.
    void startPage() {
        ASSERT_TRUE(page.setUp());
        page.reloadFromDevice();
        ASSERT_EQ(page.current(Channel::Hue), 5);
        ASSERT_EQ(page.current(Channel::Saturation), 20);
    }

    FakeColourView view;
    FakeDevice device;
    // Declared after view and device because its constructor takes both, and members are
    // initialised in the order of their declaration.
    ColourPage page{view, device, "IP_127.0.0.1"};
    bool ended = false;
    void SetUp() override {
        page.setOnReadFailed([this] { ended = true; });
    }
};

TEST_F(ColourPageTest, TheReadShowsTheDevicesValuesWithBothButtonsDisabled) {
    startPage();
    EXPECT_EQ(view.waitBoxes, 1);
    EXPECT_EQ(view.slider[Channel::Hue], 5);
    EXPECT_EQ(view.edit[Channel::Saturation], 20);
    EXPECT_EQ(view.devicePreview, std::make_pair(5, 20));
    EXPECT_EQ(view.editedPreview, std::make_pair(5, 20));
    EXPECT_FALSE(view.restore || view.apply);
    EXPECT_FALSE(page.changed());
}

TEST_F(ColourPageTest, SlidersEnableTheButtonsUntilTheyAreBackAtTheDevicesValue) {
    startPage();
    page.onSliderMoved(Channel::Hue, 30);
    EXPECT_EQ(view.edit[Channel::Hue], 30);
    EXPECT_EQ(view.editedPreview, std::make_pair(30, 20));
    EXPECT_EQ(view.devicePreview, std::make_pair(5, 20));
    EXPECT_TRUE(view.restore && view.apply);
    EXPECT_TRUE(page.changed());
    // The buttons depend on the difference from the device's value, not on whether a slider was
    // moved: 5 to 30 enables them, 30 back to 5 disables them.
    page.onSliderMoved(Channel::Hue, 5);
    EXPECT_FALSE(view.restore || view.apply);
    EXPECT_FALSE(page.changed());
}

TEST_F(ColourPageTest, TypingAMinusWaitsForTheNumber) {
    startPage();
    // A lone minus is not yet a number, so there is nothing to apply, but the field no longer
    // shows the device's value and Restore is offered.
    page.onEditChanged(Channel::Hue, "-");
    EXPECT_FALSE(view.apply);
    EXPECT_TRUE(view.restore);
    EXPECT_FALSE(page.changed());
    page.onEditChanged(Channel::Hue, "-5");
    EXPECT_EQ(page.current(Channel::Hue), -5);
    EXPECT_EQ(view.slider[Channel::Hue], -5);
    EXPECT_TRUE(view.apply && view.restore);
    // Taking the digit away and typing it again keeps the edit appliable.
    page.onEditChanged(Channel::Hue, "-");
    page.onEditChanged(Channel::Hue, "-5");
    EXPECT_TRUE(page.changed());
    EXPECT_TRUE(view.apply && view.restore);
}

TEST_F(ColourPageTest, AnInvalidEntryPutsBackTheDevicesValue) {
    startPage();
    page.onEditChanged(Channel::Hue, "40");
    // A number that is too large and a text that is no number take the same path. In the first
    // round the hue goes from 40 back to 5; in the second it is at 5 already and has to stay
    // there.
    for (const char* bad : {"150", "4x"}) {
        ui.clear();
        page.onEditChanged(Channel::Hue, bad);
        EXPECT_EQ(boxTexts(), std::vector<UINT>{3014}) << bad;
        EXPECT_EQ(ui.messageBoxes().at(0).caption, loadText(3002));
        EXPECT_EQ(page.current(Channel::Hue), 5) << "the device's value, not the last typed";
        EXPECT_EQ(view.edit[Channel::Hue], 5);
        EXPECT_EQ(view.slider[Channel::Hue], 5);
        EXPECT_FALSE(view.apply || view.restore);
    }
}

TEST_F(ColourPageTest, ApplySendsTheValuesAndTakesThemAsTheDevicesOwn) {
    startPage();
    page.onEditChanged(Channel::Hue, "30");
    page.onSliderMoved(Channel::Saturation, -20);
    page.onApply();
    ASSERT_EQ(device.coloursSet.size(), 1u);
    EXPECT_EQ(device.coloursSet[0], std::make_pair(std::string("30"), std::string("-20")));
    EXPECT_EQ(boxTexts(), std::vector<UINT>{1023});
    EXPECT_EQ(ui.messageBoxes().at(0).caption, loadText(164));
    // A successful apply moves the device's values to 30 and -20, so the same numbers on the page
    // no longer count as a change.
    EXPECT_EQ(page.deviceValue(Channel::Hue), 30);
    EXPECT_EQ(view.devicePreview, std::make_pair(30, -20));
    EXPECT_FALSE(page.changed() || view.apply || view.restore);
}

TEST_F(ColourPageTest, AFailedApplyKeepsTheEdit) {
    startPage();
    page.onSliderMoved(Channel::Hue, 30);
    device.setColourOk = false;
    page.onApply();
    EXPECT_EQ(boxTexts(), std::vector<UINT>{3019});
    EXPECT_TRUE(page.changed());
    EXPECT_TRUE(view.apply && view.restore);
    // The device's value must stay at 5 after the failure, since the restore below goes back to it
    // and not to the 30 that was refused.
    EXPECT_EQ(page.deviceValue(Channel::Hue), 5);
    page.onRestore();
    EXPECT_EQ(page.current(Channel::Hue), 5);
    EXPECT_EQ(view.slider[Channel::Hue], 5);
    EXPECT_FALSE(page.changed() || view.apply || view.restore);
}

TEST_F(ColourPageTest, WithoutThePictureThePageStaysAtZeroAndNeverReads) {
    view.pictureOk = false;
    EXPECT_FALSE(page.setUp());
    EXPECT_EQ(device.colourReads, 0);
    page.onSliderMoved(Channel::Hue, 30);
    EXPECT_FALSE(view.apply || view.restore) << "buttons follow a drawn preview only";
}

TEST_F(ColourPageTest, ARefusedReadShowsNothing) {
    // A read that does not even start is passed over silently, unlike one that starts and fails,
    // which reports 3011 and ends the program.
    device.colourReadStarts = false;
    ASSERT_TRUE(page.setUp());
    page.reloadFromDevice();
    EXPECT_EQ(view.waitBoxes, 0);
    EXPECT_TRUE(ui.messageBoxes().empty());
    EXPECT_FALSE(ended);
}

TEST_F(ColourPageTest, AFailedReadEndsTheProgram) {
    device.colour.reset();
    ASSERT_TRUE(page.setUp());
    page.reloadFromDevice();
    EXPECT_EQ(boxTexts(), std::vector<UINT>{3011});
    // The box has no owner window.
    EXPECT_EQ(ui.messageBoxes().at(0).owner, nullptr);
    EXPECT_TRUE(ended);
}

TEST_F(ColourPageTest, ALateAnswerIsTakenWhenItComes) {
    device.answerAtOnce = false;
    int polls = 0;
    // Runs during the wait; the answer arrives on the third poll, so the page has to keep polling
    // after two without a result.
    view.duringWait = [&] {
        if (++polls == 3) {
            device.finishColourRead();
        }
    };
    startPage();
    EXPECT_GE(polls, 3);
}

TEST_F(ColourPageTest, NoAnswerAtAllEndsTheWaitWithinItsBound) {
    platform::os::ManualClock clock;
    platform::os::ScopedClock useClock(clock);
    device.answerAtOnce = false;
    // Each poll moves the manual clock on by 1000 ms, so the test takes no real time. The limit
    // below is 3,600,000 ms, which means the page must give up in fewer than 3600 polls.
    view.duringWait = [&] { clock.advance(1000); };
    ASSERT_TRUE(page.setUp());
    page.reloadFromDevice();
    EXPECT_EQ(boxTexts(), std::vector<UINT>{3011});
    EXPECT_TRUE(ended);
    EXPECT_LT(clock.steadyMs() - 1'000'000, 3'600'000u);
    // The device has still not answered, so the read left open is given up before the test's
    // objects go.
    abandonColourRead();
}

} // namespace
