// Plays the printer driver's language monitor for the tests: it holds a port's block as the
// monitor does (the mapping alone, no holder slot) and writes the fields the monitor owns under
// the port's mutex.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "block.h"
#include "platform/os/locks.h"
#include "platform/os/mapping.h"

namespace lmshare::testing {

class MonitorFake {
public:
    // Opens (or creates, with the size word set) the block of the port.
    explicit MonitorFake(std::string_view port);
    bool ok() const { return m_block != nullptr; }
    // Runs fn on the block under the port's mutex.
    void update(const std::function<void(Block&)>& fn);
    Block snapshot();

private:
    std::unique_ptr<platform::os::NamedMutex> m_mutex;
    std::unique_ptr<platform::os::SharedMapping> m_block;
};

// A port name no other test process uses: prefix, the process id and a running number.
std::string uniquePort(std::string_view prefix = "USB");

} // namespace lmshare::testing
