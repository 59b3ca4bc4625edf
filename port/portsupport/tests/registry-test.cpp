// Printer and software settings in the machine's registry store.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/os/lasterror.h"
#include "platform/os/registry.h"
#include "portsupport/portsupport.h"
#include "porttest/temp-suite.h"

namespace {

using namespace platform::os;

// Checks that printer and software settings come back from the registry store as they were
// written, and under which keys they land. The printer test mostly goes through the library's own
// setter and getter, while the software test seeds and inspects the store directly, so a key built
// wrongly on both sides would still show. The size argument is the room on entry and the length on
// return, which is why it is set again between reads of different lengths.
TEST(PortSupportRegistry, PrinterSettingsRoundTrip) {
    porttest::TempSuite suite;
    const DWORD mode = 770;
    ASSERT_TRUE(SetPrinterDataToRegistory("Office", "TransferMode", 4, &mode, 4));
    EXPECT_TRUE(registry::keyExists(
        Hive::LocalMachine,
        "System\\CurrentControlSet\\Control\\Print\\Printers\\Office\\PrinterDriverData"));
    DWORD value = 0, size = 4;
    ASSERT_TRUE(GetPrinterDataFromRegistory("Office", "TransferMode", &value, &size));
    EXPECT_EQ(value, 770u);

    ASSERT_TRUE(SetPrinterDataToRegistory("Office", "Name", 1, "abc", 4));
    char text[8] = {};
    // Two bytes cannot hold abc and its NUL, so the read fails and size changes from 2 to the 4 it
    // would need.
    size = 2;
    EXPECT_FALSE(GetPrinterDataFromRegistory("Office", "Name", text, &size));
    EXPECT_EQ(lastError(), kErrorMoreData);
    EXPECT_EQ(size, 4u) << "the size the text needs, with its NUL";
    size = sizeof text;
    ASSERT_TRUE(GetPrinterDataFromRegistory("Office", "Name", text, &size));
    EXPECT_STREQ(text, "abc");

    // Three raw bytes are neither a DWORD nor a text, so this shows that the given length is kept
    // without padding or an added NUL.
    const unsigned char odd[] = {1, 2, 3};
    ASSERT_TRUE(SetPrinterDataToRegistory("Office", "Odd", 8, odd, 3));
    unsigned char back[3] = {};
    size = 3;
    ASSERT_TRUE(GetPrinterDataFromRegistory("Office", "Odd", back, &size));
    EXPECT_EQ(std::memcmp(back, odd, 3), 0);

    size = 4;
    EXPECT_FALSE(GetPrinterDataFromRegistory("Office", "Missing", &value, &size));
    EXPECT_EQ(lastError(), kErrorFileNotFound);
    EXPECT_FALSE(GetPrinterDataFromRegistory(nullptr, "TransferMode", &value, &size));
    EXPECT_EQ(lastError(), kErrorInvalidPrinterName);
    EXPECT_FALSE(SetPrinterDataToRegistory("Office\\..\\Other", "X", 4, &mode, 4))
        << "a printer name is one key";
    EXPECT_EQ(lastError(), kErrorInvalidPrinterName);
}

TEST(PortSupportRegistry, SoftwareKeysFollowTheArguments) {
    porttest::TempSuite suite;
    registry::setValue(Hive::LocalMachine, "Software\\Veririd\\Common", "A",
                       RegistryValue::dword(1));
    // A first key without a second gets 0.0 as its last level, so Sub is read from Common\Sub\0.0.
    // A second key without a first, such as Only, sits directly under Common.
    registry::setValue(Hive::LocalMachine, "Software\\Veririd\\Common\\Sub\\0.0", "B",
                       RegistryValue::dword(2));
    registry::setValue(Hive::LocalMachine, "Software\\Veririd\\Common\\Only", "C",
                       RegistryValue::dword(3));
    DWORD value = 0, size = 4;
    ASSERT_TRUE(GetSoftwareDataFromRegistory(nullptr, nullptr, nullptr, "A", &value, &size));
    EXPECT_EQ(value, 1u);
    ASSERT_TRUE(GetSoftwareDataFromRegistory(nullptr, "Sub", nullptr, "B", &value, &size));
    EXPECT_EQ(value, 2u);
    ASSERT_TRUE(GetSoftwareDataFromRegistory(nullptr, nullptr, "Only", "C", &value, &size));
    EXPECT_EQ(value, 3u);

    const DWORD five = 5;
    ASSERT_TRUE(SetSoftwareDataToRegistory(nullptr, "K1", "K2", "D", 4, &five, 4));
    auto stored = registry::getValue(Hive::LocalMachine, "Software\\Veririd\\Common\\K1\\K2", "D");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->asDword(), 5u);

    // The company comes from the settings file when it names one.
    suite.writeSettings("[REGISTRY]\nCOMPANY_NAME=Other\n");
    SetDevIniFileName("");
    ASSERT_TRUE(SetSoftwareDataToRegistory(nullptr, nullptr, nullptr, "E", 4, &five, 4));
    EXPECT_TRUE(registry::getValue(Hive::LocalMachine, "Software\\Other\\Common", "E"));
    // A backslash in a key argument would add a level to the path, so it is refused just as in a
    // printer name.
    EXPECT_FALSE(SetSoftwareDataToRegistory(nullptr, "a\\b", nullptr, "E", 4, &five, 4));

    // A printer the spooler does not know has no driver to key on.
    EXPECT_FALSE(
        GetSoftwareDataFromRegistory("NoSuchPrinter", nullptr, nullptr, "A", &value, &size));
}

} // namespace
