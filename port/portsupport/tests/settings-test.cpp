// The settings file, port typing, address checks and the binding module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "portsupport/binding.h"
#include "portsupport/portsupport.h"
#include "porttest/temp-suite.h"

namespace {

using porttest::TempSuite;

// Checks how the settings file steers the support library: the names and numbers it gives out, the
// type it assigns to a port, and the library that a Binding loads. A test first builds a TempSuite
// with the settings it wants, or with none, and the calls that follow read that file.
// SetDevIniFileName changes which file is read, so it comes before the look-ups that depend on it.
// This helper turns a refused look-up into a fixed text, so that success and refusal can be
// compared in the same way and the buffer is not read after a failure.
std::string select(DWORD code) {
    char buffer[260];
    return GetSelectInformation(code, buffer, sizeof buffer) ? buffer : "<none>";
}

TEST(PortSupportSettings, SelectInformationReadsTheSettingsFile) {
    TempSuite suite;
    SetDevIniFileName("");
    EXPECT_EQ(select(SELECT_INFO_9100AC_DLL), "RAWPORT.DLL");
    EXPECT_EQ(select(SELECT_INFO_PT9100_DLL), "ZORVIK.DLL");
    EXPECT_EQ(select(SELECT_INFO_COMPANY_NAME), "Veririd");
    EXPECT_EQ(select(9999), "<none>");
    EXPECT_EQ(select(SELECT_INFO_QORPAR_SERVICENAME), "<none>") << "unset keys give nothing";

    // The integer code answers only into a 4-byte buffer and only for a value other than 0.
    suite.writeSettings("[QORPAR_SERVICE]\nQORPAR_START_WAIT_TO=1500\n");
    DWORD value = 0;
    EXPECT_TRUE(GetSelectInformation(SELECT_INFO_QORPAR_START_WAIT_TO, &value, 4));
    EXPECT_EQ(value, 1500u);
    char eight[8];
    EXPECT_FALSE(GetSelectInformation(SELECT_INFO_QORPAR_START_WAIT_TO, eight, sizeof eight));

    // With no file at all, the code that gave RAWPORT.DLL at the start gives nothing: a missing
    // file is not covered by a default name.
    suite.removeSettings();
    EXPECT_EQ(select(SELECT_INFO_9100AC_DLL), "<none>");
}

TEST(PortSupportSettings, SetDevIniFileNameChoosesTheFile) {
    TempSuite suite;
    suite.writeFile("other.ini", "[DLLFileName]\nMODULE_9100AC_DLL=OTHER.DLL\n");
    // A bare name is looked up in the suite folder and a full path is taken as it is, so both
    // forms must reach the same file.
    SetDevIniFileName("other.ini");
    EXPECT_EQ(select(SELECT_INFO_9100AC_DLL), "OTHER.DLL");
    SetDevIniFileName(suite.file("other.ini").c_str());
    EXPECT_EQ(select(SELECT_INFO_9100AC_DLL), "OTHER.DLL");
    char path[260];
    // The path is built from the name passed in, so the choice of other.ini just above has no
    // effect on it.
    EXPECT_TRUE(GetInifileName(path, sizeof path, "VKDevInf.ini"));
    EXPECT_EQ(std::string(path), suite.settingsFile());
    // Null returns to the default file, which names RAWPORT.DLL again.
    SetDevIniFileName(nullptr);
    EXPECT_EQ(select(SELECT_INFO_9100AC_DLL), "RAWPORT.DLL");
}

// One row of a typing table: a port name with the result, type and subtype expected for it.
// Refused ports expect 0 for both numbers.
struct TypeCase {
    const char* port;
    BOOL result;
    DWORD type;
    DWORD subtype;
};

// Without a settings file the built-in prefixes decide, and they are case-sensitive: USB001 is
// typed, usb001 is not. An address needs all four parts, with or without IP_ in front, so
// IP_10.0.0 is refused.
TEST(PortSupportTyping, BuiltInTablesWithoutSettings) {
    TempSuite suite(std::nullopt);
    SetDevIniFileName("");
    const TypeCase cases[] = {
        {"USB001", TRUE, PORT_USB, PORT_MSUSB},
        {"VQ1USB002", TRUE, PORT_USB, PORT_QORUSB},
        {"LPT1:", TRUE, PORT_LPT, PORT_LPT},
        {"QORLPR_1", TRUE, PORT_NETWORK, PORT_LPRUTY},
        {"\\\\server\\printer", TRUE, PORT_SHAREPRINTER, PORT_SHAREPRINTER},
        {"10.0.0.1", TRUE, PORT_NETWORK, PORT_DIRECT_IP},
        {"IP_10.0.0.1", TRUE, PORT_NETWORK, PORT_DIRECT_IP},
        {"IP_10.0.0", FALSE, 0, 0},
        {"usb001", FALSE, 0, 0},
        {"FILE:", FALSE, 0, 0},
    };
    for (const auto& c : cases) {
        // No row expects 77, so a refused port proves that the call sets both outputs to 0 rather
        // than leaving them alone.
        DWORD type = 77, subtype = 77;
        EXPECT_EQ(DeviceTypeCheck(nullptr, c.port, &type, &subtype), c.result) << c.port;
        EXPECT_EQ(type, c.type) << c.port;
        EXPECT_EQ(subtype, c.subtype) << c.port;
    }
    DWORD type = 0, subtype = 0;
    EXPECT_FALSE(DeviceTypeCheck(nullptr, nullptr, &type, &subtype));
}

TEST(PortSupportTyping, SettingsTablesReplaceTheBuiltInOnes) {
    // Number says 100 but the keys stop at 5: the five lines are read; a line with an unknown
    // type name is skipped; quotes and backslashes shape a token.
    TempSuite suite("[PNHeader]\nNumber=100\n[PNData]\n"
                    "PND001=\"MY PORT\" PORT_NETWORK PORT_QORIP\n"
                    "PND002=BAD PORT_NONE PORT_NONE\n"
                    "PND003=COM port_com PORT_COM\n"
                    "PND004=Quo\\\"te PORT_USB PORT_QORUSB\n"
                    "PND005=LAST PORT_LPT PORT_LPT\n");
    SetDevIniFileName("");
    // MY PORT 7 matches the prefix MY PORT, whose quotes keep the space inside one token. In the
    // fourth line the backslash makes the quote part of the prefix, which then matches Quo"te1.
    // The third line spells port_com in lower case and still counts, so type names ignore case
    // although port names do not.
    const TypeCase cases[] = {
        {"MY PORT 7", TRUE, PORT_NETWORK, PORT_QORIP},
        {"COM2", TRUE, PORT_COM, PORT_COM},
        {"Quo\"te1", TRUE, PORT_USB, PORT_QORUSB},
        {"LAST", TRUE, PORT_LPT, PORT_LPT},
        {"BAD1", FALSE, 0, 0},
        {"USB001", FALSE, 0, 0},
        {"10.1.1.1", TRUE, PORT_NETWORK, PORT_DIRECT_IP},
    };
    for (const auto& c : cases) {
        DWORD type = 0, subtype = 0;
        EXPECT_EQ(DeviceTypeCheck(nullptr, c.port, &type, &subtype), c.result) << c.port;
        EXPECT_EQ(type, c.type) << c.port;
        EXPECT_EQ(subtype, c.subtype) << c.port;
    }
}

TEST(PortSupportTyping, CheckIPAddress) {
    for (const char* good : {"0.0.0.0", "10.1.2.3", "255.255.255.255", "127.0.0.1"})
        EXPECT_TRUE(CheckIPAddress(good)) << good;
    // The texts break the rules for the number of parts, the limit of 255, empty parts, digits
    // only, and nothing after the last part.
    for (const char* bad :
         {"1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.1000", "1..2.3", "", "a.b.c.d", "1.2.3.4 "}) {
        // Cleared on each round so that the error checked below comes from this call and not from
        // the previous text.
        platform::os::setLastError(0);
        EXPECT_FALSE(CheckIPAddress(bad)) << bad;
        EXPECT_EQ(platform::os::lastError(), platform::os::kErrorInvalidParameter);
    }
    EXPECT_FALSE(CheckIPAddress(nullptr));
}

TEST(PortSupportVersion, NtFamilyFromTheVersionsTheSuiteAsks) {
    // The third and fourth arguments carry the NT version asked for: 4.0, 5.0 and 5.1 are
    // accepted, 99.0 is not. A version given only in the first pair, such as 4.10, is refused.
    EXPECT_TRUE(bIsWindowsVersionOK(0, 0, 4, 0, 0));
    EXPECT_TRUE(bIsWindowsVersionOK(0, 0, 5, 0, 0));
    EXPECT_TRUE(bIsWindowsVersionOK(0, 0, 5, 1, 0));
    EXPECT_FALSE(bIsWindowsVersionOK(4, 10, 0, 0, 0)) << "no NT version asked for";
    EXPECT_FALSE(bIsWindowsVersionOK(0, 0, 99, 0, 0));

    MODULE_VERSION_INFORMATION info{};
    // 48 is not the size the call requires, so it stops at the argument check. The error tells
    // this apart from a block of the right size, which gets kErrorResourceTypeNotFound.
    info.size = 48;
    EXPECT_FALSE(GetModuleVersionInformation(nullptr, nullptr, &info));
    EXPECT_EQ(platform::os::lastError(), platform::os::kErrorInvalidPrinterName);
    EXPECT_EQ(info.comments, nullptr);
    EXPECT_FALSE(FreeModuleVersionInformation(nullptr));
}

// Null is accepted by both calls: the status then counts as up, and the cleanup has nothing to
// release.
TEST(PortSupportNetwork, RecordAndStatus) {
    EXPECT_TRUE(CheckNetworkStatus(nullptr));
    PORT_NETWORK_RECORD* record = InitialNetwork();
    ASSERT_TRUE(record);
    EXPECT_TRUE(CheckNetworkStatus(record)) << "this machine has a loopback and a network";
    NetworkCleanup(record);
    NetworkCleanup(nullptr);
}

// The binding module: settings file, library name, all-or-nothing subsets.
TEST(PortSupportBinding, NeedsTheSettingsFile) {
    TempSuite suite(std::nullopt);
    portsupport::Binding binding({"SetDevIniFileName", "GetSelectInformation"});
    EXPECT_FALSE(binding.ensureBound());
    EXPECT_EQ(platform::os::lastError(), platform::os::kErrorDllNotFound);
    // setPath returns the error code itself, where ensureBound returns false and leaves the code
    // in the last error.
    EXPECT_EQ(binding.setPath("VKDevInf.ini"), platform::os::kErrorDllNotFound);
    EXPECT_FALSE(binding.bound());
}

TEST(PortSupportBinding, DefaultLibraryWhenTheFileNamesNone) {
    // The file exists but has no DLLFileName section, and that is enough for the default library;
    // only a missing file makes binding fail.
    TempSuite suite("[VERSION]\nVersion=1\n");
    portsupport::Binding binding({"SetDevIniFileName", "RegOpenPort"});
    ASSERT_TRUE(binding.ensureBound());
    EXPECT_EQ(platform::os::lastError(), 0u);
    EXPECT_TRUE(binding.get<PFN_RegOpenPort>("RegOpenPort"));
    EXPECT_FALSE(binding.entry("DeviceTypeCheck")) << "not in the subset";
}

TEST(PortSupportBinding, SubsetIsAllOrNothing) {
    TempSuite suite("[DLLFileName]\nMODULE_COMLIB_DLL=PORTSUPPORTFAKE.DLL\n", {"portsupportfake"});
    portsupport::Binding dispatcher({"SetDevIniFileName", "RegOpenPort", "UnregOpenPort",
                                     "DeviceTypeCheck", "bIsWindowsVersionOK",
                                     "GetSelectInformation"});
    // The fake library lacks bIsWindowsVersionOK, so the whole set fails with 1154, and even
    // RegOpenPort, which it does export, is not handed out.
    EXPECT_FALSE(dispatcher.ensureBound());
    EXPECT_EQ(platform::os::lastError(), 1154u);
    EXPECT_FALSE(dispatcher.entry("RegOpenPort"));
    // The fake exports every name in this set, so the library that failed for the dispatcher binds
    // here.
    portsupport::Binding rawKind(
        {"SetDevIniFileName", "CheckIPAddress", "GetIPAddressFromPrinterName", "GetPrinterInfo5",
         "ExistCheckDriverModule", "ExistCheckApplicationModule", "GetSelectInformation",
         "InitialNetwork", "NetworkCleanup", "CheckNetworkStatus"});
    EXPECT_TRUE(rawKind.ensureBound());
}

TEST(PortSupportBinding, LibraryNamesStayInTheSuiteFolder) {
    TempSuite suite;
    // A parent step, an absolute path and a subfolder are all paths rather than bare file names,
    // so each is refused as not found, whatever library it ends in.
    for (const char* name :
         {"../libportsupport.so", "/tmp/libportsupport.so", "sub\\PORTSUPPORT.DLL"}) {
        suite.writeSettings(std::string("[DLLFileName]\nMODULE_COMLIB_DLL=") + name + "\n");
        portsupport::Binding binding({"SetDevIniFileName"});
        EXPECT_FALSE(binding.ensureBound()) << name;
        EXPECT_EQ(platform::os::lastError(), platform::os::kErrorDllNotFound) << name;
    }
}

// The first path setter binds and passes the path on, so the support library reads the same
// settings file as its caller from the start.
TEST(PortSupportBinding, FirstPathSetterPassesThePathOn) {
    TempSuite suite("[DLLFileName]\nMODULE_COMLIB_DLL=PORTSUPPORTFAKE.DLL\n", {"portsupportfake"});
    suite.writeFile("second.ini", "[DLLFileName]\nMODULE_COMLIB_DLL=PORTSUPPORTFAKE.DLL\n");
    portsupport::Binding binding({"SetDevIniFileName", "GetSelectInformation"});
    ASSERT_EQ(binding.setPath("second.ini"), 0u);
    // The fake keeps the path in a global, so this check relies on getting the same loaded copy
    // that the binding called.
    platform::os::Module fake("PORTSUPPORTFAKE.DLL");
    auto settings = fake.symbol<const char* (*)()>("FakeSupport_Settings");
    ASSERT_TRUE(settings);
    // The name is passed on as the caller wrote it, while settingsFile() gives the full path in
    // the suite folder.
    EXPECT_STREQ(settings(), "second.ini");
    EXPECT_EQ(binding.settingsFile(), suite.file("second.ini"));
}

} // namespace
