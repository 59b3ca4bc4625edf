// Start-up and exit of Tintora.
#include "app.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <memory>

#include "main-dialog.h"
#include "platform/ui/services.h"
#include "program.h"
#include "single-instance.h"
#include "template-loader.h"
#include "tools/semaphore.h"
#include "ui-services.h"
#include "ui-thread.h"
#include "windows.h"

namespace tintora::ui {

// Runs the program from start-up to exit and returns its exit code. A second instance that cannot
// acquire the name skips everything and returns 0. Otherwise the user-interface services and the
// cursor hook are installed before Program starts, as its checks may need them, and the main
// dialog runs if the start succeeded. Clean-up goes in reverse and also happens after a failed
// start. The inner block makes the instance and all other locals end before the lock table is
// switched off.
int runApp(const AppOptions& options) {
    int exitCode = 0;
    // Nothing of Tools works before its lock table is on.
    SemaphoreControlBegin();
    {
        shell::SingleInstance instance(kInstanceName);
        if (instance.acquire()) {
            shell::uithread::attach();
            std::unique_ptr<shell::QtUiServices> qtServices;
            platform::ui::UiServices* services = options.ui;
            if (!services) {
                // Owned by qtServices, which lives until the end of this block; the services are
                // uninstalled before that, so no dangling pointer stays installed.
                qtServices = std::make_unique<shell::QtUiServices>();
                services = qtServices.get();
            }
            platform::ui::install(services);
            setWaitCursorHook([](bool on) {
                // Only the user-interface thread sets the cursor (the firmware query runs beside
                // it, behind its wait box).
                if (QThread::currentThread() != qApp->thread()) {
                    return;
                }
                if (on) {
                    // Override cursors form a stack in Qt, so each call with true needs a matching
                    // one with false.
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                } else {
                    QApplication::restoreOverrideCursor();
                }
            });

            std::string commandLine;
            for (const std::string& argument : options.arguments) {
                // Joins the parts with single blanks, so a model name with a blank needs no
                // quotes: "Model" and "A,port" become "Model A,port".
                commandLine += (commandLine.empty() ? "" : " ") + argument;
            }
            DeviceAccess library;
            // Stands in when the options bring no device; it is declared out here so that it
            // outlives the dialog, which keeps a reference to the one chosen.
            DeviceAccess& device = options.device ? *options.device : library;
            Program program;
            const bool started = program.start(commandLine);
            if (program.printerMissing()) {
                std::fprintf(stderr, "usage: %s <model>,<address>\n",
                             options.programName.empty() ? "Tintora" : options.programName.c_str());
            }
            if (started) {
                MainDialog* dialog = MainDialog::create(device);
                shell::WindowRegistry::instance().setMainWindow(dialog);
                dialog->start();
                instance.listen([dialog] { dialog->bringForward(); });
                dialog->exec();
                // The registry lets go of the dialog before it is deleted.
                shell::WindowRegistry::instance().clear();
                delete dialog;
            }
            program.finish();
            setWaitCursorHook(nullptr);
            platform::ui::install(nullptr);
            if (program.printerMissing()) {
                exitCode = 2;
            }
        }
    }
    SemaphoreControlEnd();
    return exitCode;
}

int runProgram(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tintora"));
    AppOptions options;
    // Drops the folder from the name, so the usage line shows "tintora" for "/opt/bin/tintora".
    options.programName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();
    for (int i = 1; i < argc; ++i) {
        options.arguments.emplace_back(argv[i]);
    }
    return runApp(options);
}

} // namespace tintora::ui
