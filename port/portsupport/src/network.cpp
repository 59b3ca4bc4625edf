// Network helpers: the network record and the check that the machine has a network.
#include <ifaddrs.h>
#include <net/if.h>

#include <new>

#include "internal.h"
#include "portsupport/portsupport.h"

// Sockets need no start-up here; the record only marks a caller's use of the network.
struct PORT_NETWORK_RECORD {
    uint32_t magic;
};

namespace {
constexpr uint32_t kRecordMagic = 0x4E455457; // "NETW"
}

using namespace portsupport::detail;

SUITE_API PORT_NETWORK_RECORD* InitialNetwork(void) {
    auto* record = new (std::nothrow) PORT_NETWORK_RECORD{kRecordMagic};
    platform::os::setLastError(record ? 0u
                                      : static_cast<uint32_t>(platform::os::kErrorNotEnoughMemory));
    return record;
}

SUITE_API void NetworkCleanup(PORT_NETWORK_RECORD* record) {
    if (record && record->magic == kRecordMagic) {
        record->magic = 0;
        delete record;
    }
}

SUITE_API BOOL CheckNetworkStatus(PORT_NETWORK_RECORD* record) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!record)
            return TRUE;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return FALSE;
        bool loopback = false, other = false;
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!(i->ifa_flags & IFF_UP))
                continue;
            if (i->ifa_flags & IFF_LOOPBACK)
                loopback = true;
            else
                other = true;
        }
        ::freeifaddrs(list);
        if (loopback && other)
            return TRUE;
        platform::os::setLastError(kErrorNetworkAccessDenied);
        return FALSE;
    });
}
