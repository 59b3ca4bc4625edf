// The simulated Emmert device, its menu after the program wrote to it, and the items of the
// program's menu by their labels.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/os/atomic-file.h"
#include "testsupport/devsim-fixture.h"
#include "velmora/model/menu-model.h"

namespace velmora::test {

// The simulated Emmert device of resources/velmora/emmert-devsim.json.
inline testsupport::DevsimOptions emmertDevice() {
    testsupport::DevsimOptions options;
    options.stateJson =
        platform::os::readWholeFile(SUITE_SOURCE_DIR "/resources/velmora/emmert-devsim.json")
            .value();
    return options;
}

// The device's state once it has executed count setting jobs (the writer reads no reply, so
// the device may still be at work when the write returns); the state as it is after 10 s.
inline testsupport::Json executedState(const testsupport::Devsim& device, long long count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    testsupport::Json state = device.state();
    while (state["menu"]["executeCount"].get<long long>() < count &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = device.state();
    }
    return state;
}

// The items of the menu by their labels: the row in the tree (-1 when none), the label text,
// the control; the choice of a list option by its device value.
inline int rowOf(const model::MenuModel& model, const std::string& label) {
    for (int i = 0; i < model.table().getCount(); ++i) {
        if (model.inTree(i) && model.table().getLabelText(i) == label) {
            return i;
        }
    }
    return -1;
}

inline std::string labelOf(const model::MenuModel& model, const std::string& item) {
    const int row = rowOf(model, item);
    const model::ItemLabel* label = row < 0 ? nullptr : model.table().getLabelAt(row);
    return label ? label->text : "<none>";
}

template <typename Control> Control& controlOf(model::MenuModel& model, const std::string& item) {
    return *static_cast<Control*>(model.table().getControlAt(rowOf(model, item)));
}

inline void pick(model::ListControl& list, const std::string& value) {
    for (size_t i = 0; i < list.shown().size(); ++i) {
        if (list.options()[list.shown()[i]].value == value) {
            list.pickEntry(i);
            return;
        }
    }
    FAIL() << "no option " << value;
}

} // namespace velmora::test
