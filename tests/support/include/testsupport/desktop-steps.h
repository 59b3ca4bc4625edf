// Real input for a Qt program of the test's own process on a desktop (see desktop-fixture.h), and
// steps that wait for a state and then act. The steps run from a timer, so they also run inside
// the modal loops the program opens (a dialog, a message box): a test can drive a dialog that
// its own call opened. Header only: the test links Qt, the fixtures library does not.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "testsupport/desktop-fixture.h"

namespace testsupport {

// A real click (count times, of the mouse button given: 1 left, 3 right) at a point of a widget;
// the screen counts device pixels.
inline bool clickAt(QWidget* widget, QPoint point, int count = 1, int button = 1) {
    const QPoint global = widget->mapToGlobal(point);
    const qreal ratio = widget->devicePixelRatioF();
    return realInput({"mousemove", "--sync", std::to_string(qRound(global.x() * ratio)),
                      std::to_string(qRound(global.y() * ratio)), "click", "--repeat",
                      std::to_string(count), "--delay", "80", std::to_string(button)});
}

// Waits (at most 10 s) until the window manager has stopped moving and sizing the window: its
// place and size unchanged for 200 ms. Clicks go where the widgets then are.
inline bool settled(QWidget* window) {
    QElapsedTimer bound;
    bound.start();
    QRect last = window->frameGeometry();
    QElapsedTimer still;
    still.start();
    while (bound.elapsed() < 10000) {
        QTest::qWait(20);
        const QRect now = window->frameGeometry();
        if (now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() >= 200) {
            return true;
        }
    }
    return false;
}

// The window manager gives the window the keyboard, as a click on its title would. A request
// the window manager drops (it may not manage the window yet on a busy machine) is made again.
// Qt can also miss the focus event of a window that the window manager already counts as active
// (one shown while the previous one closes): then a request changes nothing on the screen, so
// every second attempt minimizes the window first and activates it from there, which sends the
// window a fresh focus event. Within 30 s in all.
inline bool activate(QWidget* window) {
    QElapsedTimer bound;
    bound.start();
    if (!QTest::qWaitForWindowExposed(window, 30000)) {
        return false;
    }
    const std::string id = std::to_string(window->winId());
    for (int attempt = 0; bound.elapsed() < 30000; ++attempt) {
        const bool ok = attempt % 2 == 0
                            ? realInput({"windowactivate", id})
                            : realInput({"windowminimize", "--sync", id, "windowactivate", id});
        if (ok && QTest::qWaitForWindowActive(window, 2000)) {
            return settled(window);
        }
    }
    // What holds the keyboard instead, for the failure's report.
    std::fprintf(
        stderr, "activate: %s did not become active; the application's active window is %s\n",
        window->metaObject()->className(),
        QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                     : "none");
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible()) {
            std::fprintf(stderr, "activate: shown: %s \"%s\" modal %d\n",
                         top->metaObject()->className(), top->windowTitle().toUtf8().constData(),
                         int(top->isModal()));
        }
    }
    std::fflush(stderr);
    if (std::system("/usr/bin/xdotool getactivewindow getwindowname >&2") != 0) {
        std::fprintf(stderr, "activate: no window is active on the screen\n");
    }
    return false;
}

// Keys go to the window that holds the keyboard. Qt can miss the focus event of the window the
// window manager focuses as a dialog closes, and then no widget takes the keys: the window in
// front (the open modal dialog, else the main window) is made active first, as a click on it
// would.
inline bool holdKeyboard() {
    if (QApplication::activeWindow()) {
        return true;
    }
    QWidget* front = QApplication::activeModalWidget();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!front && top->isVisible() && top->inherits("QMainWindow")) {
            front = top;
        }
    }
    if (!front) {
        return true; // nothing of the program's in front: the keys go where the screen sends them
    }
    std::fprintf(stderr, "keys: no window holds the keyboard; activating %s\n",
                 front->metaObject()->className());
    return activate(front);
}

// Keys by their names ("End", "ctrl+a", "Return"), one after the other.
inline bool pressKeys(std::initializer_list<std::string> names) {
    std::vector<std::string> arguments{"key", "--delay", "40"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    return holdKeyboard() && realInput(arguments);
}

inline bool typeText(const std::string& text) {
    return holdKeyboard() && realInput({"type", "--delay", "60", text});
}

// The body of the test that runs the tests of the filter on a desktop at each scale (see
// runOnDesktops); skipped where no desktop can be had, and in the runs on a desktop themselves.
inline void runTestsOnDesktops(const std::string& filter) {
    if (!desktopScale().empty()) {
        GTEST_SKIP() << "this is a run on a desktop";
    }
    const std::string result = runOnDesktops(filter);
    if (result.rfind("skip: ", 0) == 0) {
        GTEST_SKIP() << result.substr(6);
    }
    EXPECT_EQ(result, "");
}

class DesktopSteps {
public:
    void add(std::string name, std::function<bool()> ready, std::function<void()> act) {
        m_steps.push_back({std::move(name), std::move(ready), std::move(act)});
    }
    // Runs them all, each within the bound; at the bound, giveUp runs (it ends whatever modal
    // loop is open, so that the test ends). The name of the step that did not come, or empty.
    std::string run(const std::function<void()>& giveUp, int boundMs = 60000) {
        QTimer timer;
        QElapsedTimer elapsed;
        elapsed.start();
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (m_acting || m_next >= m_steps.size()) {
                return;
            }
            if (elapsed.elapsed() > boundMs) {
                timer.stop();
                giveUp();
                return;
            }
            if (!m_steps[m_next].ready()) {
                return;
            }
            m_acting = true;
            m_steps[m_next].act();
            ++m_next;
            m_acting = false;
            elapsed.restart();
        });
        timer.start(10);
        while (m_next < m_steps.size() && timer.isActive()) {
            QTest::qWait(10);
        }
        return m_next < m_steps.size() ? m_steps[m_next].name : std::string();
    }

private:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_acting = false;
};

} // namespace testsupport
