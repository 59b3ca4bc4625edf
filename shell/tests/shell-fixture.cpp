// The in-process shell fixture.
#include "shell-fixture.h"

#include <QApplication>
#include <QTimer>

#include "testsupport/peer-process.h"
#include "testsupport/qt-application.h"
#include "windows.h"

namespace shelltest {

namespace {

// The initialiser of this global registers the application before main runs. Nothing reads the
// pointer afterwards, hence the attribute.
[[maybe_unused]] auto* const g_qt = testsupport::addQtApplication<QApplication>("shell_tests");

// A fixed placement for both programs, so the window's size and place do not depend on the built
// suite's files.
constexpr const char* kIniText = "// Window placement of the tests\r\n"
                                 "[Common_Info]\r\n"
                                 "WindowPos_Left=100\r\n"
                                 "WindowPos_Top=100\r\n"
                                 "WindowSize_H=600\r\n"
                                 "WindowSize_V=600\r\n";

} // namespace

// Overwrites the files that SetUp wrote, so it has an effect on the window only when called before
// start().
void useBuiltIniFiles(testsupport::TempSuite& suite) {
    for (const char* name : {"Corvane.ini", "Brisolt.ini"}) {
        suite.writeFile(
            name, testsupport::readFile((testsupport::TempSuite::builtSuiteDir() / name).string()));
    }
}

// Prepares the folder but starts nothing, which leaves each test room to set up its script or INI
// files before it calls start().
void ShellFixture::SetUp() {
    m_suite = std::make_unique<testsupport::TempSuite>(
        testsupport::TempSuite::Options{{"Corvane.ini", "Brisolt.ini"}, true});
    m_suite->addModule("mainproc_fake");
    m_suite->addModule("shelltestdlg");
    m_suite->writeFile("Corvane.ini", kIniText);
    m_suite->writeFile("Brisolt.ini", kIniText);
}

void ShellFixture::TearDown() {
    // Comes before the checks because ending the shell still sends requests and releases, and
    // those have to be counted too.
    stop();
    if (script) {
        // The shell read the engine's texts into strings of its own and released every reply.
        EXPECT_EQ(script->changedTexts(), 0);
        EXPECT_EQ(script->pendingReleases(), 0);
    }
    m_dialogs.reset();
    script.reset();
    m_suite.reset();
}

bool ShellFixture::start(const shell::Variant& variant, std::vector<std::string> arguments) {
    // A script that the test has prepared is kept, so its handler sees the very first request.
    if (!script) {
        script = std::make_unique<EngineScript>();
    }
    shell::Shell::Options options;
    options.variant = &variant;
    options.arguments = std::move(arguments);
    options.ui = &ui;
    // The new shell is constructed before the assignment destroys the old one. A test that starts
    // twice calls stop() in between so that two shells do not overlap.
    m_shell = std::make_unique<shell::Shell>(std::move(options));
    if (!m_shell->start()) {
        return false;
    }
    return waitFor([this] { return frame()->ready(); });
}

bool ShellFixture::closeWindow() {
    frame()->close();
    QCoreApplication::processEvents();
    // closed() is asked first, so the frame is only looked at while the shell has not closed.
    return m_shell->closed() || !frame()->isVisible();
}

void ShellFixture::stop() {
    m_shell.reset();
}

HMODULE ShellFixture::dialogs() {
    if (!m_dialogs) {
        m_dialogs = platform::os::Module("ShellTestDlg.dll");
    }
    return m_dialogs.handle();
}

void ShellFixture::deliverNow(int code, const std::function<void*()>& make) {
    // The batch is opened before make runs, because the data block is built inside it. make may
    // return null for a message without data.
    EngineScript::Immediate batch(*script);
    batch.deliver(code, make());
}

void ShellFixture::whenDialogOpens(int depth, std::function<void(shell::EngineDialog*)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, depth, fn] {
        shell::WindowRegistry& windows = shell::WindowRegistry::instance();
        auto* dialog = dynamic_cast<shell::EngineDialog*>(windows.topDialog());
        // The count must match exactly: with a depth of 2 the first dialog is passed over until a
        // second one stands on it.
        if (dialog == nullptr || windows.dialogCount() != depth || !dialog->isVisible()) {
            return;
        }
        // Stopped before fn runs, since fn may process events and a further tick would call it
        // again.
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start();
    // A test that fails inside a dialog must not hang: the dialogs go after a bound.
    QTimer::singleShot(20000, timer, [] { shell::EngineDialog::abandonAll(); });
}

} // namespace shelltest
