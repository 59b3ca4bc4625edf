// Which names can name a spooler port: every name the spooler's ports get from their device URIs,
// never a bare address.
#include <gtest/gtest.h>

#include "platform/spooler/spooler.h"

namespace {

using namespace platform::spooler;

TEST(SpoolerPortNames, ABareAddressNamesNoSpoolerPort) {
    for (const char* uri :
         {"socket://10.1.2.3", "socket://10.1.2.3:9101", "socket://localhost", "usb:/dev/usb/lp0",
          "parallel:/dev/lp0", "ipp://10.0.0.9/ipp/print", "lpd://10.0.0.9/queue",
          "socket://10.1.2.300", "smb://server/printer", "not a uri"}) {
        const std::string port = portNameForDeviceUri(uri, "/nonexistent");
        EXPECT_TRUE(canNameSpoolerPort(port)) << uri << " -> " << port;
    }
    for (const char* bare : {"10.1.2.3", "10.1.2.3:9101", "127.0.0.1"}) {
        EXPECT_FALSE(canNameSpoolerPort(bare)) << bare;
    }
    for (const char* other :
         {"IP_10.1.2.3", "ip_10.1.2.3:9101", "USB001", "LPT1:", "10.1.2", "Office", ""}) {
        EXPECT_TRUE(canNameSpoolerPort(other)) << other;
    }
}

} // namespace
