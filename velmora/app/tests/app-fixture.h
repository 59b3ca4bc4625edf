// Test helpers of the menu-setting program's windows: a temp suite folder with the Emmert sample
// files, the simulated Emmert device, scripted UI services, the program's application object
// started in this process, and helpers that act on modal dialogs and save screenshots.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "application.h"
#include "main-frame.h"
#include "menu-view.h"
#include "qt-text.h"
#include "shell-test-helpers.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/scripted-ui.h"
#include "testsupport/temp-suite.h"

namespace velmora::app::test {

using shelltest::waitFor;

// Runs fn on the first visible modal dialog of type Dialog once it is open (from the event loop
// of its exec()).
template <typename Dialog> void whenModal(std::function<void(Dialog*)> fn) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        fn(dialog);
    });
    timer->start();
}

// Saves a widget as build/screenshots/velmora-<name>.png; false when it could not be drawn.
bool saveScreenshot(QWidget* widget, const std::string& name);

class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;

    // The simulated device, started on first use.
    testsupport::Devsim& devsim();
    // The command line that names the simulated device's port: "Emmert,IP_<address>".
    std::string directLine();
    // A new application object of the given build (the program's name is Velmora).
    std::unique_ptr<VelmoraApp> makeApp(const model::BuildProfile& build);
    // Makes the fixture's application object and starts it with the command line.
    bool start(const std::string& commandLine,
               const model::BuildProfile& build = model::kBuildEmmert110);

    MainFrame* frame() const { return app->frame(); }
    MenuView* view() const { return app->frame()->view(); }
    model::MenuModel& menuModel() const { return view()->menuModel(); }
    // The row of the item whose tree text is label (-1 when none is in the tree).
    int rowOf(const std::string& label) const;
    // The text of an item's label window ("<none>" without one).
    std::string labelText(const std::string& label) const;
    // Selects the item's row (as a click on its row would) and returns its editor.
    QWidget* select(const std::string& label);
    // The message boxes shown so far, as "caption|text" lines.
    std::vector<std::string> shownBoxes() const;
    // The text of a string file key of the sample.
    static std::string text(const std::string& key);

    testsupport::TempSuite suite;
    testsupport::ScriptedUi ui;
    std::unique_ptr<testsupport::Devsim> device;
    std::unique_ptr<VelmoraApp> app;
};

} // namespace velmora::app::test
