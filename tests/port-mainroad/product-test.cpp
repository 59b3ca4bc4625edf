// The built suite folder is the product: no test double lives in it, so a settings line of the
// product that names one finds nothing. A test places the doubles it needs into a suite folder
// of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/os/loader.h"
#include "portaccess/portaccess.h"
#include "porttest/temp-suite.h"

namespace {

namespace fs = std::filesystem;

const char* const kDoubles[] = {"fakedevio",          "fakesearch",      "fakesnmpclient",
                                "portaccessfakekind", "portsupportfake", "rawportfakepeers",
                                "ruvuzevafake",       "usbfakeport",     "platform_os_testmod"};

std::string moduleName(std::string stem) {
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return stem + ".DLL";
}

TEST(ProductSuite, HoldsNoTestDouble) {
    // Modules by name as a program of the product finds them: from the built suite folder.
    std::optional<std::string> saved;
    if (const char* dir = std::getenv("VERIRID_SUITE_DIR"))
        saved = dir;
    ::unsetenv("VERIRID_SUITE_DIR");
    for (const char* stem : kDoubles) {
        const std::string file = std::string("lib") + stem + ".so";
        EXPECT_FALSE(fs::exists(fs::path(porttest::TempSuite::builtSuite()) / file)) << file;
        EXPECT_TRUE(fs::exists(testsupport::TempSuite::moduleDir() / file)) << file;
        platform::os::Module module(moduleName(stem));
        EXPECT_FALSE(module) << stem;
    }
    if (saved)
        ::setenv("VERIRID_SUITE_DIR", saved->c_str(), 1);
}

// A settings file that names a double as the USB kind library: the open fails as for any missing
// library, until the test places the double into its suite folder.
TEST(ProductSuite, ASettingNamingADoubleFindsItOnlyWhereATestPlacedIt) {
    const std::string settings =
        porttest::TempSuite::withSetting(porttest::TempSuite::shippedSettings(), "DLLFileName",
                                         "MODULE_USBACC_DLL", "USBFAKEPORT.DLL");
    auto openUsb = [](HANDLE* handle) {
        platform::os::Module dispatcher("PORTACCESS.DLL");
        auto open = dispatcher.symbol<decltype(&DevIO_OpenDevice)>("DevIO_OpenDevice");
        auto close = dispatcher.symbol<decltype(&DevIO_CloseDevice)>("DevIO_CloseDevice");
        const DWORD result = open(DEVIO_MODE_USB, nullptr, "USB001", handle);
        if (result == 0)
            close(*handle);
        return result;
    };
    {
        porttest::TempSuite suite(settings);
        HANDLE handle = nullptr;
        EXPECT_EQ(openUsb(&handle), 1157u) << "no USBFAKEPORT.DLL in the suite folder";
    }
    {
        ::setenv("VERIRID_FAKE_USB_DEVICES", "USB001=MFG:X;MDL:Y;", 1);
        porttest::TempSuite suite(settings, {"usbfakeport"});
        HANDLE handle = nullptr;
        EXPECT_EQ(openUsb(&handle), 0u);
        ::unsetenv("VERIRID_FAKE_USB_DEVICES");
    }
}

} // namespace
