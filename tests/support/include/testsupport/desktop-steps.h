// Real input for a Qt program of the test's own process on a desktop (see desktop-fixture.h), and
// steps that wait for a state and then act. The steps run from a timer, so they also run inside
// the modal loops the program opens (a dialog, a message box): a test can drive a dialog that
// its own call opened. Header only: the test links Qt, the fixtures library does not.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "testsupport/desktop-fixture.h"

namespace testsupport {

// Keys by their names ("End", "ctrl+a", "Return"), one after the other.
inline bool pressKeys(std::initializer_list<std::string> names) {
    std::vector<std::string> arguments{"key", "--delay", "40"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    return realInput(arguments);
}

inline bool typeText(const std::string& text) {
    return realInput({"type", "--delay", "60", text});
}

// A real click (count times) at a point of a widget; the screen counts device pixels.
inline bool clickAt(QWidget* widget, QPoint point, int count = 1) {
    const QPoint global = widget->mapToGlobal(point);
    const qreal ratio = widget->devicePixelRatioF();
    return realInput({"mousemove", "--sync", std::to_string(qRound(global.x() * ratio)),
                      std::to_string(qRound(global.y() * ratio)), "click", "--repeat",
                      std::to_string(count), "--delay", "80", "1"});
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

// The window manager gives the window the keyboard, as a click on its title would.
inline bool activate(QWidget* window) {
    return QTest::qWaitForWindowExposed(window) &&
           realInput({"windowactivate", "--sync", std::to_string(window->winId())}) &&
           QTest::qWaitForWindowActive(window) && settled(window);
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
