// Start-up and exit of Tintora.
#include "app.h"

#include <QApplication>
#include <QCursor>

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

int runApp(const AppOptions& options) {
    // Nothing of Tools works before its lock table is on.
    SemaphoreControlBegin();
    {
        shell::SingleInstance instance(kInstanceName);
        if (instance.acquire()) {
            shell::uithread::attach();
            std::unique_ptr<shell::QtUiServices> qtServices;
            platform::ui::UiServices* services = options.ui;
            if (!services) {
                qtServices = std::make_unique<shell::QtUiServices>();
                services = qtServices.get();
            }
            platform::ui::install(services);
            setWaitCursorHook([](bool on) {
                if (on) {
                    QApplication::setOverrideCursor(Qt::WaitCursor);
                } else {
                    QApplication::restoreOverrideCursor();
                }
            });

            std::string commandLine;
            for (const std::string& argument : options.arguments) {
                commandLine += (commandLine.empty() ? "" : " ") + argument;
            }
            DeviceAccess library;
            DeviceAccess& device = options.device ? *options.device : library;
            Program program;
            if (program.start(commandLine, device)) {
                MainDialog* dialog = MainDialog::create(device);
                shell::WindowRegistry::instance().setMainWindow(dialog);
                dialog->start();
                instance.listen([dialog] { dialog->bringForward(); });
                dialog->exec();
                shell::WindowRegistry::instance().clear();
                delete dialog;
            }
            program.finish();
            setWaitCursorHook(nullptr);
            platform::ui::install(nullptr);
        }
    }
    SemaphoreControlEnd();
    return 0;
}

int runProgram(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Tintora"));
    AppOptions options;
    for (int i = 1; i < argc; ++i) {
        options.arguments.emplace_back(argv[i]);
    }
    return runApp(options);
}

} // namespace tintora::ui
