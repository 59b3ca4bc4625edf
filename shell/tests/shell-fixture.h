// The fixture of the shell's in-process tests: a temp suite folder with the fake engine and the
// test dialog module, an EngineScript for the engine's side, scripted UI services, and a Shell of
// either build started on it (offscreen).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <string>

#include "engine-dialog.h"
#include "engine-link.h"
#include "engine-script.h"
#include "main-frame.h"
#include "main-list.h"
#include "platform/os/loader.h"
#include "shell-test-helpers.h"
#include "shell.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"

namespace shelltest {

// The command line the setup tool starts Corvane with.
inline const std::string kCommandLine = "Arvel MFP 4200,192.0.2.7,MainProc_Fake.dll,Devices.txt";

// Page ids of the test dialog module.
enum TestPage {
    kAllKindsPage = 900,
    kTabPageA = 901,
    kTabPageB = 902,
    kListOnlyPage = 903,
};

// Puts copies of the built suite's INI files in place of the fixture's placement-only ones, for
// an engine that reads its own sections of them.
void useBuiltIniFiles(testsupport::TempSuite& suite);

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a shell of that build; true when it runs. The frame is ready when it returns.
    bool start(const shell::Variant& variant = shell::kCorvane,
               std::vector<std::string> arguments = {kCommandLine});
    // Closes the main window as the user does; true when it closed.
    bool closeWindow();
    // Ends the shell (window, engine, services) as the program's exit does.
    void stop();

    shell::MainFrame* frame() const { return m_shell->frame(); }
    shell::MainList* list() const { return frame()->list(); }
    HMODULE dialogs();

    // Delivers one message through the engine's callback, as an engine's immediate delivery
    // does; make builds the data block inside the batch.
    void deliverNow(int code, const std::function<void*()>& make);
    // Runs fn on the dialog once depth engine dialogs are open (from inside its modal loop).
    void whenDialogOpens(int depth, std::function<void(shell::EngineDialog*)> fn);

    std::unique_ptr<testsupport::TempSuite> m_suite;
    std::unique_ptr<EngineScript> script;
    std::unique_ptr<shell::Shell> m_shell;
    testsupport::ScriptedUi ui;
    platform::os::Module m_dialogs;
};

} // namespace shelltest
