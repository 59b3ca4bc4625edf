// The Memshare exports: one handle per opened block, each holding its key's binding.
#include "memshare/memshare.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "binding.h"
#include "platform/os/export-guard.h"

// The handle callers hold. The binding keeps the library's entry points valid for the handle's
// whole life; the lock serialises the calls made on one handle from several threads.
struct MEMSHARE_HANDLE {
    // Null until the library's open call fills it, and null again after releaseShare; onHandle
    // reads null as a handle without a block.
    LMSHARE_HANDLE share = nullptr;
    // Zero-filled, so a key of up to 255 bytes copied in without its terminator still ends in a
    // NUL.
    char key[256] = {};
    std::shared_ptr<const memshare::Binding> binding;
    std::mutex lock;
};

namespace memshare {

namespace {

// 255: one byte of the array stays free for the terminating NUL.
constexpr std::size_t kMaxKey = sizeof(MEMSHARE_HANDLE::key) - 1;

// The handles that are open, so a closed or foreign pointer is refused instead of followed, and
// a call on another thread keeps its handle alive until it returns.
struct HandleTable {
    std::mutex lock;
    // Keyed by the raw pointer that callers hold; the mapped shared pointer is the owner between
    // calls.
    std::map<MEMSHARE_HANDLE*, std::shared_ptr<MEMSHARE_HANDLE>> handles;
};

HandleTable& handles() {
    // Allocated once and never deleted, so calls made while static objects are being destroyed at
    // process exit still find a live table.
    static HandleTable* t = new HandleTable;
    return *t;
}

// Compares the pointer only as a map key and never follows it, so a stale value does no harm here.
// The returned copy shares ownership, which keeps the handle alive after the table lock is
// released.
std::shared_ptr<MEMSHARE_HANDLE> findHandle(MEMSHARE_HANDLE* handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    HandleTable& t = handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.handles.find(handle);
    return it == t.handles.end() ? nullptr : it->second;
}

// Runs fn(handle, binding) under the handle's lock; fallback when the handle is unknown or
// holds no block.
template <typename Fn> BOOL onHandle(MEMSHARE_HANDLE* handle, Fn fn) noexcept {
    return platform::os::guarded<BOOL>(platform::os::kResultOnly, 0, [&]() -> BOOL {
        std::shared_ptr<MEMSHARE_HANDLE> h = findHandle(handle);
        if (!h) {
            return 0;
        }
        // The table lock is already released here, so a slow library call on one handle does not
        // hold up look-ups of others. The guard is declared after h and therefore unlocks before h
        // can destroy the mutex.
        std::lock_guard<std::mutex> guard(h->lock);
        // Memshare_Close may have emptied the handle between the look-up and this lock, so both
        // fields are checked again under it.
        if (h->share == nullptr || !h->binding) {
            return 0;
        }
        return fn(*h, *h->binding);
    });
}

bool isEmpty(const char* text) {
    return text == nullptr || *text == '\0';
}

// Clears the suite's marks and frees the block of a handle.
void releaseShare(MEMSHARE_HANDLE& h) {
    if (h.share == nullptr || !h.binding) {
        return;
    }
    // The marks go first because clearing them needs the block that the next call frees. Both
    // masks carry the suite's bit: Memshare_Open sets it in the first, Memshare_SetOpRun in the
    // second.
    const Binding& b = *h.binding;
    if (b.applicationStatusOff) {
        b.applicationStatusOff(h.share, MEMSHARE_SUITE_BIT, MEMSHARE_SUITE_BIT);
    }
    if (b.freeShareInformation) {
        b.freeShareInformation(h.share);
    }
    h.share = nullptr;
}

} // namespace

} // namespace memshare

using namespace memshare;

SUITE_API MEMSHARE_HANDLE* Memshare_Open(const char* portName, const char* printerName,
                                         const char* libraryKey) {
    return platform::os::guarded<MEMSHARE_HANDLE*>(
        platform::os::kResultOnly, nullptr, [&]() -> MEMSHARE_HANDLE* {
            if (isEmpty(portName) && isEmpty(printerName)) {
                return nullptr;
            }
            const std::string key = libraryKey == nullptr ? std::string() : std::string(libraryKey);
            if (key.size() > kMaxKey) {
                return nullptr;
            }
            std::shared_ptr<const Binding> binding = acquireBinding(key);
            // Only these three entries are required to open; the others are tested for null where
            // they are used.
            if (!binding || !binding->getShareInformation || !binding->getShareInformationEx ||
                !binding->applicationStatusOn) {
                return nullptr;
            }
            auto h = std::make_shared<MEMSHARE_HANDLE>();
            std::memcpy(h->key, key.data(), key.size());
            h->binding = binding;
            // A printer name wins when both names are given, and its failure is not followed by a
            // try with the port.
            const BOOL opened = !isEmpty(printerName)
                                    ? binding->getShareInformation(printerName, &h->share)
                                    : binding->getShareInformationEx(portName, &h->share);
            if (opened == 0 || h->share == nullptr) {
                return nullptr;
            }
            // The block is already open at this point, so a refused presence mark has to free it
            // before giving up.
            if (binding->applicationStatusOn(h->share, MEMSHARE_SUITE_BIT, 0) == 0) {
                releaseShare(*h);
                return nullptr;
            }
            HandleTable& t = handles();
            std::lock_guard<std::mutex> guard(t.lock);
            // The handle enters the table last, so no other thread can find it half set up. From
            // here the table owns it and the caller gets a plain pointer.
            t.handles.emplace(h.get(), h);
            return h.get();
        });
}

SUITE_API BOOL Memshare_Close(MEMSHARE_HANDLE** handle) {
    return platform::os::guarded<BOOL>(platform::os::kResultOnly, 0, [&]() -> BOOL {
        if (handle == nullptr || *handle == nullptr) {
            return 0;
        }
        std::shared_ptr<MEMSHARE_HANDLE> h;
        {
            HandleTable& t = handles();
            std::lock_guard<std::mutex> guard(t.lock);
            auto it = t.handles.find(*handle);
            if (it == t.handles.end()) {
                return 0;
            }
            // Once the entry is gone, new calls on this pointer get 0, and of two closes racing on
            // copies of it only one finds it.
            h = std::move(it->second);
            t.handles.erase(it);
        }
        *handle = nullptr;
        // Waits for a call still running on this handle, so the block is not freed under it.
        std::lock_guard<std::mutex> guard(h->lock);
        releaseShare(*h);
        // Dropped only after releaseShare, which calls through it. A late caller still holding the
        // handle then sees no binding and does not keep the library loaded.
        h->binding.reset();
        return 1;
    });
}

SUITE_API BOOL Memshare_IsLmRunning(MEMSHARE_HANDLE* handle) {
    return onHandle(handle, [](MEMSHARE_HANDLE& h, const Binding& b) -> BOOL {
        DWORD first = 0;
        DWORD second = 0;
        if (!b.getMonitorStatus || b.getMonitorStatus(h.share, &first, &second) == 0) {
            return 0;
        }
        // Only the second status word decides; the first is fetched because the entry delivers
        // both.
        return second != 0 ? 1 : 0;
    });
}

SUITE_API BOOL Memshare_IsPanelRunning(MEMSHARE_HANDLE* handle) {
    return onHandle(handle, [](MEMSHARE_HANDLE& h, const Binding& b) -> BOOL {
        DWORD presence = 0;
        DWORD operations = 0;
        if (!b.getApplicationStatus ||
            b.getApplicationStatus(h.share, &presence, &operations) == 0) {
            return 0;
        }
        // The suite's own bit is masked out: its bit alone gives 0, its bit together with 0x8
        // leaves 0x8 and gives 1.
        return (operations & ~MEMSHARE_SUITE_BIT) != 0 ? 1 : 0;
    });
}

SUITE_API BOOL Memshare_SetOpRun(MEMSHARE_HANDLE* handle) {
    return onHandle(handle, [](MEMSHARE_HANDLE& h, const Binding& b) -> BOOL {
        // A library without this entry counts as success. The zero first mask leaves the presence
        // mark alone.
        return !b.applicationStatusOn || b.applicationStatusOn(h.share, 0, MEMSHARE_SUITE_BIT) != 0;
    });
}

SUITE_API BOOL Memshare_ClearOpRun(MEMSHARE_HANDLE* handle) {
    return onHandle(handle, [](MEMSHARE_HANDLE& h, const Binding& b) -> BOOL {
        return !b.applicationStatusOff ||
               b.applicationStatusOff(h.share, 0, MEMSHARE_SUITE_BIT) != 0;
    });
}

SUITE_API BOOL Memshare_SetDevicePassword(MEMSHARE_HANDLE* handle, const char* password) {
    return onHandle(handle, [&](MEMSHARE_HANDLE& h, const Binding& b) -> BOOL {
        return b.setDevicePassword ? b.setDevicePassword(h.share, password) : 0;
    });
}

SUITE_API BOOL Memshare_GetDevicePassword(MEMSHARE_HANDLE* handle, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    return onHandle(handle, [&](MEMSHARE_HANDLE& h, const Binding& b) -> BOOL {
        // Cleared before the entry is tried, so a failure leaves zeros instead of old content. An
        // unknown handle never gets here and its buffer stays untouched.
        std::memset(buffer, 0, size);
        if (!b.getDevicePassword) {
            return 0;
        }
        DWORD capacity = size;
        return b.getDevicePassword(h.share, buffer, &capacity);
    });
}

SUITE_API BOOL Memshare_GetIPAddressFromLogicalPrinterName(const char* printerName, char* buffer,
                                                           DWORD size) {
    return !isEmpty(printerName) && buffer != nullptr && size != 0 ? 1 : 0;
}
