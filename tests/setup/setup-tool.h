// The setup tool in this process: the host shell's Brisolt build with the setup engine of the
// suite folder, its real Qt UI services, and a look at its device list. The caller makes the
// QApplication and turns the Tools lock table on.
#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace shell {
class MainFrame;
class Shell;
} // namespace shell

namespace setuptest {

class SetupTool {
public:
    // Starts the setup tool (no command line: the setup engine); the first discovery begins
    // from the event loop.
    SetupTool();
    ~SetupTool();
    SetupTool(const SetupTool&) = delete;
    SetupTool& operator=(const SetupTool&) = delete;

    bool started() const;
    shell::MainFrame* frame() const;

    // Runs the event loop until the list shows the number of devices, each shown as ready, or
    // until the bound has passed (a bound against a hang). True when it did.
    bool waitForDevices(int devices, std::chrono::seconds bound = std::chrono::seconds(90));

    // The list's rows as shown (first column and second column), and how many show the ready
    // image.
    std::vector<std::pair<std::string, std::string>> rows() const;
    int readyRows() const;

    // Saves the main window as a PNG (its folder is made); true when written.
    bool saveWindow(const QString& path) const;
    // Saves the whole screen (on a real X server) as a PNG; true when written.
    bool saveScreen(const QString& path) const;

    // Runs the event loop until the window closes (the program's own run).
    int exec();

private:
    std::unique_ptr<shell::Shell> m_shell;
    bool m_started = false;
};

} // namespace setuptest
