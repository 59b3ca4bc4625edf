// The port dispatcher against a stand-in kind library: kind choice, claims, argument checks,
// transfer memory, status, device identifier and the kind codes it passes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fake-kind/fake-kind.h"
#include "platform/os/clock.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "portaccess/portaccess.h"
#include "portsupport/global-memory.h"
#include "porttest/temp-suite.h"

namespace {

using porttest::TempSuite;
namespace gmem = portsupport::gmem;

// Drives the dispatcher through DeviceIO_IF while the settings point three kind libraries at one
// fake library. The fixture loads that library too, to reach its FakeKindState: a case sets the
// answers there, makes its calls, then reads the recorded ones to see which entry was chosen and
// which slots it got. Successful opens are remembered so that TearDown can close what a case left
// open. USB and FILE port names carry the process id, which keeps the names of parallel test
// processes apart.
std::string settingsWithFakeKinds() {
    // Each pass edits the result of the one before, so the three replacements add up and the other
    // shipped settings stay.
    std::string s = TempSuite::shippedSettings();
    for (const char* key : {"MODULE_9100AC_DLL", "MODULE_USBACC_DLL", "MODULE_STDACC_DLL"})
        s = TempSuite::withSetting(s, "DLLFileName", key, "PORTACCESSFAKEKIND.DLL");
    return s;
}

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading the library under the name the settings give reaches the same loaded image, and
        // so the same state, as the dispatcher's calls.
        kindLibrary = platform::os::Module("PORTACCESSFAKEKIND.DLL");
        ASSERT_TRUE(kindLibrary);
        state = kindLibrary.symbol<PFN_FakeKind_State>("FakeKind_State")();
        *state = FakeKindState{};
        // A marker that is compared but not dereferenced.
        state->openHandle = reinterpret_cast<HANDLE>(0x1234);
        // Neither 0x40 nor 0x80 is set here, so bits added by the dispatcher show up: 0x18 with
        // both is 0xD8.
        state->statusByte = 0x18;
        pid = std::to_string(::getpid());
    }
    // Results are ignored, as a case may have stopped halfway; a handle left open would keep its
    // port claimed.
    void TearDown() override {
        for (HANDLE h : opened)
            DeviceIO_IF(DEVIO_CODE_CLOSE, h, nullptr);
    }

    // The mode travels in the handle argument and the slots hold printer, port and the place for
    // the new handle. An empty port is passed as null.
    DWORD open(DWORD mode, const char* printer, const std::string& port, HANDLE* handle) {
        UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(printer),
                            reinterpret_cast<UINT_PTR>(port.empty() ? nullptr : port.c_str()),
                            reinterpret_cast<UINT_PTR>(handle)};
        const DWORD result =
            DeviceIO_IF(DEVIO_CODE_OPEN, reinterpret_cast<HANDLE>(UINT_PTR{mode}), slots);
        // An unknown mode returns 0 with a null handle, so the result alone does not prove that
        // something was opened.
        if (result == 0 && *handle)
            opened.push_back(*handle);
        return result;
    }
    // Uses EXPECT because a gtest ASSERT needs a function returning void; after a failure the
    // caller gets a null handle.
    HANDLE openOk(DWORD mode, const std::string& port) {
        HANDLE h = nullptr;
        EXPECT_EQ(open(mode, nullptr, port, &h), 0u) << port;
        return h;
    }
    void close(HANDLE h) {
        EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_CLOSE, h, nullptr), 0u);
        // Forgotten here so that TearDown does not close it a second time.
        std::erase(opened, h);
    }
    // Searches backwards for the newest call with this kind code and returns null if there is
    // none. The pointer leads into the shared array, so a later call may overwrite the record once
    // callCount is set back to 0.
    const FakeKindCall* lastCall(DWORD code) const {
        for (int i = state->callCount - 1; i >= 0; --i)
            if (state->calls[i].code == code)
                return &state->calls[i];
        return nullptr;
    }
    // The fake records at most 256 calls, so a count is exact only below that limit.
    int callsOf(DWORD code) const {
        int n = 0;
        for (int i = 0; i < state->callCount; ++i)
            n += state->calls[i].code == code;
        return n;
    }

    // Declared before kindLibrary and so destroyed after it, which lets go of the library while
    // the suite still stands.
    TempSuite suite{settingsWithFakeKinds(), {"portaccessfakekind"}};
    platform::os::Module kindLibrary;
    FakeKindState* state = nullptr;
    std::string pid;
    std::vector<HANDLE> opened;
};

TEST_F(Dispatcher, AutomaticModeChoosesTheKindByPortType) {
    // The remainder by 250 keeps the last part of the address within 0 to 249.
    struct Case {
        std::string port;
        char entry;
    } cases[] = {{"IP_127.3.3." + std::to_string(::getpid() % 250), 'T'},
                 {"USB0" + pid, 'U'},
                 {"FILE" + pid, 'S'}};
    for (const auto& c : cases) {
        // Starts the record afresh, so lastCall cannot find the open of the previous port type.
        state->callCount = 0;
        HANDLE h = openOk(DEVIO_MODE_AUTO, c.port);
        ASSERT_TRUE(h);
        const FakeKindCall* settings = lastCall(100);
        const FakeKindCall* o = lastCall(1);
        ASSERT_TRUE(settings && o) << c.port;
        EXPECT_EQ(o->entry, c.entry) << c.port;
        EXPECT_STREQ(state->settings, "VKDevInf.ini");
        // The null printer reaches the kind as an empty text, not as a null pointer.
        EXPECT_STREQ(reinterpret_cast<const char*>(o->slots[0]), "");
        // Read before the close, because the fake records raw slot values and keeps no copy of the
        // text.
        EXPECT_EQ(reinterpret_cast<const char*>(o->slots[1]), c.port);
        close(h);
        // The kind is given back its own handle, not the one the dispatcher gave the caller.
        EXPECT_EQ(lastCall(2)->handle, state->openHandle);
    }
}

TEST_F(Dispatcher, ModesTheTypeDoesNotAllowClaimNothing) {
    const std::string usb = "USB0" + pid;
    HANDLE h = nullptr;
    EXPECT_EQ(open(DEVIO_MODE_PARALLEL, nullptr, usb, &h), 87u);
    EXPECT_EQ(open(DEVIO_MODE_USB, nullptr, "LPT1:", &h), 87u);
    EXPECT_EQ(open(DEVIO_MODE_AUTO, nullptr, "", &h), 87u) << "neither printer nor port";
    // Preset to non-null, so a null afterwards proves that the call wrote it.
    h = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(open(5, nullptr, usb, &h), 0u);
    EXPECT_EQ(h, nullptr) << "an unknown mode opens nothing";
    HANDLE usbHandle = openOk(DEVIO_MODE_USB, usb);
    EXPECT_TRUE(usbHandle) << "the refused opens left the port unclaimed";
    EXPECT_EQ(lastCall(1)->slots[3], 1u) << "a USB open passes a fourth slot 1";
    // Modes 100 and 1000 take the kind whatever the port.
    state->callCount = 0;
    // The port is a network address, yet the standard entry is the one that gets the open.
    HANDLE std = openOk(DEVIO_MODE_STANDARD, "IP_127.4.4.4");
    EXPECT_EQ(lastCall(1)->entry, 'S');
    close(std);
}

TEST_F(Dispatcher, SecondOpenOfAClaimedPortGets183AndKeepsNothing) {
    const std::string port = "FILE" + pid;
    HANDLE first = openOk(DEVIO_MODE_STANDARD, port);
    HANDLE second = reinterpret_cast<HANDLE>(7);
    EXPECT_EQ(open(DEVIO_MODE_STANDARD, nullptr, port, &second), 183u);
    EXPECT_EQ(second, reinterpret_cast<HANDLE>(7)) << "a failed open leaves the handle out alone";
    close(first);
    // Works again on the same port, so the close gave up the claim that caused the 183.
    second = openOk(DEVIO_MODE_STANDARD, port);
    close(second);

    // A failing kind open frees the claim too.
    state->openResult = 1167;
    EXPECT_EQ(open(DEVIO_MODE_STANDARD, nullptr, port, &second), 1167u);
    state->openResult = 0;
    // Would get 183 if the failed open had kept its claim.
    close(openOk(DEVIO_MODE_STANDARD, port));
}

TEST_F(Dispatcher, HandleAndArgumentChecks) {
    HANDLE h = openOk(DEVIO_MODE_TCP9100, "IP_127.5.5.5");
    EXPECT_EQ(DeviceIO_IF(42, h, nullptr), 0u) << "unknown codes do nothing";
    DWORD count = 0;
    char data[4] = "abc";
    UINT_PTR badWrite[] = {reinterpret_cast<UINT_PTR>(data), 0, reinterpret_cast<UINT_PTR>(&count),
                           0};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_DATA, h, badWrite), 87u) << "length 0";
    UINT_PTR write[] = {reinterpret_cast<UINT_PTR>(data), 3, reinterpret_cast<UINT_PTR>(&count), 0};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_DATA, h, write), 0u);
    // The fake reports the length slot as the count written, so 3 shows that length and count
    // pointer both arrived.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(lastCall(3)->handle, state->openHandle);
    close(h);
    // The same slots succeeded a moment ago, so the 6 is due to the handle.
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_DATA, h, write), 6u) << "a closed handle";
    int local = 0;
    // The address of a local is non-null and readable but was not given out by an open.
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_READ_STATUS, &local, write), 6u) << "not a handle at all";
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_OPEN, nullptr, nullptr), 87u);
}

TEST_F(Dispatcher, CloseWithoutAKindHandleGives6AndReleasesTheClaim) {
    // The kind's open still succeeds but hands back no handle, so there is nothing for the kind to
    // close later.
    state->openHandle = nullptr;
    const std::string port = "IP_127.6.6.6";
    HANDLE h = openOk(DEVIO_MODE_TCP9100, port);
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_CLOSE, h, nullptr), 6u);
    // The close() helper expects 0 and cannot be used here, so the handle is taken off the list by
    // hand.
    std::erase(opened, h);
    EXPECT_EQ(callsOf(2), 0) << "the kind is not asked to close nothing";
    state->openHandle = reinterpret_cast<HANDLE>(0x1234);
    // Opening the same port shows that the close that returned 6 still released the claim.
    close(openOk(DEVIO_MODE_TCP9100, port));
}

TEST_F(Dispatcher, StatusBytePerKind) {
    BYTE status = 0;
    UINT_PTR slots[] = {reinterpret_cast<UINT_PTR>(&status)};
    HANDLE tcp = openOk(DEVIO_MODE_TCP9100, "IP_127.7.7.7");
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_READ_STATUS, tcp, slots), 0u);
    EXPECT_EQ(status, 0xD8) << "0x40 and 0x80 are set on a TCP 9100 read";
    state->statusResult = 1168;
    // Cleared first: the fake leaves the byte alone on failure, so a 0 afterwards shows that the
    // dispatcher added no bits either.
    status = 0;
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_READ_STATUS, tcp, slots), 1168u);
    EXPECT_EQ(status, 0) << "a failed read sets no bits";
    state->statusResult = 0;
    HANDLE standard = openOk(DEVIO_MODE_STANDARD, "FILE" + pid);
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_READ_STATUS, standard, slots), 0u);
    // The fake's byte comes back unchanged for the standard kind.
    EXPECT_EQ(status, 0x18);
}

// A USB status read after a started transfer answers from the cache until a check reports that
// the transfer ended.
TEST_F(Dispatcher, UsbStatusCacheFollowsTheTransfer) {
    HANDLE usb = openOk(DEVIO_MODE_USB, "USB0" + pid);
    BYTE status = 0;
    UINT_PTR statusSlots[] = {reinterpret_cast<UINT_PTR>(&status)};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_READ_STATUS, usb, statusSlots), 0u);
    EXPECT_EQ(status, 0xD8);
    EXPECT_EQ(lastCall(12)->slots[1], 100u);

    HANDLE memory = nullptr;
    DWORD allocated = 0;
    UINT_PTR alloc[] = {reinterpret_cast<UINT_PTR>(&memory), 64,
                        reinterpret_cast<UINT_PTR>(&allocated)};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_ALLOC, usb, alloc), 0u);
    UINT_PTR transfer[] = {reinterpret_cast<UINT_PTR>(memory), 0, 64, 0, 1000};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_TRANSFER_DATA, usb, transfer), 0u);
    // The caller's fifth slot becomes the kind's fourth.
    EXPECT_EQ(lastCall(5)->slots[3], 1000u) << "the time-out goes in the fourth slot";

    // From here a fresh read would give 0xC0 and the cached byte is 0xD8, so the two answers can
    // be told apart.
    state->statusByte = 0x00;
    const int before = callsOf(12);
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_READ_STATUS, usb, statusSlots), 0u);
    EXPECT_EQ(status, 0xD8) << "the cached byte";
    EXPECT_EQ(callsOf(12), before) << "the device is not asked";

    DWORD transferState = 0, done = 0;
    // A state other than 0 reports the transfer as ended, which is what makes the next status read
    // go to the device.
    state->transferState = 1;
    UINT_PTR check[] = {reinterpret_cast<UINT_PTR>(memory),
                        reinterpret_cast<UINT_PTR>(&transferState), 64,
                        reinterpret_cast<UINT_PTR>(&done)};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_TRANSFER_CHECK, usb, check), 0u);
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_READ_STATUS, usb, statusSlots), 0u);
    // The device's 0x00 with 0x40 and 0x80 added.
    EXPECT_EQ(status, 0xC0);
    EXPECT_EQ(callsOf(12), before + 1);
    // A null size pointer asks for the whole block to be freed.
    UINT_PTR freeSlots[] = {reinterpret_cast<UINT_PTR>(&memory), 0};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_FREE, usb, freeSlots), 0u);
}

TEST_F(Dispatcher, DeviceIdRetriesUntilTheTimeOut) {
    // The waits between tries advance this clock, so the case does not take two real seconds.
    platform::os::ManualClock clock;
    platform::os::ScopedClock scoped(clock);
    HANDLE h = openOk(DEVIO_MODE_TCP9100, "IP_127.8.8.8");
    char buffer[64];
    // Preset to 99, so the 0 below must have been written by the call.
    DWORD length = 99;
    UINT_PTR once[] = {reinterpret_cast<UINT_PTR>(buffer), sizeof buffer,
                       reinterpret_cast<UINT_PTR>(&length), 0};
    state->deviceId = "M";
    state->deviceIdLength = 1;
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_GET_DEVICE_ID, h, once), 0u);
    EXPECT_EQ(length, 0u) << "one byte counts as nothing";
    EXPECT_EQ(callsOf(10), 1) << "a time-out of 0 asks once";

    UINT_PTR patient[] = {reinterpret_cast<UINT_PTR>(buffer), sizeof buffer,
                          reinterpret_cast<UINT_PTR>(&length), 2000};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_GET_DEVICE_ID, h, patient), 0u);
    EXPECT_EQ(length, 0u);
    // The first call made one try; this one makes 2000 / 500 + 1 = 5.
    EXPECT_EQ(callsOf(10), 1 + 5) << "tries at 0, 500, 1000, 1500 and 2000 ms";
    // Four waits of 500 ms lie between five tries; there is none after the last.
    EXPECT_EQ(clock.sleptMs(), 2000u);

    state->deviceId = "MFG:X;MDL:Y;";
    // The twelve characters of the text without its terminator, well within the 64-byte buffer.
    state->deviceIdLength = 12;
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_GET_DEVICE_ID, h, patient), 0u);
    EXPECT_EQ(length, 12u);
}

TEST_F(Dispatcher, TransferMemory) {
    HANDLE h = openOk(DEVIO_MODE_STANDARD, "FILE" + pid);
    HANDLE memory = nullptr;
    DWORD allocated = 0;
    UINT_PTR alloc[] = {reinterpret_cast<UINT_PTR>(&memory), 16,
                        reinterpret_cast<UINT_PTR>(&allocated)};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_ALLOC, h, alloc), 0u);
    EXPECT_EQ(allocated, 16u);
    // Size 0 is refused before the handle is written, so memory still names the 16-byte block used
    // below.
    UINT_PTR zero[] = {reinterpret_cast<UINT_PTR>(&memory), 0, 0};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_ALLOC, h, zero), 87u);

    DWORD written = 0, read = 0;
    const char text[] = "0123456789";
    UINT_PTR write[] = {reinterpret_cast<UINT_PTR>(memory),   4,
                        reinterpret_cast<UINT_PTR>(text),     10,
                        reinterpret_cast<UINT_PTR>(&written), 0};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_MEMORY, h, write), 0u);
    EXPECT_EQ(written, 10u);
    // 8 + 10 = 18 runs over the 16 bytes, whereas the write at offset 4 ended at 14.
    UINT_PTR beyond[] = {reinterpret_cast<UINT_PTR>(memory),   8,
                         reinterpret_cast<UINT_PTR>(text),     10,
                         reinterpret_cast<UINT_PTR>(&written), 0};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_MEMORY, h, beyond), 87u) << "past the block's end";
    char back[10] = {};
    UINT_PTR readSlots[] = {reinterpret_cast<UINT_PTR>(memory), 4, reinterpret_cast<UINT_PTR>(back),
                            10, reinterpret_cast<UINT_PTR>(&read)};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_READ_MEMORY, h, readSlots), 0u);
    // The buffer has no room for a terminator, so the length is given.
    EXPECT_EQ(std::string(back, 10), "0123456789");

    // A block that a transfer holds locked is busy.
    state->lockTransferMemory = true;
    UINT_PTR transfer[] = {reinterpret_cast<UINT_PTR>(memory), 0, 16, 0, 0};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_TRANSFER_DATA, h, transfer), 0u);
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_MEMORY, h, write), 170u);
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_READ_MEMORY, h, readSlots), 170u);
    UINT_PTR freeWhileLocked[] = {reinterpret_cast<UINT_PTR>(&memory), 0};
    // The free is refused before anything changes, so the handle stays usable for the calls that
    // follow.
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_FREE, h, freeWhileLocked), 170u);
    EXPECT_TRUE(gmem::isLive(memory)) << "a block in use by a transfer is not freed";
    DWORD st = 0, done = 0;
    state->transferState = 1;
    // The memory slot is 0 here; the fake remembers which block it locked and unlocks that one.
    UINT_PTR check[] = {0, reinterpret_cast<UINT_PTR>(&st), 0, reinterpret_cast<UINT_PTR>(&done)};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_TRANSFER_CHECK, h, check), 0u);
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_WRITE_MEMORY, h, write), 0u);

    DWORD shrink = 20;
    // The slot holds the address of shrink, so the same array serves the second request after the
    // value changes. The first asks for 20 of 16 bytes and gets 6.
    UINT_PTR tooMuch[] = {reinterpret_cast<UINT_PTR>(&memory), reinterpret_cast<UINT_PTR>(&shrink)};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_FREE, h, tooMuch), 6u);
    shrink = 6;
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_FREE, h, tooMuch), 0u);
    // 16 - 6 = 10; the amount passed in is replaced by what is left.
    EXPECT_EQ(shrink, 10u) << "the new size";
    EXPECT_EQ(gmem::globalSize(memory), 10u);
    UINT_PTR freeAll[] = {reinterpret_cast<UINT_PTR>(&memory), 0};
    ASSERT_EQ(DeviceIO_IF(DEVIO_CODE_MEMORY_FREE, h, freeAll), 0u);
    EXPECT_EQ(memory, nullptr);
}

TEST_F(Dispatcher, SettingsPathReachesTheKinds) {
    // The new file must name the fake library too, or the open below would not reach it.
    suite.writeFile("mine.ini", settingsWithFakeKinds());
    UINT_PTR path[] = {reinterpret_cast<UINT_PTR>("mine.ini")};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_SET_INI_FILE, nullptr, path), 0u);
    // The path has to be set before this open, during which the kind receives it. The handle is
    // left to TearDown.
    openOk(DEVIO_MODE_STANDARD, "FILE" + pid);
    EXPECT_STREQ(state->settings, "mine.ini");
}

// The binding is the process's, so this case needs a process in which nothing bound it yet (as
// ctest runs every case).
TEST(DispatcherBinding, WithoutSettingsEveryOpenFailsWith1157) {
    // Without a settings file the dispatcher has nothing to bind from.
    TempSuite suite(std::nullopt);
    UINT_PTR path[] = {reinterpret_cast<UINT_PTR>("")};
    EXPECT_EQ(DeviceIO_IF(DEVIO_CODE_SET_INI_FILE, nullptr, path), 1157u);
    HANDLE h = nullptr;
    // The failed binding is reported by the named open function as well, not just by the call that
    // set the path.
    EXPECT_EQ(DevIO_OpenDevice(DEVIO_MODE_AUTO, nullptr, "IP_127.9.9.9", &h), 1157u);
}

} // namespace
