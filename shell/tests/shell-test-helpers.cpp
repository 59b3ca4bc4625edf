/*
 * Supports window tests with screenshot paths, command lookup in menus and a bounded wait. The
 * lookup and the wait only report failure, by nullptr or false, so the caller has to check the
 * result.
 */
#include "shell-test-helpers.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

namespace shelltest {

QString screenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(SHELL_SCREENSHOT_DIR));
    return QStringLiteral(SHELL_SCREENSHOT_DIR) + u'/' + name +
           qEnvironmentVariable("SHELL_SCREENSHOT_SUFFIX") + QStringLiteral(".png");
}

namespace {

QAction* findIn(const QList<QAction*>& actions, int commandId) {
    for (QAction* action : actions) {
        // An action that holds a menu is searched but never returned itself, even if its data
        // equals the id.
        if (action->menu() != nullptr) {
            if (QAction* found = findIn(action->menu()->actions(), commandId)) {
                return found;
            }
        } else if (!action->isSeparator() && action->data().toInt() == commandId) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

QAction* findCommand(QMenuBar* bar, int commandId) {
    return findIn(bar->actions(), commandId);
}

bool waitFor(const std::function<bool()>& pred) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running the event loop.
    while (!pred()) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace shelltest
