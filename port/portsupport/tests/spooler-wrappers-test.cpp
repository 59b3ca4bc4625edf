// Spooler information, queue ports in the port typing and the printer-to-address look-up, on a
// private CUPS scheduler.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/lasterror.h"
#include "portsupport/global-memory.h"
#include "portsupport/portsupport.h"
#include "porttest/temp-suite.h"
#include "testsupport/cupsd-fixture.h"

namespace {

namespace gmem = portsupport::gmem;

class PortSupportQueues : public ::testing::Test {
protected:
    void SetUp() override {
        cups.addRawQueue("Office", "socket://127.20.30.40:9100");
        cups.addRawQueue("Web", "ipp://127.20.30.41/ipp/print");
        cups.addRawQueue("Local", "parallel:/dev/lp0");
        cups.useForThisProcess();
        SetDevIniFileName("");
    }
    porttest::TempSuite suite;
    testsupport::Cupsd cups;
};

TEST_F(PortSupportQueues, PrinterInformationBlocks) {
    HANDLE block = GetPrinterInfo5("Office");
    ASSERT_TRUE(block);
    // The handle is used directly as the structure's address, which holds for a fixed block; a
    // movable one would have to be locked first.
    const auto* info5 = static_cast<const PORT_PRINTER_INFO_5*>(block);
    EXPECT_STREQ(info5->printerName, "Office");
    EXPECT_STREQ(info5->portName, "IP_127.20.30.40");
    EXPECT_EQ(info5->transmissionRetryTimeout, 45000u);
    EXPECT_EQ(gmem::globalFree(block), nullptr);

    block = GetPrinterInfo2("Office");
    ASSERT_TRUE(block);
    const auto* info2 = static_cast<const PORT_PRINTER_INFO_2*>(block);
    EXPECT_STREQ(info2->portName, "IP_127.20.30.40");
    EXPECT_STREQ(info2->shareName, "");
    // Copied before the block is freed, because the name is compared with two later results.
    const std::string driver = info2->driverName;
    gmem::globalFree(block);

    char* name = nullptr;
    ASSERT_EQ(GetOriginalDriverName("Office", &name), 0u);
    EXPECT_EQ(driver, name);
    gmem::globalFree(name);
    EXPECT_EQ(GetOriginalDriverName(nullptr, &name), 87u);

    EXPECT_FALSE(GetPrinterInfo5("Missing"));
    EXPECT_EQ(platform::os::lastError(), platform::os::kErrorInvalidPrinterName);
    block = GetDriverInfo2("Office");
    ASSERT_TRUE(block);
    EXPECT_STREQ(static_cast<const PORT_DRIVER_INFO_2*>(block)->name, driver.c_str());
    gmem::globalFree(block);

    char folder[260];
    DWORD length = 0;
    ASSERT_TRUE(GetDriverPath("Office", folder, &length));
    EXPECT_EQ(std::string(folder), suite.path()) << "driver plug-ins load from the suite folder";
}

TEST_F(PortSupportQueues, QueuePortsAreTypedByTheirDescription) {
    // Each row gives either a printer or a port and leaves the other null. With only a printer,
    // its own port is looked up; the failure messages print whichever one is set.
    struct Case {
        const char* printer;
        const char* port;
        DWORD type, subtype;
    } cases[] = {
        {nullptr, "IP_127.20.30.40", PORT_NETWORK, PORT_MSLPR},
        {"Office", nullptr, PORT_NETWORK, PORT_MSLPR},
        {"Web", nullptr, PORT_NETWORK, PORT_IPP},
        {"Local", nullptr, PORT_LPT, PORT_LPT},
    };
    for (const auto& c : cases) {
        DWORD type = 0, subtype = 0;
        EXPECT_TRUE(DeviceTypeCheck(c.printer, c.port, &type, &subtype))
            << (c.printer ? c.printer : c.port);
        EXPECT_EQ(type, c.type) << (c.printer ? c.printer : c.port);
        EXPECT_EQ(subtype, c.subtype) << (c.printer ? c.printer : c.port);
    }
}

TEST_F(PortSupportQueues, PrinterAddressThroughThePlugIns) {
    char address[260];
    ASSERT_TRUE(GetIPAddressFromPrinterName("Office", address));
    EXPECT_STREQ(address, "127.20.30.40");
    // An Internet port carries its address in its name.
    ASSERT_TRUE(GetIPAddressFromPrinterName("Web", address));
    EXPECT_STREQ(address, "127.20.30.41");
    // A parallel port has no address to find, so the error is kErrorNotSupported and not the one
    // for a plug-in that cannot be loaded.
    EXPECT_FALSE(GetIPAddressFromPrinterName("Local", address));
    EXPECT_EQ(platform::os::lastError(), platform::os::kErrorNotSupported);

    // Without the plug-in beside the programs, the driver folder's plug-in answers; without
    // either, the look-up fails with 1157.
    suite.writeSettings(porttest::TempSuite::withSetting(porttest::TempSuite::shippedSettings(),
                                                         "DLLFileName", "MODULE_GETIPA_DLL",
                                                         "NOSUCHLIB.DLL"));
    ASSERT_TRUE(GetIPAddressFromPrinterName("Office", address));
    EXPECT_STREQ(address, "127.20.30.40");
    // Both edits start from the shipped settings, so the first replacement has to be repeated
    // inside the second; otherwise the plug-in beside the programs would answer again.
    suite.writeSettings(porttest::TempSuite::withSetting(
        porttest::TempSuite::withSetting(porttest::TempSuite::shippedSettings(), "DLLFileName",
                                         "MODULE_GETIPA_DLL", "NOSUCHLIB.DLL"),
        "DLLFileName", "MODULE_GETIPA_DRV", "../NOSUCHLIB.DLL"));
    EXPECT_FALSE(GetIPAddressFromPrinterName("Office", address));
    EXPECT_EQ(platform::os::lastError(), platform::os::kErrorDllNotFound);
}

TEST_F(PortSupportQueues, ModulesAreFoundOnlyInTheSuiteFolder) {
    char path[260];
    // The module name is mapped to the platform's form: DAZIREDO.DLL becomes libdaziredo.so, in
    // lower case with a new prefix and ending.
    ASSERT_TRUE(ExistCheckApplicationModule("DAZIREDO.DLL", path));
    EXPECT_EQ(std::string(path), suite.file("libdaziredo.so"));
    EXPECT_FALSE(ExistCheckApplicationModule("../libdaziredo.so", path));
    // The buffer still held the path from the successful call, so an empty text proves that a
    // refusal clears it.
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(ExistCheckApplicationModule("/etc/passwd", path));
    ASSERT_TRUE(ExistCheckDriverModule("Office", "VIZUDADE.DLL", path));
    // The module is the one just found, so this failure comes from the unknown printer alone.
    EXPECT_FALSE(ExistCheckDriverModule("Missing", "VIZUDADE.DLL", path));
    EXPECT_TRUE(LibraryExistCheck("PORTSUPPORT.DLL"));
    EXPECT_FALSE(LibraryExistCheck("NOSUCHLIB.DLL"));
}

} // namespace
