// The language-monitor stand-in of the tests.
#include "monitor-fake.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

#include "names.h"

namespace lmshare::testing {

MonitorFake::MonitorFake(std::string_view port) {
    const auto names = objectNamesForPort(port);
    if (!names) {
        return;
    }
    m_mutex = platform::os::NamedMutex::open(names->mutex);
    // The mutex is held from before the mapping is opened until the size word is set, so nobody
    // who takes it can see a new block without its size. On a timeout m_block stays null and ok()
    // is false.
    if (!m_mutex || m_mutex->wait(5000) != platform::os::WaitResult::Acquired) {
        m_mutex.reset();
        return;
    }
    bool existed = false;
    m_block = platform::os::SharedMapping::open(names->block, sizeof(Block), &existed);
    // An existing block keeps the size word it has.
    if (m_block && !existed) {
        static_cast<Block*>(m_block->data())->size = LMSHARE_BLOCK_SIZE;
    }
    m_mutex->release();
}

void MonitorFake::update(const std::function<void(Block&)>& fn) {
    if (m_mutex->wait(5000) != platform::os::WaitResult::Acquired) {
        return;
    }
    fn(*static_cast<Block*>(m_block->data()));
    m_mutex->release();
}

Block MonitorFake::snapshot() {
    Block copy;
    // Copying under the mutex gives fields that belong to one moment.
    update([&](Block& b) { std::memcpy(&copy, &b, sizeof copy); });
    return copy;
}

std::string uniquePort(std::string_view prefix) {
    static std::atomic<int> counter{0};
    return std::string(prefix) + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

} // namespace lmshare::testing
