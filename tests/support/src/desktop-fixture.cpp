// A private desktop: Xvfb, openbox on it, and real input through xdotool.
#include "testsupport/desktop-fixture.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "testsupport/peer-process.h"
#include "testsupport/xvfb-fixture.h"

namespace testsupport {

namespace {

// Brings up a private X screen with a window manager and runs the test program again on it, once
// at scale 100 and once at 200. A Desktop that cannot come up keeps the reason in m_why, which
// runOnDesktops turns into a skip. Screen and scale travel to the run in its environment, where
// desktopScale reads the scale back. While a run lives, g_runGroup holds its process group for the
// signal handler. The functions at the end find windows, read their properties and send input
// through short-lived child processes.
constexpr const char* kWindowManager = "/usr/bin/openbox";
constexpr const char* kInput = "/usr/bin/xdotool";

// The process group of the run on a desktop under way (0 when none). A run leads a group of its
// own, outside the terminal's: a Ctrl-C or a termination of the runner ends it and its peers too.
volatile sig_atomic_t g_runGroup = 0;

// Runs as a signal handler, so it keeps to calls that are allowed there. The negative id sends the
// kill to the whole group. The default action is put back before the raise, so the runner ends by
// the signal itself and its parent sees that.
void endRunAndRaise(int signal) {
    if (g_runGroup > 0) {
        ::kill(-static_cast<pid_t>(g_runGroup), SIGKILL);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Passes the runner's interruptions on to a run's group while it lives.
class RunGroupGuard {
public:
    // The group is stored before the handlers go in, so a signal that arrives between the two
    // steps finds it. One guard may live at a time, because they would share g_runGroup.
    explicit RunGroupGuard(pid_t group) {
        g_runGroup = group;
        for (int s : kSignals) {
            struct sigaction action {};
            action.sa_handler = endRunAndRaise;
            sigemptyset(&action.sa_mask);
            ::sigaction(s, &action, &m_old[index(s)]);
        }
    }
    // The earlier handlers come back first and the group is cleared last, so endRunAndRaise has a
    // group for as long as it can be called.
    ~RunGroupGuard() {
        for (int s : kSignals) {
            ::sigaction(s, &m_old[index(s)], nullptr);
        }
        g_runGroup = 0;
    }
    RunGroupGuard(const RunGroupGuard&) = delete;
    RunGroupGuard& operator=(const RunGroupGuard&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    // Gives the slot in m_old. Whatever is neither SIGINT nor SIGTERM lands in slot 2, so a fourth
    // signal needs a slot and a case of its own.
    static size_t index(int s) { return s == SIGINT ? 0 : s == SIGTERM ? 1 : 2; }
    struct sigaction m_old[3]{};
};

} // namespace

// Starts the server, then the window manager. m_ready is set at the very end, so each early return
// leaves a desktop that is not ready, with its reason in m_why.
Desktop::Desktop(const std::string& screen) {
    if (!std::filesystem::exists(kWindowManager)) {
        m_why = "openbox is not installed (scripts/setup installs it)";
        return;
    }
    m_server = std::make_unique<Xvfb>(screen);
    if (!m_server->running()) {
        m_why = m_server->why();
        return;
    }
    m_folder = std::make_unique<TempFolder>("desktop");
    // The window manager touches a file once it manages the screen; its settings and session
    // files stay in the test's folder.
    const std::string started = m_folder->file("started");
    std::map<std::string, std::string> environment = m_server->environment();
    environment["XDG_CONFIG_HOME"] = m_folder->path();
    environment["XDG_CACHE_HOME"] = m_folder->path();
    m_windowManager = std::make_unique<ChildProcess>(
        std::vector<std::string>{kWindowManager, "--sm-disable", "--startup",
                                 "/usr/bin/touch " + started},
        environment);
    // Looks for the file every 20 ms for up to 20 seconds. A window manager that ends early stops
    // the wait at once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(started)) {
        if (!m_windowManager->running() || std::chrono::steady_clock::now() > end) {
            m_why = "the window manager did not start";
            m_windowManager->stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_ready = true;
}

// The window manager is a client of the server, so it goes first. Both pointers may be null after
// an early return of the constructor. m_folder is left to the member destruction that follows,
// when both processes are gone.
Desktop::~Desktop() {
    if (m_windowManager) {
        m_windowManager->stop();
    }
    m_windowManager.reset();
    m_server.reset();
}

std::map<std::string, std::string> Desktop::environment() const {
    return m_server ? m_server->environment() : std::map<std::string, std::string>{};
}

// An empty result means that the variable is not set, as in a program that runOnDesktops did not
// start.
std::string desktopScale() {
    const char* scale = std::getenv("SUITE_DESKTOP_SCALE");
    return scale ? scale : "";
}

// Returns an empty string when both runs ended with status 0, a text starting with "skip: " when a
// desktop cannot be had, and otherwise the failures joined by "; ".
std::string runOnDesktops(const std::string& filter, std::chrono::seconds bound) {
    if (!realInputAvailable()) {
        return "skip: xdotool is not installed (scripts/setup installs it)";
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::string failures;
    for (const char* scale : {"100", "200"}) {
        // Twice the pixels at a factor of 2 leave the same 1280x1024 logical area, so a layout has
        // equal room in both runs.
        const bool twice = std::string(scale) == "200";
        Desktop desktop(twice ? "2560x2048x24" : "1280x1024x24");
        if (!desktop.running()) {
            return "skip: " + desktop.why();
        }
        std::map<std::string, std::string> environment = desktop.environment();
        environment["SUITE_DESKTOP_SCALE"] = scale;
        environment["QT_SCALE_FACTOR"] = twice ? "2" : "1";
        // The run's simulated devices and agents are ended with it, even when it crashes.
        ChildProcess run({self, "--gtest_filter=" + filter}, environment,
                         ChildProcess::Group::OwnGroup);
        // Declared after the run and so destroyed before it: the runner's own handlers are back by
        // the time the child object goes.
        const RunGroupGuard interruptions(run.pid());
        // A run that was killed by SIGKILL has status 128 + 9, so its text is "the run at 200 %
        // ended with 137".
        if (int status = runToEnd(run, bound); status != 0) {
            failures += std::string(failures.empty() ? "" : "; ") + "the run at " + scale +
                        " % ended with " + std::to_string(status);
        }
    }
    return failures;
}

bool realInputAvailable() {
    return std::filesystem::exists(kInput);
}

// The lines are joined without line breaks. A nonzero status of xprop gives an empty string,
// whatever it printed before.
std::string windowProperty(unsigned long window, const std::string& name) {
    ChildProcess xprop({"/usr/bin/xprop", "-id", std::to_string(window), name});
    std::string all;
    std::string line;
    while (xprop.readLineFor(line, std::chrono::seconds(5))) {
        all += line;
    }
    return xprop.stop() == 0 ? all : std::string();
}

// A window may show up some time after its process starts, so the search is repeated until one
// finds something. The result is what that one search saw; windows opened later are not in it. An
// empty result means that the bound passed.
std::vector<unsigned long> windowsOfProcess(int pid, std::chrono::milliseconds bound) {
    std::vector<unsigned long> windows;
    const auto end = std::chrono::steady_clock::now() + bound;
    while (windows.empty() && std::chrono::steady_clock::now() < end) {
        ChildProcess search({kInput, "search", "--onlyvisible", "--pid", std::to_string(pid)});
        std::string line;
        while (search.readLineFor(line, std::chrono::seconds(5))) {
            // Takes lines made of digits alone, since std::stoul would throw on other text.
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) {
                windows.push_back(std::stoul(line));
            }
        }
        search.stop();
        if (windows.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return windows;
}

bool realInput(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{kInput};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess input(argv);
    return runToEnd(input, std::chrono::seconds(30)) == 0;
}

} // namespace testsupport
