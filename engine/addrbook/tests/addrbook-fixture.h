// The fixture of the tests that play the host for the address-book engines: a temp suite folder
// with the fake device library, scripted UI services, and both builds as test parameters.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine-host.h"
#include "fake-devora.h"
#include "platform/ui/services.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/memory.h"
#include "tools/semaphore.h"

namespace addrbooktest {

using enginetest::EngineHost;
using enginetest::FakeDevora;
using enginetest::lastMessage;
using enginetest::Message;

// What differs between the two builds, as the tests see it.
struct Build {
    const char* name;
    const char* module;
    int book;          // the fake device's book: 0 e-mail, 1 fax
    int entryImage;    // row image of an entry
    const char* value; // a value of an entry
    // Takes two counts in this order, entries then groups; the pattern below takes the entry count
    // alone. Both go through format().
    const char* entryStatus;
    const char* groupStatus;
};

inline const Build kEmail{"EMail",
                          "MainProc_Jessent.dll",
                          0,
                          6,
                          "smith@example.com",
                          "%d of 99 e-mail addresses, %d of 20 groups",
                          "%d of 99 e-mail addresses"};
inline const Build kFax{"Fax",
                        "MainProc_Quentor.dll",
                        1,
                        8,
                        "0123 456-789",
                        "%d of 99 fax numbers, %d of 20 groups",
                        "%d of 99 fax numbers"};

inline std::string commandLine(const Build& b, const std::string& address = "127.0.0.9",
                               const std::string& model = "Arvel MFP 4200") {
    return model + "," + address + "," + b.module + ",DiscoveryPrinterInfo.txt";
}

class AddrbookTest : public ::testing::TestWithParam<const Build*> {
protected:
    const Build& b() const { return *GetParam(); }

    void SetUp() override {
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite = std::make_unique<testsupport::TempSuite>();
        // The device library goes into the suite before FakeDevora is constructed, and the engine
        // comes last, when both the UI and the device are in place.
        m_suite->addModule("enginefakedevora", "libdevora.so");
        std::ifstream host(testsupport::TempSuite::builtSuiteDir() / "Corvane.ini",
                           std::ios::binary);
        m_suite->writeFile("Corvane.ini", std::string(std::istreambuf_iterator<char>(host), {}));
        m_ui = std::make_unique<testsupport::ScriptedUi>();
        platform::ui::install(m_ui.get());
        m_devora = std::make_unique<FakeDevora>();
        ASSERT_TRUE(*m_devora);
        m_devora->reset();
        m_host = std::make_unique<EngineHost>(b().module);
        ASSERT_TRUE(m_host->loaded());
        // Taken after the engine is loaded and before init, so TearDown holds the engine only to
        // the blocks it took while it worked.
        m_blocksBefore = GlobalAreaCount();
    }

    void TearDown() override {
        // GoogleTest calls TearDown even when an ASSERT in SetUp stopped it early, so the host and
        // the device may still be null here.
        if (m_host) {
            m_host->request(ENGINE_REQ_TERMINATE);
            EXPECT_EQ(GlobalAreaCount(), m_blocksBefore); // every block came back
            EXPECT_TRUE(m_host->repliesWellFormed());
            EXPECT_TRUE(m_host->releasesSucceeded());
        }
        if (m_devora) {
            // An exchange still under way ends before the fake's state is reset under it.
            m_devora->waitIdle();
            m_devora->reset();
        }
        // The engine host goes while the scripted UI is still installed.
        m_host.reset();
        platform::ui::install(nullptr);
    }

    std::vector<Message> start() {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_EQ(m_host->init(commandLine(b())), 1);
        return m_host->take();
    }

    // Initialises the engine and reads the device's address book.
    std::vector<Message> startAndRead() {
        start();
        EXPECT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
        EXPECT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
        m_devora->waitIdle();
        return m_host->take();
    }

    // Members are destroyed in reverse order, so the suite folder outlives the device and the
    // engine host that were set up from it.
    std::unique_ptr<testsupport::TempSuite> m_suite;
    std::unique_ptr<testsupport::ScriptedUi> m_ui;
    std::unique_ptr<FakeDevora> m_devora;
    std::unique_ptr<EngineHost> m_host;
    DWORD m_blocksBefore = 0;
};

// A pattern with a single %d ignores b, as printf evaluates surplus arguments and drops them. With
// kEmail.entryStatus, 40 and 2 the result is "40 of 99 e-mail addresses, 2 of 20 groups". Text
// beyond 127 characters is cut.
inline std::string format(const char* pattern, int a, int b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

} // namespace addrbooktest
