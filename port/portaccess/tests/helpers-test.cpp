// The dispatchers' helper routines: the open/close lock and the printer registry read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/os/registry.h"
#include "portaccess/devio-helpers.h"
#include "porttest/temp-suite.h"

namespace {

using namespace platform::os;

// Checks the device lock and the printer registry read directly, without going through a
// dispatcher. Each case makes its own TempSuite first, and the registry case fills in the values
// it then reads.
TEST(DevioHelpers, LockIsTakenAndGiven) {
    porttest::TempSuite suite;
    const std::string name = "VQPORTAS.TEST." + std::to_string(::getpid());
    HANDLE lock = portaccess::EnterDeviceIOLock(name.c_str());
    ASSERT_TRUE(lock);
    portaccess::LeaveDeviceIOLock(lock);
    // Taking the same name again shows that a released lock can be reused.
    lock = portaccess::EnterDeviceIOLock(name.c_str());
    ASSERT_TRUE(lock);
    portaccess::LeaveDeviceIOLock(lock);
    // A null lock must be accepted without harm.
    portaccess::LeaveDeviceIOLock(nullptr);
}

TEST(DevioHelpers, PrinterRegistryValue) {
    porttest::TempSuite suite;
    const std::string key = "System\\CurrentControlSet\\Control\\Print\\Printers\\Office";
    // This value lies in PrinterDriverData and is read with a last argument of 1; Port lies in the
    // printer's own key and is read with 0.
    registry::setValue(Hive::LocalMachine, key + "\\PrinterDriverData", "TransferMode",
                       RegistryValue::dword(770));
    registry::setValue(Hive::LocalMachine, key, "Port", RegistryValue::string("LPT1:"));
    DWORD value = 0, size = 0;
    EXPECT_EQ(portaccess::GetPrinterRegistryValue("Office", "TransferMode", 0, &value, 4, &size, 1),
              0u);
    EXPECT_EQ(value, 770u);
    EXPECT_EQ(size, 4u);
    char port[16] = {};
    EXPECT_EQ(portaccess::GetPrinterRegistryValue("Office", "Port", 0, port, sizeof port, &size, 0),
              0u);
    EXPECT_STREQ(port, "LPT1:");
    // A missing value and an unknown printer both give 1.
    EXPECT_EQ(portaccess::GetPrinterRegistryValue("Office", "Missing", 0, &value, 4, &size, 1), 1u);
    EXPECT_EQ(portaccess::GetPrinterRegistryValue("Other", "TransferMode", 0, &value, 4, &size, 1),
              1u);
    // A printer name with path parts must not lead to the Office key, although that key holds the
    // value.
    EXPECT_EQ(
        portaccess::GetPrinterRegistryValue("..\\Office", "TransferMode", 0, &value, 4, &size, 1),
        1u);
}

} // namespace
