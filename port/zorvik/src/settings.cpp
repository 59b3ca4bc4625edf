// Connection settings.
#include "settings.h"

#include "platform/os/profile.h"

namespace zorvik {

namespace {

constexpr const char* kFile = "Zorvik.ini";
constexpr const char* kSection = "Connection";
constexpr uint32_t kDefaultConnectMs = 20000;
constexpr uint32_t kDefaultSendMs = 30000;
constexpr uint32_t kMaxMs = 3600000;

uint32_t readMs(const char* key, uint32_t def) {
    const UINT v = platform::os::getPrivateProfileInt(kSection, key, static_cast<int>(def), kFile);
    // A zero must not get through: waitForConnect() would give up at once, and a zero socket
    // time-out means no limit. The upper bound also keeps the value within the int that poll
    // takes.
    return v == 0 || v > kMaxMs ? def : v;
}

} // namespace

Timeouts readTimeouts() {
    return Timeouts{readMs("ConnectTimeOut", kDefaultConnectMs),
                    readMs("SendTimeOut", kDefaultSendMs)};
}

} // namespace zorvik
