// Start-up, command line and single instance of the menu-setting program.
#include "application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "dialogs.h"
#include "main-frame.h"
#include "menu-view.h"
#include "messages.h"
#include "platform/os/lasterror.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/services.h"
#include "qt-text.h"
#include "velmora/model/ini.h"
#include "velmora/model/text.h"

namespace velmora::app {

namespace {

// The longest the start waits for the shown window before it asks the printer.
constexpr int kShowWaitMs = 1000;

} // namespace

using model::ProgramError;

CommandLine splitCommandLine(std::string_view text) {
    CommandLine line;
    if (text.empty()) {
        line.empty = true;
        return line;
    }
    const size_t first = text.find(',');
    if (first == std::string_view::npos) {
        line.part1 = std::string(text);
        return line;
    }
    line.part1 = std::string(text.substr(0, first));
    const size_t second = text.find(',', first + 1);
    if (second == std::string_view::npos) {
        line.portName = std::string(text.substr(first + 1));
        return line;
    }
    line.part2 = std::string(text.substr(first + 1, second - first - 1));
    line.part3 = std::string(text.substr(second + 1));
    return line;
}

VelmoraApp::VelmoraApp(const model::BuildProfile& build, std::string appName,
                       device::DeviceEnvironment environment)
    : m_appName(std::move(appName)), m_context(build), m_environment(std::move(environment)),
      m_printer(std::make_unique<device::PrintPort>(m_context, m_environment)) {}

VelmoraApp::~VelmoraApp() {
    exitInstance();
}

bool VelmoraApp::initInstance(const std::string& commandLine) {
    const std::string printerModel = model::ModelFile(m_context).getPrinterModel();
    if (!printerModel.empty()) {
        m_registry.openKey(printerModel, m_appName);
    }
    try {
        CommandLine line = splitCommandLine(commandLine);
        m_printer->loadPrinterList();
        if (line.empty) {
            const model::PrinterChoice choice =
                model::fillPrinterList(*m_printer, m_registry.getPrinterName());
            if (choice.printers.size() == 1) {
                line.part1 = choice.printers.front();
            } else {
                PrinterSelectDialog dialog(m_context, choice);
                if (dialog.exec() != QDialog::Accepted) {
                    return false;
                }
                line.part1 = dialog.getSelectedPrinter();
            }
            if (m_registry.isRegistryMode()) {
                if (const uint32_t error = m_registry.setPrinterName(line.part1)) {
                    reportPrinterNotKept(error);
                }
            }
        }
        if (line.portName) {
            m_context.info().setPortName(*line.portName);
        }
        if (line.part1.empty()) {
            throw ProgramError("IDS_NOMATCH");
        }
        buildTitle(line.part1, line.part2, line.part3);
        if (checkSingleInstance(line.part1, m_context.info().getPortName()) == 0) {
            return false;
        }
        startUp(line);
        return true;
    } catch (const ProgramError& error) {
        m_printer->close();
        if (m_context.info().getPortFlags() & model::kPortFlagRaw9100) {
            m_printer->port().directIp().freeLibrary();
        }
        showError(error, m_context);
        return false;
    }
}

void VelmoraApp::reportPrinterNotKept(uint32_t error) {
    // The program goes on with the printer chosen; the user hears that the next start will not
    // offer it first, and why.
    std::string text;
    try {
        model::StringFile strings(m_context);
        strings.openStringFile();
        text = strings.getString("IDS_MSG_PRINTERNOTKEPT");
    } catch (const ProgramError&) {
    }
    platform::ui::services().messageBox(
        nullptr, (text.empty() ? std::string() : text + " ") + platform::os::errorText(error),
        m_context.info().getPrinterModel(), platform::ui::kMbOk | platform::ui::kMbIconWarning);
}

void VelmoraApp::startUp(const CommandLine& line) {
    // The window shows first, in its kept place and with the program's title, and the progress
    // box over it: the printer is asked from then on (its user code names the string file of
    // the menus, so they come afterwards).
    m_frame = std::make_unique<MainFrame>(*this);
    m_frame->placeFrame();
    m_frame->setWindowTitle(Q(m_context.info().getTitle()));
    m_frame->show();
    QElapsedTimer waited;
    waited.start();
    while (!(m_frame->windowHandle() && m_frame->windowHandle()->isExposed()) &&
           waited.elapsed() < kShowWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    }
    showProgressDlg(1);
    device::openPrinterPort(m_context, *m_printer, line.part1, line.part3);
    // The texts of the boxes from now on: the string file of the device's user code.
    m_progressTexts = std::make_unique<ProgressTexts>(ProgressTexts::load(m_context));
    m_frame->initFrame();
    m_frame->view()->initMenuView();
    // Later starts for this printer and port raise the window from now on.
    m_instance.listen([this] { raiseMainWindow(); });
    hideProgressDlg();
    m_frame->raise();
    m_frame->activateWindow();
}

void VelmoraApp::exitInstance() {
    hideProgressDlg();
    m_frame.reset();
    m_instance.release();
}

void VelmoraApp::buildTitle(const std::string& part1, const std::string& part2,
                            const std::string& part3) {
    model::StringFile strings(m_context);
    strings.openStringFile();
    const std::string format = strings.getString("IDS_TITLE_BRISOLT");
    model::ProgramInfo& info = m_context.info();
    if (info.getPortName().empty()) {
        info.setPortName(part3.empty() ? m_printer->getPortName(part1) : part2);
    }
    if (format.empty()) {
        info.setTitle(part1);
    } else {
        info.setTitle(
            model::formatText(format, {part1, part2.empty() ? info.getPortName() : part2}));
    }
}

int VelmoraApp::checkSingleInstance(const std::string& printerName, const std::string& portName) {
    // Every spelling of one port ("IP_a.b.c.d", "a.b.c.d") is one port.
    const std::string port = platform::spooler::canonicalPortKey(portName);
    const std::string previous = m_instanceName;
    m_instanceName = m_appName + "_" + printerName + "_" + port;
    if (!m_instance.acquire(m_appName + "_" + port, m_instanceName)) {
        m_instanceName = previous;
        return 0;
    }
    return 1;
}

void VelmoraApp::raiseMainWindow() {
    if (!m_frame) {
        return;
    }
    if (m_frame->isMinimized()) {
        m_frame->showNormal();
    }
    m_frame->raise();
    m_frame->activateWindow();
    // A dialog open over the window comes forward with it.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void VelmoraApp::showProgressDlg(int mode) {
    hideProgressDlg();
    if (!m_progressTexts) {
        m_progressTexts = std::make_unique<ProgressTexts>(ProgressTexts::load(m_context));
    }
    int templateId = 132;
    try {
        model::DefinitionFile definition(m_context);
        definition.openDefinitionFile();
        if (const std::string id = definition.getString("RESOURCE", "READDLGID"); !id.empty()) {
            templateId = model::parseInt32(id);
        }
    } catch (const ProgramError&) {
        // Without a definition file the standard box is shown.
    }
    auto* box = new ProgressBox(templateId, *m_progressTexts, m_frame.get());
    box->showCaption();
    box->showText(mode);
    box->adjustSize();
    const QWidget* over = m_frame && m_frame->isVisible() ? m_frame.get() : nullptr;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QPoint centre = over ? over->geometry().center()
                               : (screen ? screen->geometry().center() : QPoint(400, 300));
    box->move(centre - QPoint(box->width() / 2, box->height() / 2));
    box->show();
    box->repaint();
    // The box is drawn before the program blocks on the printer.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_progress = box;
}

ProgressBox* VelmoraApp::progress() const {
    return qobject_cast<ProgressBox*>(m_progress.data());
}

void VelmoraApp::hideProgressDlg() {
    delete m_progress.data();
    m_progress = nullptr;
}

void VelmoraApp::onAppAbout() {
    try {
        AboutDialog dialog(m_context, m_frame.get());
        dialog.exec();
    } catch (const ProgramError& error) {
        showError(error, m_context);
    }
}

} // namespace velmora::app
