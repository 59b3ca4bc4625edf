// Start-up, command line and single instance of the menu-setting program.
#include "application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include "dialogs.h"
#include "main-frame.h"
#include "menu-view.h"
#include "messages.h"
#include "platform/spooler/spooler.h"
#include "qt-text.h"
#include "velmora/model/ini.h"
#include "velmora/model/text.h"

namespace velmora::app {

using model::CmyException;

CommandLine SplitCommandLine(std::string_view text) {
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
      m_printer(std::make_unique<device::CPrintPort>(m_context, m_environment)) {}

VelmoraApp::~VelmoraApp() {
    ExitInstance();
}

bool VelmoraApp::InitInstance(const std::string& commandLine) {
    const std::string printerModel = model::CMenuInitAcc(m_context).GetPrinterModel();
    if (!printerModel.empty()) {
        m_registry.OpenKey(printerModel, m_appName);
    }
    try {
        CommandLine line = SplitCommandLine(commandLine);
        m_printer->LoadPrinterList();
        if (line.empty) {
            const model::PrinterChoice choice =
                model::FillPrinterList(*m_printer, m_registry.GetPrinterName());
            if (choice.printers.size() == 1) {
                line.part1 = choice.printers.front();
            } else {
                PrinterSelectDialog dialog(m_context, choice);
                if (dialog.exec() != QDialog::Accepted) {
                    return false;
                }
                line.part1 = dialog.GetSelectedPrinter();
            }
            if (m_registry.IsRegistryMode()) {
                m_registry.SetPrinterName(line.part1);
            }
        }
        if (line.portName) {
            m_context.Info().SetPortName(*line.portName);
        }
        if (line.part1.empty()) {
            throw CmyException("IDS_NOMATCH");
        }
        BuildTitle(line.part1, line.part2, line.part3);
        if (CheckSingleInstance(line.part1, m_context.Info().GetPortName()) == 0) {
            return false;
        }
        StartUp(line);
        return true;
    } catch (const CmyException& error) {
        m_printer->Close();
        if (m_context.Info().GetPortFlags() & model::PORT_FLAG_RAW9100) {
            m_printer->Port().DirectIp().FreeLibrary();
        }
        ShowError(error, m_context);
        return false;
    }
}

void VelmoraApp::StartUp(const CommandLine& line) {
    device::OpenPrinterPort(m_context, *m_printer, line.part1, line.part3);
    m_frame = std::make_unique<MainFrame>(*this);
    m_progressTexts = std::make_unique<ProgressTexts>(ProgressTexts::Load(m_context));
    ShowProgressDlg(1);
    m_frame->InitFrame();
    m_frame->View()->InitMenuView();
    // Later starts for this printer and port raise the window from now on.
    m_instance.Listen([this] { RaiseMainWindow(); });
    HideProgressDlg();
    m_frame->show();
    m_frame->raise();
    m_frame->activateWindow();
}

void VelmoraApp::ExitInstance() {
    HideProgressDlg();
    m_frame.reset();
    m_instance.Release();
}

void VelmoraApp::BuildTitle(const std::string& part1, const std::string& part2,
                            const std::string& part3) {
    model::CMenuStringIni strings(m_context);
    strings.OpenStringFile();
    const std::string format = strings.GetString("IDS_TITLE_BRISOLT");
    model::CUtilityInfo& info = m_context.Info();
    if (info.GetPortName().empty()) {
        info.SetPortName(part3.empty() ? m_printer->GetPortName(part1) : part2);
    }
    if (format.empty()) {
        info.SetTitle(part1);
    } else {
        info.SetTitle(
            model::formatText(format, {part1, part2.empty() ? info.GetPortName() : part2}));
    }
}

int VelmoraApp::CheckSingleInstance(const std::string& printerName, const std::string& portName) {
    // Every spelling of one port ("IP_a.b.c.d", "a.b.c.d") is one port.
    const std::string port = platform::spooler::canonicalPortKey(portName);
    const std::string previous = m_instanceName;
    m_instanceName = m_appName + "_" + printerName + "_" + port;
    if (!m_instance.Acquire(m_appName + "_" + port, m_instanceName)) {
        m_instanceName = previous;
        return 0;
    }
    return 1;
}

void VelmoraApp::RaiseMainWindow() {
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

void VelmoraApp::ShowProgressDlg(int mode) {
    HideProgressDlg();
    if (!m_progressTexts) {
        m_progressTexts = std::make_unique<ProgressTexts>(ProgressTexts::Load(m_context));
    }
    int templateId = 132;
    try {
        model::CMenuIni definition(m_context);
        definition.OpenDefinitionFile();
        if (const std::string id = definition.GetString("RESOURCE", "READDLGID"); !id.empty()) {
            templateId = model::parseInt32(id);
        }
    } catch (const CmyException&) {
        // Without a definition file the standard box is shown.
    }
    auto* box = new ProgressBox(templateId, *m_progressTexts, m_frame.get());
    box->ShowCaption();
    box->ShowText(mode);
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

ProgressBox* VelmoraApp::Progress() const {
    return qobject_cast<ProgressBox*>(m_progress.data());
}

void VelmoraApp::HideProgressDlg() {
    delete m_progress.data();
    m_progress = nullptr;
}

void VelmoraApp::OnAppAbout() {
    try {
        AboutDialog dialog(m_context, m_frame.get());
        dialog.exec();
    } catch (const CmyException& error) {
        ShowError(error, m_context);
    }
}

} // namespace velmora::app
