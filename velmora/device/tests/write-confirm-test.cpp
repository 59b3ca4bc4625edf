// A write of the menu's changed values is confirmed by the device: the job ends with an echo the
// device must answer, and the values are read back; only what the device holds becomes the new
// reference, every other change keeps its changed colour and the write reports failure.
#include <gtest/gtest.h>

#include "device-fixture.h"
#include "menu-state.h"

namespace velmora::device::test {
namespace {

using velmora::test::controlOf;
using velmora::test::labelOf;
using velmora::test::pick;
using velmora::test::rowOf;

uint32_t colourOf(const model::MenuModel& model, const std::string& item) {
    const model::ItemLabel* label = model.table().getLabelAt(rowOf(model, item));
    return label ? label->colour : 0;
}

TEST(VelmoraWriteConfirm, OnlyWhatTheDeviceHoldsBecomesTheReference) {
    struct Case {
        const char* what;
        const char* faults;
        model::WriteResult result;
        const char* paperOnDevice; // the device's paper size afterwards
        bool paperChanged;         // the paper size item still shows a change
        bool nameChanged;          // the node name item still shows a change
    };
    const Case cases[] = {
        {"taken whole", "[]", model::WriteResult::Written, "LETTER", false, false},
        // The job cut off after the first bytes of the answer to its first setting: the device
        // takes the job's settings back.
        {"dropped in the job", R"([{"kind": "drop", "afterBytes": 20, "match": "DEFAULT PAPER"}])",
         model::WriteResult::Failed, "A4", true, true},
        // The device refuses one setting and takes the other.
        {"one setting refused", R"([{"kind": "refuse", "match": "DEFAULT QORNODENAME"}])",
         model::WriteResult::Failed, "LETTER", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceFixture f;
        f.openDirect();
        f.model.initMenuView();
        pick(controlOf<model::ListControl>(f.model, "Paper size"), "LETTER");
        ASSERT_TRUE(controlOf<model::TextControl>(f.model, "Node name").setUserText("Back office"));
        f.device.setFaults(c.faults);
        f.device.clearHistory();
        EXPECT_EQ(f.model.writeChangedSettings(), c.result);
        const testsupport::Json history = f.device.history();
        bool echoed = false;
        for (const testsupport::Json& h : history) {
            echoed = echoed || h["command"].get<std::string>().rfind("@PJL ECHO VELMORA", 0) == 0;
        }
        EXPECT_EQ(echoed, std::string(c.what) != "dropped in the job");
        f.device.clearFaults();
        const testsupport::Json menu = f.device.state()["menu"];
        EXPECT_EQ(menu["variables"][0]["value"], c.paperOnDevice);
        EXPECT_EQ(controlOf<model::ListControl>(f.model, "Paper size").isChanged(), c.paperChanged);
        EXPECT_EQ(controlOf<model::TextControl>(f.model, "Node name").isChanged(), c.nameChanged);
        EXPECT_EQ(colourOf(f.model, "Node name"),
                  c.nameChanged ? model::kLabelChanged : model::kLabelUnchanged);
        // The user's values stay shown either way.
        EXPECT_EQ(labelOf(f.model, "Paper size"), "Letter");
        EXPECT_EQ(labelOf(f.model, "Node name"), "Back office");
        EXPECT_EQ(f.model.isAnyValueChanged(), c.nameChanged ? 1 : 0);
    }
}

// A device gone after the job: nothing can be read back, every change stays.
TEST(VelmoraWriteConfirm, AWriteThatCannotBeReadBackKeepsEveryChange) {
    DeviceFixture f;
    f.openDirect();
    f.model.initMenuView();
    pick(controlOf<model::ListControl>(f.model, "Paper size"), "LETTER");
    f.device.setFaults(R"([{"kind": "silence", "match": "VARIABLES|ECHO"}])");
    platform::os::ManualClock clock; // the waits for an answer pass at once
    f.environment.clock = &clock;
    EXPECT_EQ(f.model.writeChangedSettings(), model::WriteResult::Failed);
    f.environment.clock = nullptr;
    EXPECT_TRUE(controlOf<model::ListControl>(f.model, "Paper size").isChanged());
    EXPECT_EQ(colourOf(f.model, "Paper size"), model::kLabelChanged);
}

} // namespace
} // namespace velmora::device::test
