// The builds of the dispatcher: each loads the kind libraries of its own series, the 060 build
// differs in its parallel-port transfer modes and its automatic choice of kind, and a dispatcher
// reaches its own baselib even where the port support library's same-named exports are global.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "dvlink/dvlink.h"
#include "dvlink/kind-libraries.h"
#include "fake-kinds.h"
#include "legacy-suite.h"

namespace {

using namespace legacytest;

// Runs three builds of the dispatcher against scripted kind libraries and checks which library
// each one calls, and with which values. The parameterized test takes one series' parallel library
// away and expects just that series' dispatcher to fail. The Dvlink060 tests open parallel ports
// with varying driver data, parameter blocks and scripted results, then read the fake's call
// records. The fake numbers its records from its last reset, so tests that open several times
// reset it before they count again. The last test loads a library with clashing global symbols
// ahead of the dispatcher.
struct SeriesFile {
    const char* dispatcher;
    const char* parallelLibrary;
};

class DvlinkSeries : public ::testing::TestWithParam<SeriesFile> {};

// With libvqlpt112.so removed, for example, dvlink112.DLL must report a missing library while
// dvlink102.DLL and dvlink061.DLL still open. A dispatcher that borrowed another series' library
// would fail one of these expectations.
TEST_P(DvlinkSeries, LoadsTheKindLibrariesOfItsSeries) {
    LegacySuite legacy;
    FakeKinds fake;
    // Removed before the first open, so no dispatcher can have it loaded already.
    legacy.suite().remove(GetParam().parallelLibrary);
    for (const char* name : {"dvlink102.DLL", "dvlink112.DLL", "dvlink061.DLL"}) {
        Dispatcher dvlink(name);
        ASSERT_TRUE(dvlink) << name;
        HANDLE handle = nullptr;
        const bool own = std::string(name) == GetParam().dispatcher;
        EXPECT_EQ(dvlink.open(DVLINK_MODE_PARALLEL, nullptr, "LPT1:", &handle),
                  own ? DVLINK_LIBRARY_MISSING : 0)
            << name;
        // The handle stays null when the open fails, so only the two successful opens are closed.
        if (handle) {
            EXPECT_EQ(dvlink.close(handle), 0);
        }
    }
}

// The numbers in the names do not always match: dvlink061.DLL uses the parallel library numbered
// 060.
INSTANTIATE_TEST_SUITE_P(Builds, DvlinkSeries,
                         ::testing::Values(SeriesFile{"dvlink102.DLL", "libvqlpt102.so"},
                                           SeriesFile{"dvlink112.DLL", "libvqlpt112.so"},
                                           SeriesFile{"dvlink061.DLL", "libvqlpt060.so"}));

class Dvlink060 : public FakeKindsTest {
protected:
    Dvlink060() : FakeKindsTest("dvlink061.DLL") {}
};

// Automatic choice needs a TransferMode value to pick the parallel kind. The first open names no
// printer and so has none; the second finds the value 1 and passes it on to the connect.
TEST_F(Dvlink060, ParallelPortWithoutATransferModeTakesTheStandardKind) {
    HANDLE handle = nullptr;
    ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "LPT1:", &handle), 0);
    EXPECT_EQ(fake.calls(FAKE_KIND_STANDARD, LEGACY_KIND_OPEN), 1u);
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_CONNECT), 0u);
    EXPECT_EQ(dvlink.close(handle), 0);

    // Written while the dispatcher is already loaded, so the value has to be looked up at the
    // open.
    LegacySuite::setDriverValue("Office", "TransferMode", 1);
    ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, "Office", "LPT1:", &handle), 0);
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_CONNECT), 1u);
    EXPECT_EQ(fake.connectMode(0), 1u);
    EXPECT_EQ(dvlink.close(handle), 0);
}

TEST_F(Dvlink060, ConnectNegotiatesWithTheOlderDriversModes) {
    HANDLE handle = nullptr;
    // Without driver data the mode is 2, which opens the reverse channel here.
    fake.setStatus(0x00);
    // The scripted status 0x00 does not make the open fail. The dispatcher connects with 2, opens
    // the reverse channel and then falls back to mode 0 through the parameter call.
    ASSERT_EQ(dvlink.open(DVLINK_MODE_PARALLEL, nullptr, "LPT1:", &handle), 0);
    EXPECT_EQ(fake.connectMode(0), 2u);
    EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_REVERSE), 1u);
    // The fake hands back the raw slot value, here the address of a parameter block. It is read
    // while the handle is still open.
    auto* params = reinterpret_cast<const DEVIO_TRANSFER_PARAMS*>(
        fake.lastSlot(FAKE_KIND_LPT, LEGACY_LPT_SET_PARAMS, 0));
    ASSERT_NE(params, nullptr) << "a printer that is not selected falls back";
    EXPECT_EQ(params->transferMode, 0u);
    EXPECT_EQ(dvlink.close(handle), 0);

    // Clears the earlier connects, so that connectMode counts from 0 again.
    fake.reset();
    // The first connect is scripted to fail with -1. The open still succeeds because a second
    // connect, record 1, is made with mode 0.
    fake.queue(FAKE_KIND_LPT, LEGACY_LPT_CONNECT, -1);
    ASSERT_EQ(dvlink.open(DVLINK_MODE_PARALLEL, nullptr, "LPT1:", &handle), 0);
    EXPECT_EQ(fake.connectMode(1), 0u);
    EXPECT_EQ(dvlink.close(handle), 0);

    // Mode 7 switches to EPP; mode 5 is nothing special in this series.
    for (DWORD mode : {7u, 5u}) {
        // Each round counts its own calls; without the reset the EPP call of mode 7 would still be
        // counted for mode 5.
        fake.reset();
        // The block goes in as the open's fourth slot and supplies the transfer mode in place of
        // the default 2.
        DEVIO_PARALLEL_PARAMS block{DEVIO_PARAMS_PARALLEL, {}};
        block.params.transferMode = mode;
        ASSERT_EQ(dvlink.open(DVLINK_MODE_PARALLEL, nullptr, "LPT1:", &handle, &block), 0);
        EXPECT_EQ(fake.calls(FAKE_KIND_LPT, LEGACY_LPT_EPP), mode == 7 ? 1u : 0u);
        EXPECT_EQ(dvlink.close(handle), 0);
    }
}

// Modes 1 and 7 give the state 0x1000100 and mode 6 gives 0x3010100, with the same status byte of
// 0x00 passed in each time.
TEST_F(Dvlink060, PortStateCountsModesOneAndSevenAsEarly) {
    for (DWORD mode : {1u, 7u, 6u}) {
        DEVIO_PARALLEL_PARAMS block{DEVIO_PARAMS_PARALLEL, {}};
        block.params.transferMode = mode;
        HANDLE handle = nullptr;
        ASSERT_EQ(dvlink.open(DVLINK_MODE_PARALLEL, nullptr, "LPT1:", &handle, &block), 0);
        BYTE status = 0x00, changed = 9;
        DWORD state = 0;
        UINT_PTR s[] = {slot(&status), slot(&state), 0, slot(&changed)};
        ASSERT_EQ(dvlink.call(DVLINK_CODE_GET_PORT_STATE, handle, s), 0);
        EXPECT_EQ(state, mode == 6 ? 0x3010100u : 0x1000100u) << mode;
        EXPECT_EQ(dvlink.close(handle), 0);
    }
}

TEST(DvlinkBinding, DispatcherReachesItsOwnBaselibBesideAGlobalPortSupport) {
    LegacySuite legacy;
    FakeKinds fake;
    ASSERT_TRUE(fake);
    // The port support library exports DeviceTypeCheck, RegOpenPort and UnregOpenPort with
    // other arguments; loaded globally, its symbols come first for every later library.
    const std::string portsupport =
        (testsupport::TempSuite::builtSuiteDir() / "libportsupport.so").string();
    // This must come before the dispatcher is loaded, since symbols are bound in load order and
    // the clash arises only when these are already global.
    void* global = ::dlopen(portsupport.c_str(), RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(global, nullptr) << ::dlerror();
    {
        // The inner scope ends the dispatcher before the port support library is closed.
        Dispatcher dvlink("dvlink102.DLL");
        ASSERT_TRUE(dvlink);
        HANDLE handle = nullptr;
        // The automatic mode has to recognise USB001 as a USB port, which goes through the
        // baselib's type check. The count of USB opens shows which function answered.
        ASSERT_EQ(dvlink.open(DVLINK_MODE_AUTO, nullptr, "USB001", &handle), 0);
        EXPECT_EQ(fake.calls(FAKE_KIND_USB, LEGACY_KIND_OPEN), 1u) << "typed by its own baselib";
        EXPECT_EQ(dvlink.close(handle), 0);
    }
    ::dlclose(global);
}

} // namespace
