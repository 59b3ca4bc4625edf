// Memshare over the real shared-information library, loaded by key from a test suite folder:
// the marks it sets, one counted binding per key, and calls from worker threads while other
// handles are opened and closed.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lmshare/lmshare.h"
#include "memshare/memshare.h"
#include "monitor-fake.h"
#include "platform/os/loader.h"

namespace fs = std::filesystem;

namespace {

// A suite folder of links to the built suite with a Brisolt.ini of the tests' own.
class SuiteFolder : public ::testing::Environment {
public:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "memshare-suite-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so the pattern holds the real folder
        // name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        for (const auto& entry : fs::directory_iterator(SUITE_DIR)) {
            // The built suite's own ini must not be linked: the stream below would write through
            // the link and overwrite the original.
            if (entry.path().filename() != "Brisolt.ini") {
                fs::create_symlink(entry.path(), m_folder / entry.path().filename());
            }
        }
        fs::create_symlink(FAKESHARE_LIBRARY, m_folder / "libfakeshare.so");
        std::ofstream ini(m_folder / "Brisolt.ini");
        // TestA and TestB spell one library differently, as do FakeA and FakeB, so tests can hold
        // two keys on the same library. Missing names a file that does not exist, and Outside a
        // path leading out of the suite folder.
        ini << "[Memshare_AccInfo]\r\n"
               "DLL_TestA=lmshare100.dll\r\n"
               "DLL_TestB=LMSHARE100.DLL\r\n"
               "DLL_FakeA=fakeshare.dll\r\n"
               "DLL_FakeB=FakeShare\r\n"
               "DLL_Missing=nosuchlibrary.dll\r\n"
               "DLL_Outside=../lmshare100.dll\r\n";
        // Closed here so the text is on disk before the first open looks up a key.
        ini.close();
        ::setenv("VERIRID_SUITE_DIR", m_folder.c_str(), 1);
        // A printer look-up must fail at once rather than wait for a scheduler.
        ::setenv("CUPS_SERVER", "127.0.0.1:9", 1);
    }
    // Removes the links themselves, not the built files they point to.
    void TearDown() override { fs::remove_all(m_folder); }

private:
    fs::path m_folder;
};

// Registered during static initialisation, so SetUp runs before the first test. GoogleTest takes
// ownership and deletes the object.
const auto* g_suite = ::testing::AddGlobalTestEnvironment(new SuiteFolder);

// The process id separates parallel test runs and the counter separates calls: process 4711 gets
// USB_ms_4711_1, then USB_ms_4711_2. No test therefore meets marks left in another test's block.
std::string uniquePort() {
    static std::atomic<int> n{0};
    return "USB_ms_" + std::to_string(getpid()) + "_" + std::to_string(++n);
}

// True while the stand-in shared-information library is loaded in this process.
bool fakeLoaded() {
    const auto path = platform::os::resolveModuleName("fakeshare.dll");
    // RTLD_NOLOAD returns a handle only when the library is already loaded, so asking does not
    // load it. A successful call still adds a reference, which the dlclose below gives back;
    // without that the library would stay loaded and later checks would fail.
    void* h = path ? ::dlopen(path->c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (h == nullptr) {
        return false;
    }
    ::dlclose(h);
    return true;
}

// The block of a port seen through the library directly, as another application would.
class DirectShare {
public:
    // Every failure leaves the handle null, so a test has to check it before calling presence,
    // operations or suiteCount, which do not check it themselves.
    explicit DirectShare(const std::string& port) {
        m_library = ::dlopen((std::string(SUITE_DIR) + "/liblmshare100.so").c_str(), RTLD_NOW);
        if (m_library == nullptr) {
            return;
        }
        auto open =
            reinterpret_cast<LMSHARE_OPEN_BY_PORT>(::dlsym(m_library, "GetShareInformationEx"));
        m_free = reinterpret_cast<LMSHARE_FREE>(::dlsym(m_library, "FreeShareInformation"));
        m_status =
            reinterpret_cast<LMSHARE_GET_STATUS>(::dlsym(m_library, "AP_GetApplicationStatus"));
        m_count = reinterpret_cast<LMSHARE_GET_EXIST_NUMBER>(
            ::dlsym(m_library, "AP_GetApplicationExistNumber"));
        on = reinterpret_cast<LMSHARE_STATUS_CHANGE>(::dlsym(m_library, "AP_ApplicationStatusOn"));
        off =
            reinterpret_cast<LMSHARE_STATUS_CHANGE>(::dlsym(m_library, "AP_ApplicationStatusOff"));
        // Set back to null on failure so the destructor does not free a block that was never
        // opened.
        if (open != nullptr && open(port.c_str(), &handle) != 1) {
            handle = nullptr;
        }
    }
    ~DirectShare() {
        // The block is freed before the library is closed, because m_free points into that
        // library.
        if (handle != nullptr) {
            m_free(handle);
        }
        if (m_library != nullptr) {
            ::dlclose(m_library);
        }
    }
    DWORD presence() {
        DWORD p = 0, o = 0;
        // 0xDEAD marks a failed call, so it cannot pass for a block with no marks, which reads 0.
        return m_status(handle, &p, &o) == 1 ? p : 0xDEAD;
    }
    DWORD operations() {
        DWORD p = 0, o = 0;
        return m_status(handle, &p, &o) == 1 ? o : 0xDEAD;
    }
    DWORD suiteCount() {
        DWORD c = 0;
        return m_count(handle, 2, &c) == 1 ? c : 0xDEAD;
    }

    LMSHARE_HANDLE handle = nullptr;
    // Public so that a test can set and clear marks in the role of another application.
    LMSHARE_STATUS_CHANGE on = nullptr;
    LMSHARE_STATUS_CHANGE off = nullptr;

private:
    void* m_library = nullptr;
    LMSHARE_FREE m_free = nullptr;
    LMSHARE_GET_STATUS m_status = nullptr;
    LMSHARE_GET_EXIST_NUMBER m_count = nullptr;
};

} // namespace

// Follows the marks through a second view of the same block. The view stays open beyond the close,
// so it can still read what the close left behind.
TEST(MemshareOpen, ByPortMarksThePresenceAndCloseClearsEveryMark) {
    const std::string port = uniquePort();
    MEMSHARE_HANDLE* h = Memshare_Open(port.c_str(), "", "TestA");
    ASSERT_NE(h, nullptr);
    DirectShare other(port);
    ASSERT_NE(other.handle, nullptr);
    EXPECT_EQ(other.presence(), MEMSHARE_SUITE_BIT);
    EXPECT_EQ(other.suiteCount(), 1u);

    ASSERT_EQ(Memshare_SetOpRun(h), 1);
    EXPECT_EQ(other.operations(), MEMSHARE_SUITE_BIT);
    EXPECT_EQ(Memshare_IsPanelRunning(h), 0); // the suite's own mark does not count
    // Bit 0x8 in the second mask plays another application's operation; IsPanelRunning has to
    // follow it while the suite's own mark stays set throughout.
    ASSERT_EQ(other.on(other.handle, 0, 0x8), 1);
    EXPECT_EQ(Memshare_IsPanelRunning(h), 1);
    ASSERT_EQ(other.off(other.handle, 0, 0x8), 1);
    EXPECT_EQ(Memshare_IsPanelRunning(h), 0);

    ASSERT_EQ(Memshare_Close(&h), 1);
    EXPECT_EQ(h, nullptr);
    // ClearOpRun was not called, so these zeros show that closing clears the operation mark as
    // well as the presence mark.
    EXPECT_EQ(other.presence(), 0u);
    EXPECT_EQ(other.operations(), 0u);
    EXPECT_EQ(other.suiteCount(), 0u);
}

TEST(MemshareOpen, LanguageMonitorWorkingIsReported) {
    const std::string port = uniquePort();
    MEMSHARE_HANDLE* h = Memshare_Open(port.c_str(), nullptr, "TestB");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Memshare_IsLmRunning(h), 0);
    // Plays the monitor's side of the same port, so its words can be changed while the handle is
    // open.
    lmshare::testing::MonitorFake monitor(port);
    ASSERT_TRUE(monitor.ok());
    monitor.update([](lmshare::Block& b) { b.monitorWord2 = 1; });
    EXPECT_EQ(Memshare_IsLmRunning(h), 1);
    // The first word set and the second cleared must read as not running, which pins the answer to
    // the second word.
    monitor.update([](lmshare::Block& b) {
        b.monitorWord1 = 1;
        b.monitorWord2 = 0;
    });
    EXPECT_EQ(Memshare_IsLmRunning(h), 0);
    Memshare_Close(&h);
}

TEST(MemshareOpen, RefusalsGiveNoHandle) {
    const std::string port = uniquePort();
    // Without a port and a printer name the open stops before any library is looked up, whether
    // the names are null or empty.
    EXPECT_EQ(Memshare_Open(nullptr, nullptr, "TestA"), nullptr);
    EXPECT_EQ(Memshare_Open("", "", "TestA"), nullptr);
    EXPECT_EQ(Memshare_Open(port.c_str(), "", "Unknown"), nullptr);
    EXPECT_EQ(Memshare_Open(port.c_str(), "", "Missing"), nullptr);
    EXPECT_EQ(Memshare_Open(port.c_str(), "", "Outside"), nullptr);
    // 256 characters are one more than the longest key accepted, 255.
    EXPECT_EQ(Memshare_Open(port.c_str(), "", std::string(256, 'k').c_str()), nullptr);
    EXPECT_EQ(Memshare_Open(",", "", "TestA"), nullptr);
    // A printer name that fails is not retried by port.
    EXPECT_EQ(Memshare_Open(port.c_str(), "NoSuchQueue", "TestA"), nullptr);
    EXPECT_EQ(Memshare_Open("!refused", "", "FakeA"), nullptr);
    EXPECT_FALSE(fakeLoaded()); // a failed open lets go of its binding
}

TEST(MemshareClose, NullOrUnknownHandlesAreRefused) {
    EXPECT_EQ(Memshare_Close(nullptr), 0);
    MEMSHARE_HANDLE* none = nullptr;
    EXPECT_EQ(Memshare_Close(&none), 0);
    MEMSHARE_HANDLE* h = Memshare_Open(uniquePort().c_str(), "", "TestA");
    ASSERT_NE(h, nullptr);
    // Close sets only the pointer it is given to null, so this copy keeps the old value and can
    // play a caller that missed the close.
    MEMSHARE_HANDLE* copy = h;
    ASSERT_EQ(Memshare_Close(&h), 1);
    EXPECT_EQ(Memshare_Close(&copy), 0);
    EXPECT_NE(copy, nullptr); // an unknown handle is left as it is
    EXPECT_EQ(Memshare_SetOpRun(copy), 0);
    EXPECT_EQ(Memshare_IsPanelRunning(copy), 0);
    char buffer[8];
    EXPECT_EQ(Memshare_GetDevicePassword(copy, buffer, sizeof buffer), 0);
}

// The handles use different keys but the same port, so what one stores the other must read from
// the shared block.
TEST(MemsharePassword, CachedPasswordRoundTrip) {
    const std::string port = uniquePort();
    MEMSHARE_HANDLE* setter = Memshare_Open(port.c_str(), "", "TestA");
    MEMSHARE_HANDLE* getter = Memshare_Open(port.c_str(), "", "TestB");
    ASSERT_NE(setter, nullptr);
    ASSERT_NE(getter, nullptr);
    char buffer[64];
    // Filled with 'x' so the check below can tell that all 64 bytes were cleared, not just the
    // first.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Memshare_GetDevicePassword(getter, buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));

    ASSERT_EQ(Memshare_SetDevicePassword(setter, "s3cret"), 1);
    ASSERT_EQ(Memshare_GetDevicePassword(getter, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "s3cret");
    // Three bytes cannot hold the six characters and their terminator, so the call fails instead
    // of cutting the password.
    EXPECT_EQ(Memshare_GetDevicePassword(getter, buffer, 3), 0);
    EXPECT_EQ(Memshare_GetDevicePassword(getter, buffer, 0), 0);
    // A password of 32 characters is refused.
    EXPECT_EQ(Memshare_SetDevicePassword(setter, std::string(32, 'p').c_str()), 0);

    // A null password removes the stored one, so the next read fails as it did at the start.
    ASSERT_EQ(Memshare_SetDevicePassword(setter, nullptr), 1);
    EXPECT_EQ(Memshare_GetDevicePassword(getter, buffer, sizeof buffer), 0);
    Memshare_Close(&setter);
    Memshare_Close(&getter);
}

TEST(MemshareBinding, OneCountedBindingPerKeyUnloadedWithItsLastHandle) {
    // Two handles share the binding of FakeA and the third has its own for FakeB, though both keys
    // name one library.
    MEMSHARE_HANDLE* a1 = Memshare_Open(uniquePort().c_str(), "", "FakeA");
    MEMSHARE_HANDLE* a2 = Memshare_Open(uniquePort().c_str(), "", "FakeA");
    MEMSHARE_HANDLE* b1 = Memshare_Open(uniquePort().c_str(), "", "FakeB");
    ASSERT_NE(a1, nullptr);
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(b1, nullptr);
    EXPECT_TRUE(fakeLoaded());

    // Closing one key's handles leaves the other key's handles working.
    ASSERT_EQ(Memshare_Close(&a1), 1);
    ASSERT_EQ(Memshare_Close(&a2), 1);
    // Both FakeA handles are gone, yet the FakeB binding still keeps the library loaded.
    EXPECT_TRUE(fakeLoaded());
    EXPECT_EQ(Memshare_SetOpRun(b1), 1);
    EXPECT_EQ(Memshare_ClearOpRun(b1), 1);
    ASSERT_EQ(Memshare_Close(&b1), 1);
    EXPECT_FALSE(fakeLoaded());

    // Opening the first key again after the unload must load the library afresh, not reuse entry
    // points of the one that is gone.
    MEMSHARE_HANDLE* again = Memshare_Open(uniquePort().c_str(), "", "FakeA");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Memshare_SetOpRun(again), 1);
    Memshare_Close(&again);
    EXPECT_FALSE(fakeLoaded());
}

TEST(MemshareBinding, MissingEntriesAnswerAsTheyShould) {
    MEMSHARE_HANDLE* h = Memshare_Open(uniquePort().c_str(), "", "FakeA");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Memshare_IsLmRunning(h), 0);
    EXPECT_EQ(Memshare_IsPanelRunning(h), 0);
    EXPECT_EQ(Memshare_SetOpRun(h), 1);
    EXPECT_EQ(Memshare_ClearOpRun(h), 1);
    EXPECT_EQ(Memshare_SetDevicePassword(h, "x"), 0);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Memshare_GetDevicePassword(h, buffer, sizeof buffer), 0);
    // The buffer is cleared even though the library has no password entry.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0'));
    EXPECT_EQ(Memshare_Close(&h), 1);
}

// One thread keeps using a single handle while the main thread opens and closes others on the same
// key and on a second one. Any wrong answer is counted, since a disturbed binding would show up
// there.
TEST(MemshareThreads, WorkerCallsStaySafeWhileOtherHandlesComeAndGo) {
    const std::string port = uniquePort();
    MEMSHARE_HANDLE* worker = Memshare_Open(port.c_str(), "", "TestA");
    ASSERT_NE(worker, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread callback([&] {
        while (!stop) {
            // IsPanelRunning must give 0 although SetOpRun has just set a mark, because the
            // suite's own bit is left out.
            if (Memshare_SetOpRun(worker) != 1 || Memshare_IsPanelRunning(worker) != 0 ||
                Memshare_ClearOpRun(worker) != 1) {
                ++failures;
            }
        }
    });
    for (int i = 0; i < 100; ++i) {
        // Odd rounds use the worker's own key and even rounds the other one, so 50 closes drop a
        // reference to the binding the worker depends on.
        MEMSHARE_HANDLE* other = Memshare_Open(uniquePort().c_str(), "", i % 2 ? "TestA" : "TestB");
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(Memshare_SetOpRun(other), 1);
        EXPECT_EQ(Memshare_Close(&other), 1);
    }
    stop = true;
    // Joined before the count is read and the handle closed, so no call is still under way.
    callback.join();
    EXPECT_EQ(failures.load(), 0);
    Memshare_Close(&worker);
}

TEST(MemshareThreads, CloseWhileAWorkerStillCallsIsSafe) {
    MEMSHARE_HANDLE* h = Memshare_Open(uniquePort().c_str(), "", "FakeB");
    ASSERT_NE(h, nullptr);
    // Close sets h to null, so the worker gets its own copy of the pointer and goes on calling
    // with it.
    MEMSHARE_HANDLE* const seen = h;
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::thread callback([&] {
        while (!stop) {
            Memshare_SetOpRun(seen);
            Memshare_ClearOpRun(seen);
            // Set after a full round of calls, so the main thread closes the handle only once the
            // worker is really using it.
            started = true;
        }
    });
    while (!started) {
        std::this_thread::yield();
    }
    ASSERT_EQ(Memshare_Close(&h), 1);
    // The worker may be inside a call when the close comes; afterwards the old pointer is simply
    // unknown and gives 0.
    EXPECT_EQ(Memshare_SetOpRun(seen), 0);
    stop = true;
    callback.join();
    // The worker's late calls must not have kept the binding, and with it the library, alive.
    EXPECT_FALSE(fakeLoaded());
}

TEST(MemshareMisc, AddressLookupAnswersWithoutFilling) {
    char buffer[16] = "unchanged";
    EXPECT_EQ(Memshare_GetIPAddressFromLogicalPrinterName("Queue", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_EQ(Memshare_GetIPAddressFromLogicalPrinterName("", buffer, sizeof buffer), 0);
    EXPECT_EQ(Memshare_GetIPAddressFromLogicalPrinterName("Queue", nullptr, 16), 0);
    EXPECT_EQ(Memshare_GetIPAddressFromLogicalPrinterName("Queue", buffer, 0), 0);
}
