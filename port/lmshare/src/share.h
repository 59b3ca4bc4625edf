// One open handle on a port's shared block: the port's mutex, the mapped block, the table of
// its holders and this handle's place in it. Handles given to callers are looked up in a
// process-wide table, so a freed or foreign handle is refused instead of followed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "block.h"
#include "marks.h"
#include "platform/os/locks.h"
#include "platform/os/mapping.h"

namespace lmshare {

class Share;

// What a value operation works on while it holds the port's mutex.
struct LockedBlock {
    Block& block;
    HolderTable& holders;
    int slot; // this handle's slot in holders, -1 when it has none
    const Share* share;
};

// Withdraws the marks of every holder of the block that is no longer alive.
void sweepDeadHolders(LockedBlock& locked);

class Share {
public:
    // Opens (creating when missing) the block of a port. Null with error set on failure.
    static std::unique_ptr<Share> open(std::string_view port, std::string printer, uint32_t& error);
    ~Share();
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    const std::string& port() const { return m_port; }
    const std::string& printer() const { return m_printer; }

    // Runs op under the port's mutex; its result (an error code, 0 for success) is returned.
    // 87 when the block is no longer mapped; 1460 when the mutex was not taken in time.
    uint32_t withBlock(const std::function<uint32_t(LockedBlock&)>& op);

private:
    Share() = default;
    // Withdraws this handle's remaining marks and unmaps the block (under the mutex); runs when
    // the last user of the handle lets go of it.
    void close();
    // The name of the liveness lock of a holder slot.
    std::string tokenName(uint32_t slot) const;
    // Withdraws the marks of holders that are gone; the caller holds the port's mutex.
    void sweep(Block& block, HolderTable& holders) const;

    friend void sweepDeadHolders(LockedBlock& locked);

    std::string m_port;
    std::string m_printer;
    std::string m_holdersName;
    std::unique_ptr<platform::os::NamedMutex> m_mutex;
    std::unique_ptr<platform::os::SharedMapping> m_block;
    std::unique_ptr<platform::os::SharedMapping> m_holders;
    std::unique_ptr<platform::os::NamedSemaphore> m_token; // open while this handle holds m_slot
    int m_slot = -1;
};

// The longest wait for a port's mutex, in ms (tests shorten it).
uint32_t lockTimeoutMs();
void setLockTimeoutMs(uint32_t ms);

// The process-wide table of open handles. A handle unregistered while another thread still
// works with it is closed when that thread is done.
LMSHARE_HANDLE registerShare(std::unique_ptr<Share> share);
std::shared_ptr<Share> findShare(LMSHARE_HANDLE handle);
std::shared_ptr<Share> unregisterShare(LMSHARE_HANDLE handle);

} // namespace lmshare
