// Opening a block by printer queue: the queue's port, as the spooler derives it from the device
// URI, names the same block as opening by that port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "lmshare/lmshare.h"
#include "platform/os/lasterror.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/peer-process.h"

TEST(LmsharePrinter, QueueOpensTheBlockOfItsPort) {
    testsupport::Cupsd cups;
    cups.useForThisProcess();
    const std::string device = testsupport::uniqueLoopbackAddress();
    const std::string queue = "Office" + std::to_string(getpid());
    cups.addRawQueue(queue, "socket://" + device + ":9100");

    LMSHARE_HANDLE byPrinter = nullptr;
    ASSERT_EQ(GetShareInformation(queue.c_str(), &byPrinter), 1)
        << platform::os::lastError() << "\n"
        << cups.errorLog();
    LMSHARE_HANDLE byPort = nullptr;
    ASSERT_EQ(GetShareInformationEx(("IP_" + device).c_str(), &byPort), 1);
    ASSERT_EQ(AP_SetDevicePassword(byPrinter, "viaqueue"), 1);
    char password[32] = {};
    DWORD size = sizeof password;
    ASSERT_EQ(AP_GetDevicePassword(byPort, password, &size), 1);
    EXPECT_STREQ(password, "viaqueue");
    FreeShareInformation(byPrinter);
    FreeShareInformation(byPort);

    LMSHARE_HANDLE none = reinterpret_cast<LMSHARE_HANDLE>(0x1);
    EXPECT_EQ(GetShareInformation(("NoSuch" + queue).c_str(), &none), 0);
    EXPECT_EQ(platform::os::lastError(), 1801u);
    EXPECT_EQ(none, nullptr);
}
