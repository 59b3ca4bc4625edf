// Module names resolve to libraries of the suite folder; paths and dots are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "platform/os/runtime.h"
#include "testsupport/temp-suite.h"

namespace os = platform::os;

// The tests go from turning a name into a path, through loading that path and finding symbols in
// it, to the reverse step from an address back to its file. Loading builds on the name rule, so a
// refused name and a missing file both give null and differ in the last error.
TEST(ResolveModuleName, LowerCaseStemInTheSuiteFolder) {
    const auto suite = os::suiteFolder();
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"PORTACCESS.DLL", "libportaccess.so"},
        {"Devora.dll", "libdevora.so"},
        {"MainProc_Faldor", "libmainproc_faldor.so"},
        {"lmshare100", "liblmshare100.so"},
        {"BrisoltStrResJPN.dll", "libbrisoltstrresjpn.so"},
    };
    // "PORTACCESS.DLL" loses its extension whatever its case, is lowered to "portaccess" and gains
    // "lib" and ".so"; "lmshare100" has no extension to lose.
    for (const auto& c : cases) {
        EXPECT_EQ(os::resolveModuleName(c.name), suite / c.file) << c.name;
    }
    // ".dll" leaves an empty stem, and "a..b.dll" is refused although it holds no separator.
    for (const char* bad : {"", "../libx.so", "sub/Devora.dll", "C:\\Suite\\Devora.dll", "..",
                            "a..b.dll", ".dll", "/usr/lib/libc.so.6"}) {
        EXPECT_FALSE(os::resolveModuleName(bad)) << bad;
    }
}

TEST(LoadModule, LoadsATestModuleAndFindsItsSymbol) {
    // The module is a test module: the built suite does not hold it, a test's own suite does.
    EXPECT_EQ(os::loadModule("PLATFORM_OS_TESTMOD.DLL"), nullptr);
    // Declared before the module handles, so it is destroyed after them.
    testsupport::TempSuite suite;
    suite.addModule("platform_os_testmod");
    os::Module module("PLATFORM_OS_TESTMOD.DLL");
    ASSERT_TRUE(module) << os::moduleLoadError();
    auto answer = module.symbol<int (*)()>("PlatformTestModAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(os::moduleFileOf(reinterpret_cast<const void*>(answer)),
              std::filesystem::canonical(os::suiteFolder() / "libplatform_os_testmod.so"));

    EXPECT_EQ(module.symbol<void*>("NoSuchExport"), nullptr);
    EXPECT_EQ(os::lastError(), os::kErrorProcNotFound);

    // Moving empties the source, so one object at a time holds the module.
    os::Module moved = std::move(module);
    EXPECT_FALSE(module);
    EXPECT_TRUE(moved);
}

TEST(LoadModule, ReportsRefusedAndMissingModules) {
    EXPECT_EQ(os::loadModule("../platform_os_testmod.dll"), nullptr);
    EXPECT_EQ(os::lastError(), os::kErrorInvalidName);

    EXPECT_EQ(os::loadModule("NoSuchModule.dll"), nullptr);
    EXPECT_EQ(os::lastError(), os::kErrorModNotFound);
    // The message names the file looked for, not the name passed in.
    EXPECT_NE(os::moduleLoadError().find("libnosuchmodule.so"), std::string::npos);

    EXPECT_FALSE(os::freeModule(nullptr));
    // With glibc, dlsym on a null handle searches the whole process and would find malloc, so null
    // must be refused first.
    EXPECT_EQ(os::moduleSymbol(nullptr, "malloc"), nullptr);
}

TEST(ModuleFileOf, NamesThePlatformLibraryAndTheProgram) {
    EXPECT_EQ(os::moduleFileOf(reinterpret_cast<const void*>(&os::suiteFolder)),
              os::suiteFolder() / "libplatform_os.so");
    // Static, so that its address lies in the program's image; a local would be on the stack,
    // which belongs to no file.
    static int inProgram = 0;
    EXPECT_EQ(os::moduleFileOf(&inProgram).filename(), "platform_os_core");
}
