// The fixture of the tests that play the host for the test engine: a temp suite folder holding
// the test engine and the fake device library, scripted UI services, and control of the fake.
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
#include "platform/os/loader.h"
#include "platform/ui/services.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"
#include "tools/ini.h"
#include "tools/memory.h"
#include "tools/semaphore.h"

namespace enginetest {

inline constexpr const char* kEngineModule = "MainProc_TestEngine.dll";
inline constexpr const char* kModel = "Arvel MFP 4200";
inline constexpr const char* kAddress = "127.0.0.9";
inline const std::string kCommandLine =
    std::string(kModel) + "," + kAddress + ",MainProc_TestEngine.dll,DiscoveryPrinterInfo.txt";

// One profile row of the device's 25-column list.
inline std::string profileRow(const std::string& number, const std::string& name,
                              const std::string& protocol = "FTP",
                              const std::string& url = "ftp://192.0.2.1/in") {
    return number + "," + name + "," + protocol + "," + url +
           ",21,1,scanner,secret,0,0,0,scan,1,PDF,MEDIUM,300,PDF,MEDIUM,300,PDF,,300,3,A4,0\r\n";
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        // No print server of the machine takes part: no local queue serves the test devices.
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite = std::make_unique<testsupport::TempSuite>();
        m_suite->addModule("mainproc_testengine", "libmainproc_testengine.so");
        m_suite->addModule("enginefakedevora", "libdevora.so");
        m_suite->addModule("brisoltdlgresenginetest", "libbrisoltdlgresenu.so");
        // The host file the tests change is a copy of the suite's own.
        std::ifstream host(testsupport::TempSuite::builtSuiteDir() / "Corvane.ini",
                           std::ios::binary);
        m_suite->writeFile("Corvane.ini", std::string(std::istreambuf_iterator<char>(host), {}));
        m_ui = std::make_unique<testsupport::ScriptedUi>();
        platform::ui::install(m_ui.get());
        m_devora = std::make_unique<FakeDevora>();
        ASSERT_TRUE(*m_devora);
        m_devora->reset();
        m_host = std::make_unique<EngineHost>(kEngineModule);
        ASSERT_TRUE(m_host->loaded());
        m_blocksBefore = GlobalAreaCount();
    }

    void TearDown() override {
        if (m_host) {
            m_host->request(ENGINE_REQ_TERMINATE);
            // Every block the engine handed out has come back.
            EXPECT_EQ(GlobalAreaCount(), m_blocksBefore);
        }
        if (m_devora) {
            m_devora->reset();
        }
        m_host.reset();
        platform::ui::install(nullptr);
    }

    // A file of the per-user runtime folder (where the device-list file lies).
    static std::filesystem::path runtimeFile(const std::string& name) {
        char folder[512] = {};
        GetTempDirPath(folder, sizeof folder);
        return std::filesystem::path(folder) / name;
    }

    // Initialises the engine with the test command line; the messages of request 0 are taken.
    std::vector<Message> start(const std::string& commandLine = kCommandLine) {
        EXPECT_EQ(m_host->init(commandLine), 1);
        return m_host->take();
    }

    // Runs request 8 and waits for the read callback's end of the progress page.
    std::vector<Message> readDevice() {
        std::vector<Message> all;
        EXPECT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
        EXPECT_TRUE(m_host->waitFor(ENGINE_MSG_END_DIALOG));
        m_devora->waitIdle(); // the worker has returned from the engine's callback
        return m_host->take();
    }

    std::unique_ptr<testsupport::TempSuite> m_suite;
    std::unique_ptr<testsupport::ScriptedUi> m_ui;
    std::unique_ptr<FakeDevora> m_devora;
    std::unique_ptr<EngineHost> m_host;
    DWORD m_blocksBefore = 0;
};

// The operation bits of a port's shared-information block (the suite's mark is bit 4).
class PortShare {
public:
    explicit PortShare(const std::string& port) : m_module("lmshare100.dll") {
        using Open = BOOL (*)(const char*, void**);
        if (auto open = m_module.symbol<Open>("GetShareInformationEx")) {
            open(port.c_str(), &m_handle);
        }
    }
    ~PortShare() {
        using Free = BOOL (*)(void*);
        if (auto release = m_module.symbol<Free>("FreeShareInformation"); release && m_handle) {
            release(m_handle);
        }
    }
    DWORD operations() const {
        using Get = BOOL (*)(void*, DWORD*, DWORD*);
        DWORD presence = 0, operations = 0;
        if (auto get = m_module.symbol<Get>("AP_GetApplicationStatus"); get && m_handle) {
            get(m_handle, &presence, &operations);
        }
        return operations;
    }
    // Another application marks the port busy (bit 2) or lets it go.
    void setOtherBusy(bool busy) const {
        using Set = BOOL (*)(void*, DWORD, DWORD);
        auto set =
            m_module.symbol<Set>(busy ? "AP_ApplicationStatusOn" : "AP_ApplicationStatusOff");
        if (set && m_handle) {
            set(m_handle, 0, 2);
        }
    }

private:
    platform::os::Module m_module;
    void* m_handle = nullptr;
};

// The messages of one code.
inline std::vector<const Message*> ofCode(const std::vector<Message>& messages, int code) {
    std::vector<const Message*> out;
    for (const Message& m : messages) {
        if (m.code == code) {
            out.push_back(&m);
        }
    }
    return out;
}

inline std::vector<int> codes(const std::vector<Message>& messages) {
    std::vector<int> out;
    for (const Message& m : messages) {
        out.push_back(m.code);
    }
    return out;
}

} // namespace enginetest
