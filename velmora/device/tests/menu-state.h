// The simulated Emmert device, and its menu after the program wrote to it.
#pragma once

#include <chrono>
#include <thread>

#include "platform/os/atomic-file.h"
#include "testsupport/devsim-fixture.h"

namespace velmora::test {

// The simulated Emmert device of resources/velmora/emmert-devsim.json.
inline testsupport::DevsimOptions EmmertDevice() {
    testsupport::DevsimOptions options;
    options.stateJson =
        platform::os::readWholeFile(SUITE_SOURCE_DIR "/resources/velmora/emmert-devsim.json")
            .value();
    return options;
}

// The device's state once it has executed count setting jobs (the writer reads no reply, so
// the device may still be at work when the write returns); the state as it is after 10 s.
inline testsupport::Json ExecutedState(const testsupport::Devsim& device, long long count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    testsupport::Json state = device.state();
    while (state["menu"]["executeCount"].get<long long>() < count &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state = device.state();
    }
    return state;
}

} // namespace velmora::test
