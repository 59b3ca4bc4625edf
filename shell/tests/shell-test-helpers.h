// Helpers of the tests that drive windows in process (the shell's own tests, the engines' shell
// tests, the menu-setting program's window tests): where a screenshot goes, the menu action of a
// command, a template's control by its id, and a bounded wait that keeps the event loop running.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QMenuBar;

namespace shelltest {

// build/screenshots/<name><SHELL_SCREENSHOT_SUFFIX>.png; the folder is made when missing. A run
// under another display or scale names its copies with the suffix ("-xvfb").
QString screenshotPath(const QString& name);

// The action of a menu bar (its menus and their submenus) that runs the command; nullptr when
// none does.
QAction* findCommand(QMenuBar* bar, int commandId);

// The widget of the class below root that carries the control id (the templates' "ctrlId").
template <typename Widget> Widget* findControl(QWidget* root, int ctrlId) {
    for (Widget* widget : root->findChildren<Widget*>()) {
        if (widget->property("ctrlId").toInt() == ctrlId) {
            return widget;
        }
    }
    return nullptr;
}

// Runs the event loop until pred holds (at most 20 s: a bound against a hang, not a timing).
bool waitFor(const std::function<bool()>& pred);

} // namespace shelltest
