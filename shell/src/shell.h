// The host program from start to exit: the Tools lock table, the single-instance rule, the UI
// services installed for the engine, the main window with its engine, and the order in which they
// go again. Corvane and Brisolt are this program with their own Variant.
#pragma once

#include <QEventLoop>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "variant.h"

namespace platform::ui {
class UiServices;
}

namespace shell {

class EngineLink;
class MainFrame;
class SingleInstance;
class QtUiServices;

class Shell {
public:
    struct Options {
        const Variant* variant = &kCorvane;
        // The program's arguments after its name.
        std::vector<std::string> arguments;
        // The UI services to install for the engine; null: the Qt services of the shell.
        platform::ui::UiServices* ui = nullptr;
        // The name the program was started by (its usage line names it).
        std::string programName;
    };

    explicit Shell(Options options);
    // Ends what start began, in order: the main window, the engine, the services, Tools.
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Start-up. False when the program must end at once: another instance runs, or the command
    // line lacks what the program needs (the usage line went to the standard error and a box
    // said what is needed; exitCode() is then not 0).
    bool start();
    // The exit code of a start that ended the program: 2 for a command line that lacks what the
    // program needs, else 0.
    int exitCode() const { return m_exitCode; }
    // Runs until the main window has closed. The exit code.
    int exec();
    // True once the main window has closed.
    bool closed() const { return m_closed; }

    MainFrame* frame() const { return m_frame; }
    EngineLink* link() const { return m_link.get(); }
    // The initialisation text: the arguments joined by blanks.
    const std::string& commandLine() const { return m_commandLine; }

private:
    void finish();
    // Whether the command line names what the build needs; when not, says so (standard error
    // and a box).
    bool commandLineComplete();

    Options m_options;
    std::string m_commandLine;
    bool m_started = false;
    bool m_closed = false;
    int m_exitCode = 0;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<QtUiServices> m_qtServices;
    std::unique_ptr<EngineLink> m_link;
    QPointer<MainFrame> m_frame;
    QEventLoop* m_loop = nullptr;
};

} // namespace shell
