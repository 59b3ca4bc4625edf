// Start-up, the request wrapper, message dispatch, status texts and closing.
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "shell-fixture.h"
#include "shell-timers.h"
#include "single-instance.h"
#include "testsupport/peer-process.h"
#include "windows.h"

namespace shelltest {

namespace {

// The request codes without the activation requests (9) and their releases, whose number depends
// on the window system.
std::vector<int> withoutActivation(const std::vector<int>& codes) {
    // For example INIT, RELEASE, ACTIVATE, RELEASE, LIST_READY becomes INIT, RELEASE, LIST_READY.
    std::vector<int> result;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == ENGINE_REQ_ACTIVATE) {
            // Only a release directly behind the activation is dropped with it. An activation
            // answered with 0 has none, and the code that follows it then stays in the result.
            if (i + 1 < codes.size() && codes[i + 1] == ENGINE_REQ_RELEASE) {
                ++i;
            }
            continue;
        }
        result.push_back(codes[i]);
    }
    return result;
}

} // namespace

// Follows one whole run. Start-up makes three requests, closing and ending make two more, and each
// is followed by its release because the default script answers with something other than 0.
TEST_F(ShellFixture, RequestsComeInTheirOrderAndEachNonzeroAnswerIsReleased) {
    ASSERT_TRUE(start());
    EXPECT_EQ(withoutActivation(script->codes()),
              (std::vector<int>{ENGINE_REQ_INIT, ENGINE_REQ_RELEASE, ENGINE_REQ_LIST_READY,
                                ENGINE_REQ_RELEASE, ENGINE_REQ_FRAME_READY, ENGINE_REQ_RELEASE}));
    EXPECT_EQ(script->requests().front().commandLine, kCommandLine);
    EXPECT_EQ(script->requests().front().owner, shell::handleOf(frame()));

    script->clearLog();
    // The close query belongs to closing the window. stop() then destroys the shell, so the list
    // checked below is complete and frame() can no longer be used.
    ASSERT_TRUE(closeWindow());
    stop();
    EXPECT_EQ(withoutActivation(script->codes()),
              (std::vector<int>{ENGINE_REQ_QUERY_CLOSE, ENGINE_REQ_RELEASE, ENGINE_REQ_TERMINATE,
                                ENGINE_REQ_RELEASE}));
    EXPECT_EQ(script->pendingReleases(), 0);
}

TEST_F(ShellFixture, ARequestThatAnswersZeroIsNeitherDeliveredNorReleased) {
    script = std::make_unique<EngineScript>();
    script->onRequest = [this](const Request& r) {
        if (r.code == ENGINE_REQ_LIST_READY) {
            // The reply is queued and then the request answers 0, so the row must not appear in
            // the list and no release may follow LIST_READY in the codes.
            script->reply(ENGINE_MSG_LIST_REFRESH, script->list({{"Name"}}, {{{"lost"}}}));
            return 0;
        }
        return 1;
    };
    ASSERT_TRUE(start());
    std::vector<int> codes = withoutActivation(script->codes());
    EXPECT_EQ(codes, (std::vector<int>{ENGINE_REQ_INIT, ENGINE_REQ_RELEASE, ENGINE_REQ_LIST_READY,
                                       ENGINE_REQ_FRAME_READY, ENGINE_REQ_RELEASE}));
    EXPECT_EQ(list()->reportView()->topLevelItemCount(), 0);
}

TEST_F(ShellFixture, BothReplyFormsAreDeliveredAndTheMainWindowIsGiven) {
    HWND given = nullptr;
    script = std::make_unique<EngineScript>();
    // Takes the variable by reference because the shell writes the window handle through the
    // pointer handed over as the message's data.
    script->onRequest = [this, &given](const Request& r) {
        if (r.code == ENGINE_REQ_INIT) {
            script->replySingle(ENGINE_MSG_CAPTION, script->caption("Single message"));
        } else if (r.code == ENGINE_REQ_FRAME_READY) {
            script->reply(ENGINE_MSG_GET_MAIN_WINDOW, &given);
            // No dialog is open at this point, so the update has nothing to act on. It must still
            // be taken and released like other messages.
            script->reply(ENGINE_MSG_UPDATE_DIALOG, script->dialog(dialogs(), kAllKindsPage, {}));
        }
        return 1;
    };
    ASSERT_TRUE(start());
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Single message"));
    EXPECT_EQ(given, shell::handleOf(frame()));
    std::vector<int> codes = withoutActivation(script->codes());
    // The reply in the single-message form is released just as a queued one is.
    EXPECT_EQ(codes[1], ENGINE_REQ_RELEASE);
    EXPECT_EQ(script->pendingReleases(), 0);
}

TEST_F(ShellFixture, AMissingEngineShowsDllLoadErrorAndTheWindowStillCloses) {
    // start() still succeeds: the window opens and becomes ready without an engine, and the
    // failure shows only in the message box.
    ASSERT_TRUE(start(shell::kCorvane, {"Model,192.0.2.7,MainProc_Missing.dll,Devices.txt"}));
    ASSERT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_EQ(ui.messageBoxes()[0].caption, "Dll Load Error");
    EXPECT_EQ(ui.messageBoxes()[0].owner, nullptr);
    EXPECT_FALSE(ui.messageBoxes()[0].text.empty());
    EXPECT_TRUE(script->codes().empty());
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_FALSE(frame()->hasCommandTable());
    // Without an engine the frame shows menus of its own, and there is nobody to carry out their
    // commands, so every item has to be disabled.
    for (QAction* menu : frame()->menuBar()->actions()) {
        for (QAction* action : menu->menu()->actions()) {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    EXPECT_TRUE(closeWindow());
}

TEST_F(ShellFixture, EngineNamesFromTheCommandLine) {
    // A name with a path is refused like a missing library.
    ASSERT_TRUE(start(shell::kCorvane, {"Model,192.0.2.7,../MainProc_Fake.dll"}));
    EXPECT_EQ(ui.messageBoxes().size(), 1u);
    EXPECT_TRUE(script->codes().empty());
    stop();

    // Corvane without a printer or a list says what it needs and ends with a status that is not
    // 0, opening no window and loading nothing.
    for (const char* line : {"Model,192.0.2.7", "", ",,MainProc_Fake.dll", "Model,,x"}) {
        // In turn: no library, nothing at all, an empty model and address, and an empty address.
        // An empty field counts as a missing one.
        SCOPED_TRACE(line);
        ui.clear();
        // start() returns before it waits for a frame, as there is none. The shell object stays
        // until stop(), which is why its exit code can still be read.
        EXPECT_FALSE(start(shell::kCorvane, {line}));
        EXPECT_EQ(m_shell->exitCode(), 2);
        EXPECT_EQ(m_shell->frame(), nullptr);
        ASSERT_EQ(ui.messageBoxes().size(), 1u);
        EXPECT_NE(ui.messageBoxes()[0].text.find("<model>,<address>,<list library>"),
                  std::string::npos)
            << ui.messageBoxes()[0].text;
        EXPECT_TRUE(script->codes().empty());
        stop();
    }

    // Brisolt without arguments loads the setup engine's library.
    ui.clear();
    // The same fake engine is added under the file name that Brisolt loads by itself when it gets
    // no arguments.
    m_suite->addModule("mainproc_fake", "libmainproc_brisolt.so");
    ASSERT_TRUE(start(shell::kBrisolt, {}));
    EXPECT_TRUE(ui.messageBoxes().empty());
    ASSERT_FALSE(script->requests().empty());
    EXPECT_EQ(script->requests().front().code, ENGINE_REQ_INIT);
    EXPECT_EQ(script->requests().front().commandLine, "");
}

// A text over the limit arrives empty rather than cut short. The longest that passes is 255
// characters for Corvane and 511 for Brisolt, and each limit is tried from both sides.
TEST_F(ShellFixture, TheInitialisationTextIsWholeOrEmpty) {
    struct Case {
        const shell::Variant* variant;
        size_t length;
        bool whole;
    } cases[] = {
        {&shell::kCorvane, 255, true},
        {&shell::kCorvane, 256, false},
        {&shell::kBrisolt, 511, true},
        {&shell::kBrisolt, 512, false},
    };
    for (const Case& c : cases) {
        std::string line = "M,A,MainProc_Fake.dll,";
        // The prefix has 22 characters, so a length of 255 adds 233 times x. The padding falls
        // into the last field and leaves the library name intact.
        line += std::string(c.length - line.size(), 'x');
        ASSERT_TRUE(start(*c.variant, {line}));
        EXPECT_EQ(script->requests().front().commandLine, c.whole ? line : std::string())
            << c.variant->programName << " " << c.length;
        stop();
        // The script outlives stop() and serves the next round. Without clearing, front() would
        // still be the first request of the first round.
        script->clearLog();
    }
}

TEST_F(ShellFixture, TheStartUpShowsItsStatusAndPagesOverTheShownWindowButNoPopup) {
    // The window is shown before the engine starts: what request 0 sends (its device check's
    // status and progress page) is shown over it; a context menu waits for the ready step.
    bool shownFirst = false;
    std::vector<QString> statuses;
    script = std::make_unique<EngineScript>();
    // Captures by reference, including the flag and the frame's state at the time of the call, so
    // the checks inside see the window as it is during start-up.
    script->onRequest = [&](const Request& r) {
        if (r.code == ENGINE_REQ_INIT) {
            shownFirst = frame() != nullptr && frame()->isVisible();
            script->reply(ENGINE_MSG_STATUS_TEXT, script->status(0, "Checking the device"));
            script->reply(ENGINE_MSG_OPEN_DIALOG, script->dialog(dialogs(), kListOnlyPage,
                                                                 {{1004, ENGINE_CTRL_LISTVIEW,
                                                                   script->list({{"x"}}, {})}}));
            script->reply(ENGINE_MSG_POPUP_MENU, script->popup({MenuItem{"&Open", 30001}}));
        } else if (r.code == ENGINE_REQ_FRAME_READY) {
            script->reply(ENGINE_MSG_STATUS_TEXT, script->status(0, "12 entries"));
        }
        return 1;
    };
    bool pageShown = false;
    // Set up before start(), because the page opened by the first request runs its event loop
    // while start() is still at work.
    whenDialogOpens(1, [&](shell::EngineDialog* dialog) {
        pageShown = dialog->page()->pageId() == kListOnlyPage;
        statuses.push_back(frame()->statusPane(0)->text());
        // Ends the page from outside so that start-up can go on; the script has no answer prepared
        // that would close it.
        shell::EngineDialog::abandonAll();
    });
    ASSERT_TRUE(start());
    EXPECT_TRUE(shownFirst);
    EXPECT_TRUE(pageShown);
    // One entry also shows that the callback ran exactly once, and that the first status was
    // visible while the page was open.
    EXPECT_EQ(statuses, std::vector<QString>{QStringLiteral("Checking the device")});
    EXPECT_EQ(frame()->statusPane(0)->text(), QStringLiteral("12 entries"));
    EXPECT_EQ(shell::ShellTimers::instance().pending(), 0); // no context menu is on its way
}

TEST_F(ShellFixture, ProgressStepsCountUpAndTheWaitCursorEnds) {
    ASSERT_TRUE(start());
    std::vector<int> positions;
    // Each message moves the bar on by 10, so ten steps reach 100 and the eleventh begins again at
    // 10.
    for (int step = 0; step < 11; ++step) {
        // Only the first step carries a text. The empty ones after it advance the bar and must
        // leave "Reading" in the pane.
        deliverNow(ENGINE_MSG_STATUS_TEXT,
                   [&] { return script->status(1, step == 0 ? "Reading" : ""); });
        ASSERT_NE(frame()->progressBar(), nullptr);
        positions.push_back(frame()->progressBar()->value());
    }
    EXPECT_EQ(positions, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10}));
    EXPECT_EQ(frame()->statusPane(1)->text(), QStringLiteral("Reading"));
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    // No further message comes, so the cursor has to go by itself while the event loop runs.
    EXPECT_TRUE(waitFor([] { return QApplication::overrideCursor() == nullptr; }));
}

TEST_F(ShellFixture, TheWaitCursorEndsWithEveryRequest) {
    script = std::make_unique<EngineScript>();
    bool waitCursorSeen = false;
    script->onRequest = [&](const Request& r) {
        if (r.code == ENGINE_REQ_UI_EVENT) {
            // The cursor can only be seen from inside the request, since it is gone again when the
            // call returns.
            const QCursor* cursor = QApplication::overrideCursor();
            waitCursorSeen = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            return 0;
        }
        return 1;
    };
    ASSERT_TRUE(start());
    ENGINE_UI_EVENT event{};
    event.kind = ENGINE_EVENT_COMMAND;
    event.dialogId = 30001;
    // Calls the link directly, without a menu or a window as owner. The 0 answered by the handler
    // comes back as the result, and the cursor must end on that path as well, where no release
    // follows.
    EXPECT_EQ(m_shell->link()->call(nullptr, ENGINE_REQ_UI_EVENT, &event), 0);
    EXPECT_TRUE(waitCursorSeen);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ShellFixture, ClosingFollowsTheAnswerToTheCloseQuery) {
    ASSERT_TRUE(start());
    // Sets the engine's answer to one request code without a handler; 0 refuses the close.
    script->answers[ENGINE_REQ_QUERY_CLOSE] = 0;
    EXPECT_FALSE(closeWindow());
    EXPECT_TRUE(frame()->isVisible());

    // The engine agrees; that the release after it answers 0 does not keep the window open.
    script->answers[ENGINE_REQ_QUERY_CLOSE] = 1;
    script->releaseAnswer = 0;
    EXPECT_TRUE(closeWindow());
}

TEST_F(ShellFixture, TheEnginesCloseMessageClosesWithoutAsking) {
    ASSERT_TRUE(start());
    // The engine would refuse if it were asked, so a window that closes here did not depend on the
    // query.
    script->answers[ENGINE_REQ_QUERY_CLOSE] = 0;
    script->clearLog();
    deliverNow(ENGINE_MSG_CLOSE, [] { return nullptr; });
    // The close need not be finished when the delivery returns, so the event loop runs until it
    // is.
    EXPECT_TRUE(waitFor([this] { return m_shell->closed(); }));
    for (int code : script->codes()) {
        EXPECT_NE(code, ENGINE_REQ_QUERY_CLOSE);
    }
}

TEST_F(ShellFixture, ActivationIsReportedOnlyToAReadyEngine) {
    ASSERT_TRUE(start());
    // Removes what start-up logged, so that the first request in the log comes from the event sent
    // below.
    script->clearLog();
    QEvent change(QEvent::ActivationChange);
    // Sent directly, because a real change of activation depends on the window system. The event
    // does not say which way it went, so the expected value is taken from the frame's own state.
    QApplication::sendEvent(frame(), &change);
    std::vector<Request> requests = script->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().code, ENGINE_REQ_ACTIVATE);
    EXPECT_EQ(requests.front().activation,
              frame()->isActiveWindow() ? ENGINE_ACTIVATE_ACTIVE : ENGINE_ACTIVATE_INACTIVE);
}

TEST_F(ShellFixture, ASecondStartBringsTheFirstForward) {
    ASSERT_TRUE(start());
    frame()->showMinimized();
    ASSERT_TRUE(waitFor([this] { return frame()->isMinimized(); }));
    // What a second process does: the lock is taken, so it asks the first to come forward.
    shell::SingleInstance second(shell::kCorvane.mutexName);
    // Failing to get the lock is also what sends the request to come forward, and the first
    // instance handles it in its event loop during the wait below.
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(waitFor([this] { return !frame()->isMinimized(); }));
    // Brisolt's lock is another one.
    shell::SingleInstance brisolt(shell::kBrisolt.mutexName);
    EXPECT_TRUE(brisolt.acquire());
}

} // namespace shelltest

namespace shelltest {

// The same rule as above, tried with a real second process instead of an object in this one.
TEST_F(ShellFixture, ASecondProgramStartRaisesTheFirstAndEndsWithoutAnEngine) {
    ASSERT_TRUE(start());
    frame()->showMinimized();
    ASSERT_TRUE(waitFor([this] { return frame()->isMinimized(); }));
    // The log lies in a folder of its own that starts without it, so the file can only appear if
    // the second process loads the fake engine.
    testsupport::TempFolder folder("shell-second");
    std::string log = folder.file("engine.log");
    // The program of the suite folder, with this test's suite folder and runtime folder.
    testsupport::ChildProcess second(
        {(testsupport::TempSuite::builtSuiteDir() / "Corvane").string(), kCommandLine},
        {{"QT_QPA_PLATFORM", "offscreen"}, {"SHELL_FAKE_ENGINE_LOG", log}});
    // Waits with the event loop running. The first instance lives in this process and has to
    // handle the request to come forward, which a blocking wait would hold up.
    ASSERT_TRUE(waitFor([&] { return !second.running(); }));
    EXPECT_EQ(second.exitStatusNow(), 0);
    EXPECT_TRUE(waitFor([this] { return !frame()->isMinimized(); }));
    // The second start loaded no engine.
    EXPECT_FALSE(std::filesystem::exists(log));
}

} // namespace shelltest

namespace shelltest {

TEST_F(ShellFixture, EachBuildKeepsItsWindowInItsOwnIniFile) {
    // Replaces the fixture's placement with other numbers, so a size of 500 x 400 can only come
    // from Brisolt's own file.
    m_suite->writeFile("Brisolt.ini", "[Common_Info]\r\nWindowPos_Left=40\r\nWindowPos_Top=30\r\n"
                                      "WindowSize_H=500\r\nWindowSize_V=400\r\n");
    ASSERT_TRUE(start(shell::kBrisolt, {kCommandLine}));
    EXPECT_EQ(frame()->size(), QSize(500, 400));
    EXPECT_TRUE(frame()->windowFlags() & Qt::WindowMinimizeButtonHint);
    frame()->resize(520, 410);
    // Ending the shell writes the placement, so the file is read after this and not straight after
    // the resize.
    stop();
    std::string brisolt = testsupport::readFile((m_suite->path() / "Brisolt.ini").string());
    EXPECT_NE(brisolt.find("WindowSize_H=520"), std::string::npos) << brisolt;
    EXPECT_NE(brisolt.find("WindowSize_V=410"), std::string::npos) << brisolt;

    // Corvane: no minimize box; an unmoved, unresized centred window writes nothing.
    std::string before = testsupport::readFile((m_suite->path() / "Corvane.ini").string());
    ASSERT_TRUE(start(shell::kCorvane));
    EXPECT_FALSE(frame()->windowFlags() & Qt::WindowMinimizeButtonHint);
    stop();
    EXPECT_EQ(testsupport::readFile((m_suite->path() / "Corvane.ini").string()), before);
}

TEST_F(ShellFixture, LanguageDialogCallsBuildTheirTemplates) {
    ASSERT_TRUE(start());
    struct Call {
        UINT message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    // Static, because the procedure is a plain function pointer and its lambda cannot capture
    // anything. It outlives the test, so it is emptied before use.
    static std::vector<Call> calls;
    calls.clear();
    VQ_DLGPROC proc = [](HWND, UINT message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
        calls.push_back({message, wParam, lParam});
        // Answering 1 marks the command as handled and keeps the dialog open. Other messages get
        // 0, which leaves command 2 to end the dialog.
        return message == 0x0111 && wParam == 1003 ? 1 : 0;
    };
    // Started before the dialog call, which blocks until the dialog ends; the ticks arrive in the
    // dialog's own event loop.
    auto* timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        // Stopped before the clicks, so a further tick cannot repeat them while they are being
        // handled.
        timer->stop();
        timer->deleteLater();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->objectName() == "nestedButton") {
                button->click(); // handled by the procedure: the dialog stays
            }
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    timer->start();
    // "#903" names the page with the id 903, and 42 is a value to pass through: it has to come
    // back as lParam of the first call.
    intptr_t result =
        VQLanguageDialogBoxParam(nullptr, dialogs(), "#903", shell::handleOf(frame()), proc, 42);
    EXPECT_EQ(result, 2);
    // One call when the dialog starts, one for the nested button with 1003, and one for Escape
    // with 2, the same number that the dialog returns as its result.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].message, 0x0110u);
    EXPECT_EQ(calls[0].lParam, 42);
    EXPECT_EQ(calls[1].message, 0x0111u);
    EXPECT_EQ(calls[1].wParam, 1003u);
    EXPECT_EQ(calls[2].wParam, 2u);
}

} // namespace shelltest
