// The fixture of the tests that play the host shell for MainProc_Faldor: a temp suite folder,
// scripted UI services and the engine loaded by name, with the helpers that read the messages
// it sends (the last list, a page's last copy, a control's text and items).
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine-fixture.h"
#include "profile-fixture.h"
#include "testsupport/peer-process.h"
#include "tools/memory.h"

namespace profiletest {

using namespace enginetest;

inline constexpr const char* kEngine = "MainProc_Faldor.dll";

inline const Message* lastOf(const std::vector<Message>& messages, int code) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->code == code) {
            return &*it;
        }
    }
    return nullptr;
}

// The last copy of a page's dialog (opened or updated) among the messages.
inline const DialogCopy* lastPage(const std::vector<Message>& messages, int pageId) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if ((it->code == ENGINE_MSG_OPEN_DIALOG || it->code == ENGINE_MSG_UPDATE_DIALOG) &&
            it->dialog.pageId == pageId) {
            return &it->dialog;
        }
    }
    return nullptr;
}

// A file of the per-user runtime folder (where the device-list file lies).
inline std::filesystem::path runtimeFile(const std::string& name) {
    char folder[512] = {};
    GetTempDirPath(folder, sizeof folder);
    return std::filesystem::path(folder) / name;
}

inline std::string textOf(const DialogCopy* page, int controlId) {
    const DialogCopy::Control* c = page ? page->control(controlId) : nullptr;
    return c && c->text ? *c->text : std::string("<none>");
}

inline std::vector<std::string> itemsOf(const DialogCopy* page, int controlId) {
    const DialogCopy::Control* c = page ? page->control(controlId) : nullptr;
    return c ? c->items : std::vector<std::string>{};
}

class HostedEngine : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        // No print server of the machine takes part: no local queue serves the test devices.
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite = std::make_unique<testsupport::TempSuite>();
        platform::ui::install(&ui);
    }
    void TearDown() override {
        if (m_host) {
            m_host->request(ENGINE_REQ_TERMINATE);
            EXPECT_EQ(GlobalAreaCount(), m_blocksBefore); // every block came back
            EXPECT_TRUE(m_host->repliesWellFormed());
            EXPECT_TRUE(m_host->releasesSucceeded());
        }
        m_host.reset();
        platform::ui::install(nullptr);
    }

    // Loads the engine.
    void load() {
        m_host = std::make_unique<EngineHost>(kEngine);
        ASSERT_TRUE(m_host->loaded());
        m_blocksBefore = GlobalAreaCount();
    }

    // Initialises with the model and the address and reads the device; the messages of the read.
    virtual std::vector<Message> startAndRead(const std::string& model,
                                              const std::string& address) {
        EXPECT_EQ(m_host->init(model + "," + address + "," + kEngine + ",DiscoveryPrinterInfo.txt"),
                  1);
        m_host->take();
        EXPECT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
        EXPECT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
        std::vector<Message> read = m_host->take();
        keepList(read);
        return read;
    }

    // Selects the main-list row showing a name (the shell shows the rows last first).
    void select(const std::string& name) {
        const ListCopy& list = m_list;
        for (size_t i = 0; i < list.rows.size(); ++i) {
            if (!list.rows[i].empty() && list.rows[i][0] == name) {
                ASSERT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK,
                                       static_cast<int>(list.rows.size() - 1 - i)),
                          1);
                return;
            }
        }
        FAIL() << name << " is not in the list";
    }
    // Keeps the last list the engine sent.
    void keepList(const std::vector<Message>& messages) {
        if (const Message* refresh = lastOf(messages, ENGINE_MSG_LIST_REFRESH)) {
            m_list = refresh->list;
        }
    }

    // Adds the Dalvey model (a 25-column family) to the suite's Brisolt.ini of the test.
    void addDalveyModel() {
        std::string ini = testsupport::readFile(
            (testsupport::TempSuite::builtSuiteDir() / "Brisolt.ini").string());
        auto insertAfter = [&](const std::string& section, const std::string& lineText) {
            size_t at = ini.find(section);
            ASSERT_NE(at, std::string::npos);
            at = ini.find("\r\n", at) + 2;
            ini.insert(at, lineText);
        };
        insertAfter("[Target]", kDalveyTarget);
        insertAfter("[Memshare_AccInfo]", "DLL_Dalvey=lmshare100.dll\r\n");
        m_suite->writeFile("Brisolt.ini", ini);
    }

    std::unique_ptr<testsupport::TempSuite> m_suite;
    testsupport::ScriptedUi ui;
    std::unique_ptr<EngineHost> m_host;
    ListCopy m_list;
    DWORD m_blocksBefore = 0;
};

} // namespace profiletest
