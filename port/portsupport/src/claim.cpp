// Port claims: one 12-byte shared block per port, ".Devacc.<key>", that records which owner holds
// the port and how often. The key is the port's canonical key, so every spelling of one port
// ("IP_10.0.0.5" and "10.0.0.5", "LPT1:" and "LPT1") is one claim. Changes are made under the
// desktop-wide claim mutex. The block lives while any claim handle of any process holds it, so a
// holder that dies (even by SIGKILL) frees its claim with its last handle.
#include <cstddef>
#include <cstdio>
#include <memory>

#include "internal.h"
#include "platform/os/locks.h"
#include "platform/os/log.h"
#include "platform/os/mapping.h"
#include "platform/spooler/spooler.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"

namespace {

using namespace platform::os;

struct ClaimRecord {
    uint32_t reserved; // 0
    uint32_t owner;    // owner of the current claim
    uint32_t count;    // claims held
};
static_assert(sizeof(ClaimRecord) == 12);
static_assert(offsetof(ClaimRecord, owner) == 4 && offsetof(ClaimRecord, count) == 8);

// The claim handle's block.
struct ClaimHandle {
    SharedMapping* mapping;
    ClaimRecord* view;
};

constexpr const char* kClaimMutex = "Mutex_Object_VQCOMLIB.OpenPort";
constexpr const char* kClaimPrefix = ".Devacc.";
constexpr std::size_t kClaimNameRoom = 128; // the name, prefix and NUL included
// A claim change takes microseconds; a holder stuck for this long is treated as an error.
constexpr uint32_t kClaimMutexWaitMs = 30000;

// The claim block's name for a port, or "" when the port has no key. A key too long for the
// name (a long device URI) keeps its head and ends in a digest of the whole key, so it still
// names one port.
std::string claimName(std::string_view port) {
    const std::string key = platform::spooler::canonicalPortKey(port);
    if (key.empty())
        return {};
    std::string name = std::string(kClaimPrefix) + key;
    if (name.size() < kClaimNameRoom)
        return name;
    uint64_t digest = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : key)
        digest = (digest ^ c) * 1099511628211ull;
    char tail[18];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(digest));
    name.resize(kClaimNameRoom - 1 - (sizeof tail - 1));
    return name + tail;
}

class ClaimLock {
public:
    ClaimLock() : m_mutex(NamedMutex::open(kClaimMutex)) {
        if (!m_mutex)
            return;
        auto r = m_mutex->wait(kClaimMutexWaitMs);
        m_held = r == WaitResult::Acquired || r == WaitResult::Abandoned;
        if (!m_held)
            setLastError(r == WaitResult::Timeout ? kErrorTimeout : lastError());
    }
    ~ClaimLock() {
        if (m_held)
            m_mutex->release();
    }
    bool held() const { return m_held; }

private:
    std::unique_ptr<NamedMutex> m_mutex;
    bool m_held = false;
};

} // namespace

using namespace portsupport::detail;
namespace gmem = portsupport::gmem;

SUITE_API DWORD RegOpenPort(const char* port, DWORD owner, HANDLE* claim) {
    return guarded<DWORD>(kErrorNotEnoughMemory, [&]() -> DWORD {
        if (claim)
            *claim = nullptr;
        if (!port || !*port || !claim)
            return kErrorInvalidParameter;
        const std::string name = claimName(port);
        if (name.empty())
            return kErrorInvalidParameter;
        ClaimLock lock;
        if (!lock.held())
            return lastError() ? lastError() : kErrorTimeout;
        HANDLE handle = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, sizeof(ClaimHandle));
        if (!handle)
            return kErrorNotEnoughMemory;
        bool existed = false;
        auto mapping = SharedMapping::open(name, sizeof(ClaimRecord), &existed);
        if (!mapping) {
            gmem::globalFree(handle);
            setLastError(kErrorNotEnoughMemory);
            return kErrorNotEnoughMemory;
        }
        auto* record = static_cast<ClaimRecord*>(mapping->data());
        if (!existed) {
            record->owner = 0;
            record->count = 0;
        }
        DWORD result = 0;
        if (record->count == 0) {
            record->owner = owner;
            record->count = 1;
        } else if (owner != 0 && owner == record->owner) {
            ++record->count;
        } else {
            result = kErrorAlreadyExists;
        }
        if (result != 0) {
            mapping.reset();
            gmem::globalFree(handle);
            setLastError(result);
            return result;
        }
        gmem::Locked<ClaimHandle> h(handle);
        h->mapping = mapping.release();
        h->view = record;
        *claim = handle;
        return 0;
    });
}

SUITE_API DWORD UnregOpenPort(HANDLE claim) {
    return guarded<DWORD>(kErrorNotEnoughMemory, [&]() -> DWORD {
        if (gmem::globalFlags(claim) & gmem::kInvalidHandle)
            return kErrorInvalidHandle;
        ClaimLock lock;
        SharedMapping* mapping = nullptr;
        {
            gmem::Locked<ClaimHandle> h(claim);
            if (!h)
                return lastError();
            if (h->view && h->view->count > 0)
                --h->view->count;
            mapping = h->mapping;
        }
        delete mapping;
        gmem::globalFree(claim);
        if (!lock.held())
            logMessage(LogLevel::Warning, "portsupport", "claim released without its mutex");
        return 0;
    });
}
