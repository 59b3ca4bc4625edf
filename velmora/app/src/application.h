// The application object of the menu-setting program (CVelmoraApp): it decides at start which
// printer the program works with (from the command line or from the printer choice), keeps the
// program to one instance per printer port, opens the printer connection, creates the main
// window and has the view read every value before the window is shown.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "host.h"
#include "velmora/device/print-port.h"
#include "velmora/model/registry.h"

namespace velmora::app {

class MainFrame;
class ProgressBox;
struct ProgressTexts;

// The command line split into its parts: part1 the printer name, part2 the port name or device
// address, part3 the printer queue (which may hold further commas).
struct CommandLine {
    std::string part1, part2, part3;
    // Two parts (one comma) name the port at once: the text after the comma.
    std::optional<std::string> portName;
    bool empty = false;
};
CommandLine splitCommandLine(std::string_view text);

class VelmoraApp {
public:
    // appName: the program file's name without its extension; it names the registry key, the
    // instance lock and the instance name.
    VelmoraApp(const model::BuildProfile& build, std::string appName,
               device::DeviceEnvironment environment);
    ~VelmoraApp();
    VelmoraApp(const VelmoraApp&) = delete;
    VelmoraApp& operator=(const VelmoraApp&) = delete;

    // The start-up; false ends the program (after an error box, a cancelled printer choice, or
    // when another instance works with the port). commandLine: the text after the program name.
    bool initInstance(const std::string& commandLine);
    // Releases the instance lock and closes the window.
    void exitInstance();

    // The port name completed and the window title stored in the program-wide values.
    void buildTitle(const std::string& part1, const std::string& part2, const std::string& part3);
    // 1 when this instance may go on, 0 when another works with the same port (which has been
    // raised when it works with the same printer, too).
    int checkSingleInstance(const std::string& printerName, const std::string& portName);
    const std::string& getInstancePropName() const { return m_instanceName; }

    // The modeless progress box over the main window: the writing text for mode 2, the reading
    // text otherwise.
    void showProgressDlg(int mode);
    void hideProgressDlg();
    void onAppAbout();

    const std::string& appName() const { return m_appName; }
    model::ProgramContext& context() { return m_context; }
    device::PrintPort& printer() { return *m_printer; }
    model::SettingsKey& registry() { return m_registry; }
    MainFrame* frame() const { return m_frame.get(); }
    // The progress box while it is shown.
    ProgressBox* progress() const;
    // Raises the main window (a later start for the same printer and port asks for it).
    void raiseMainWindow();

private:
    void startUp(const CommandLine& line);
    // Tells the user that the printer chosen could not be remembered (error: the system error
    // code of the failed write).
    void reportPrinterNotKept(uint32_t error);

    std::string m_appName;
    model::ProgramContext m_context;
    device::DeviceEnvironment m_environment;
    std::unique_ptr<device::PrintPort> m_printer;
    model::SettingsKey m_registry;
    std::string m_instanceName;
    host::InstanceGuard m_instance;
    std::unique_ptr<ProgressTexts> m_progressTexts;
    std::unique_ptr<MainFrame> m_frame;
    QPointer<QWidget> m_progress;
};

} // namespace velmora::app
