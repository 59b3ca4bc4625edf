// Velmora, the menu-setting program: edits the menu settings of one printer.
//
//   Velmora                                  the printer choice offers the supported printers
//   Velmora <printer>                        a printer queue
//   Velmora <printer>,<port>                 a printer on a port or at a device address
//   Velmora <model>,<address>,<queue>        as the setup tool starts it
#include <QApplication>

#include <memory>
#include <string>

#include "application.h"
#include "host.h"

int main(int argc, char** argv) {
    const std::shared_ptr<void> fonts = velmora::app::host::setUpFonts();
    QApplication qt(argc, argv);
    const std::unique_ptr<platform::ui::UiServices> services = velmora::app::host::makeUiServices();
    platform::ui::install(services.get());

    // The command line is the text after the program name, the arguments joined by blanks.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    }
    int result = 0;
    {
        velmora::app::VelmoraApp app(velmora::model::thisBuild(),
                                     QCoreApplication::applicationName().toStdString(),
                                     velmora::device::DeviceEnvironment::standard());
        if (app.initInstance(commandLine)) {
            result = QApplication::exec();
        }
        app.exitInstance();
    }
    platform::ui::install(nullptr);
    return result;
}
