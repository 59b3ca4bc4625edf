// The fixture of the tests that play the host for the PIN engine: a temp suite folder holding the
// fake device library with job accounts, scripted UI services, and the engine loaded by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "devora/devora.h"
#include "engine-fixture.h"
#include "engine-host.h"
#include "langload/langload.h"

namespace pintest {

using namespace enginetest;

inline constexpr const char* kPinEngine = "MainProc_Durnell.dll";
inline const std::string kPinCommandLine =
    "Arvel MFP 4200,127.0.0.9,MainProc_Durnell.dll,DiscoveryPrinterInfo.txt";
inline constexpr const char* kAllFunctions =
    "PRINT,COLOR,SCANTOEMAIL,SCANTOSERVER,FAX,SCANTOUSBMEMORY";

// A device list text: the header with the count and the functions, then the rows.
inline std::string pinList(const std::string& functions, const std::string& rows, int most = 100) {
    return "ID=0-999999999(" + std::to_string(most) + ")" +
           (functions.empty() ? "" : "," + functions) + "\r\n" + rows;
}

// The device most tests start from: the reserved account 0 and two accounts.
inline const std::string kDevice =
    pinList(kAllFunctions, "#0,ORDER_ID,Enable,Enable,Enable,Enable,Enable,Enable\r\n"
                           "#1234,Enable,Disable,Enable,Disable,Enable,Disable\r\n"
                           "#5678,Enable,Enable,Disable,Disable,Disable,Disable\r\n");

// The text of a string id of the suite's English string module (for texts other engines share).
inline std::string str(int id) {
    HMODULE module = VQLoadLanguageDLL("BrisoltStrRes%s.dll");
    char text[512] = {};
    VQLoadString(module, static_cast<UINT>(id), text, sizeof text);
    VQFreeLanguageDLL(module);
    return text;
}

// A list's rows as the shell shows them (the definition's last row at the top).
inline std::vector<std::vector<std::string>> shown(const ListCopy& list) {
    return {list.rows.rbegin(), list.rows.rend()};
}

// The first cells of the shown rows, joined by blanks.
inline std::string shownNumbers(const ListCopy& list) {
    std::string out;
    for (const auto& row : shown(list)) {
        out += (out.empty() ? "" : " ") + (row.empty() ? std::string() : row[0]);
    }
    return out;
}

class PinEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        SemaphoreControlBegin();
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite = std::make_unique<testsupport::TempSuite>();
        m_suite->addModule("enginefakedevora", "libdevora.so");
        m_ui = std::make_unique<testsupport::ScriptedUi>();
        platform::ui::install(m_ui.get());
        m_devora = std::make_unique<FakeDevora>();
        ASSERT_TRUE(*m_devora);
        m_devora->reset();
        m_devora->setAccounts(kDevice);
        m_host = std::make_unique<EngineHost>(kPinEngine);
        ASSERT_TRUE(m_host->loaded());
        m_blocksBefore = GlobalAreaCount();
    }

    void TearDown() override {
        if (m_host) {
            m_host->request(ENGINE_REQ_TERMINATE);
            EXPECT_TRUE(m_host->repliesWellFormed());
            EXPECT_TRUE(m_host->releasesSucceeded());
            // Every block the engine handed out has come back.
            EXPECT_EQ(GlobalAreaCount(), m_blocksBefore);
        }
        if (m_devora) {
            m_devora->reset();
        }
        m_host.reset();
        platform::ui::install(nullptr);
    }

    static std::filesystem::path runtimeFile(const std::string& name) {
        char folder[512] = {};
        GetTempDirPath(folder, sizeof folder);
        return std::filesystem::path(folder) / name;
    }

    // The messages delivered since the last take; the menu states they carry are kept.
    std::vector<Message> take() {
        std::vector<Message> messages = m_host->take();
        if (const Message* bar = lastMessage(messages, ENGINE_MSG_MENU_BAR)) {
            m_menu = bar->menu;
        }
        return messages;
    }

    // Takes the messages and keeps the last one of a code (code 0 when there is none).
    Message takeLast(int code) {
        std::vector<Message> messages = take();
        const Message* last = lastMessage(messages, code);
        return last ? *last : Message{};
    }

    std::vector<Message> start(const std::string& commandLine = kPinCommandLine) {
        EXPECT_EQ(m_host->init(commandLine), 1);
        return take();
    }

    // Request 8: the first read, until the read callback has delivered the list.
    std::vector<Message> readDevice() {
        EXPECT_EQ(m_host->request(ENGINE_REQ_FRAME_READY), 1);
        EXPECT_TRUE(m_host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH));
        m_devora->waitIdle();
        return take();
    }

    // Starts the engine and reads the device; the list as the read showed it.
    ListCopy startAndRead() {
        start();
        std::vector<Message> read = readDevice();
        const Message* list = lastMessage(read, ENGINE_MSG_LIST_REFRESH);
        EXPECT_NE(list, nullptr);
        return list ? list->list : ListCopy{};
    }

    // Selects the row shown at that place and runs a command; the messages of the command.
    std::vector<Message> onRow(int shownRow, int commandId) {
        select(shownRow);
        EXPECT_EQ(m_host->command(commandId), 1);
        return take();
    }
    void select(int shownRow) {
        EXPECT_EQ(m_host->list(ENGINE_EVENT_LIST_CLICK, shownRow), 1);
        take();
    }

    // Whether a command is enabled, as the menu states the engine sent last say.
    bool enabled(int commandId) const {
        const MenuCopy::Item* item = m_menu.find(commandId);
        EXPECT_NE(item, nullptr) << commandId;
        return item && item->enabled;
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& box : m_ui->messageBoxes()) {
            out.push_back(box.text);
        }
        return out;
    }

    std::unique_ptr<testsupport::TempSuite> m_suite;
    std::unique_ptr<testsupport::ScriptedUi> m_ui;
    std::unique_ptr<FakeDevora> m_devora;
    std::unique_ptr<EngineHost> m_host;
    DWORD m_blocksBefore = 0;
    MenuCopy m_menu;
};

} // namespace pintest
