// Program files, command-line checks, and the tool launcher with its observer thread.
#include "launcher.h"

#include <cctype>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <system_error>

#include "platform/os/clock.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"
#include "platform/spooler/spooler.h"

namespace setup {

namespace fs = std::filesystem;
namespace os = platform::os;

namespace {

// Resolves tool names to files, checks texts meant for a command line, and runs one tool at a
// time. launch() spawns the tool and starts an observer thread that waits on the child's
// descriptor and on a wake descriptor. That thread only posts check(), which forgets an ended tool
// and then reports it through m_onEnded. Children the launcher no longer follows, such as second
// copies and a tool given up while running, go to ChildReaper, whose own thread collects them as
// they end.
bool nonEmptyFile(const fs::path& file) {
    std::error_code ec;
    // The error test is needed besides the size: on failure file_size() returns the largest value,
    // which is above 0.
    return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

// Tests the half-open range from..to; an empty range fails, so a bare "USB" or "LPT" is no
// address.
bool allDigits(const std::string& text, size_t from, size_t to) {
    if (from >= to) {
        return false;
    }
    for (size_t i = from; i < to; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

// Maps a tool's name to its file in the suite folder, dropping an ".exe" ending in any letter
// case: "Tool.EXE" becomes "Tool". A name of four characters or fewer is kept whole, so the stem
// never becomes empty here.
std::optional<fs::path> programFile(const std::string& name) {
    if (!os::isBareFileName(name)) {
        return std::nullopt;
    }
    std::string stem = name;
    if (stem.size() > 4) {
        std::string suffix = stem.substr(stem.size() - 4);
        for (char& c : suffix) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (suffix == ".exe") {
            stem.resize(stem.size() - 4);
        }
    }
    return os::suiteFolder() / stem;
}

bool programExists(const std::string& name) {
    std::optional<fs::path> file = programFile(name);
    return file && nonEmptyFile(*file);
}

bool moduleExists(const std::string& name) {
    std::optional<fs::path> file = os::resolveModuleName(name);
    return file && nonEmptyFile(*file);
}

// Takes a dotted IPv4 address, bare or after "IP_", "USB" with exactly three digits, or "LPT" with
// one to three digits and an optional colon. "USB001" and "LPT1:" pass; "USB1" and "LPT:" do not.
bool isCommandLineAddress(const std::string& address) {
    if (platform::spooler::isDottedIpv4(address)) {
        return true;
    }
    if (address.rfind("IP_", 0) == 0) {
        return platform::spooler::isDottedIpv4(std::string_view(address).substr(3));
    }
    if (address.rfind("USB", 0) == 0) {
        return address.size() == 6 && allDigits(address, 3, 6);
    }
    if (address.rfind("LPT", 0) == 0) {
        size_t end = address.back() == ':' ? address.size() - 1 : address.size();
        return end - 3 <= 3 && allDigits(address, 3, end);
    }
    return false;
}

// Commas separate the fields of a tool's arguments, and "=" and line ends structure the
// device-list file, so a field holding one would be split wrongly. Spaces and bytes from 0x80 up
// pass, which lets UTF-8 names through.
bool isCommandLineField(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ',' || c == '=' || c == '"' || c == '\'' || c == ';') {
            return false;
        }
    }
    return true;
}

ChildReaper::~ChildReaper() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // The stop flag is set before the wake, so the thread finds it on its next pass; the
    // descriptor is closed only after the join because run() polls it.
    if (m_thread.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
        m_thread.join();
    }
    if (m_wake >= 0) {
        ::close(m_wake);
    }
}

void ChildReaper::add(std::unique_ptr<os::ChildProcess> child) {
    if (!child) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_children.push_back(std::move(child));
    if (!m_thread.joinable()) {
        // Made before the thread starts, as run() reads m_wake without taking the lock.
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        try {
            m_thread = std::thread([this] { run(); });
        } catch (...) {
            os::logMessage(os::LogLevel::Error, "setup", "the child reaper cannot be started");
        }
        return;
    }
    // Wakes run() so that its next poll includes the new child's descriptor.
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
}

size_t ChildReaper::pending() const {
    std::lock_guard lock(m_mutex);
    return m_children.size();
}

void ChildReaper::run() {
    for (;;) {
        // Rebuilt on each pass with the wake descriptor first. Children are erased only on this
        // thread, so none leaves the list while its descriptor is being polled.
        std::vector<struct pollfd> fds{{m_wake, POLLIN, 0}};
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) {
                return;
            }
            // Each ended child is reaped here (its status is fetched without waiting).
            std::erase_if(m_children, [](auto& child) { return !child->running(); });
            for (const auto& child : m_children) {
                if (child->pidfd() >= 0) {
                    fds.push_back({child->pidfd(), POLLIN, 0});
                }
            }
        }
        // Bounded: a child without a descriptor is looked at again after the interval.
        if (::poll(fds.data(), fds.size(), ToolLauncher::kObserveIntervalMs) > 0 &&
            fds[0].revents != 0) {
            // Resets the event counter; left unread, it would make every later poll return at
            // once.
            uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(m_wake, &count, sizeof count);
        }
    }
}

// m_self holds a pointer to this launcher; posted checks keep only a weak reference to it and do
// nothing once it is gone.
ToolLauncher::ToolLauncher(Poster poster, std::function<void()> onEnded)
    : m_poster(std::move(poster)), m_onEnded(std::move(onEnded)),
      m_self(std::make_shared<ToolLauncher*>(this)) {}

ToolLauncher::~ToolLauncher() {
    m_self.reset();
    stopObserver();
}

bool ToolLauncher::running() {
    return m_process && m_process->running();
}

// With an empty program name launch() can only forward to the current tool, never start one.
ToolLauncher::Result ToolLauncher::bringForward() {
    return launch(std::string(), std::string());
}

ToolLauncher::Result ToolLauncher::launch(const std::string& program,
                                          const std::string& arguments) {
    // While a process is held, the parameters are ignored and the stored program is used. An ended
    // tool still blocks a new start until check() or forget() clears it.
    if (m_process) {
        if (!running() || m_program.empty()) {
            return Result::Nothing;
        }
        // The tool's own single-instance rule brings its window forward and ends the new copy.
        os::sleepMs(kForwardDelayMs);
        // Checked again because the tool may have ended during the delay; the copy would then
        // start as a new tool.
        if (!running()) {
            return Result::Nothing;
        }
        // The copy ends once it has brought the tool forward; it is reaped as it ends.
        m_reaper.add(spawn(m_program, m_arguments));
        return Result::Forwarded;
    }
    if (program.empty()) {
        return Result::Nothing;
    }
    std::unique_ptr<os::ChildProcess> process;
    // Arguments that are too long are never cut: nothing is spawned and the result is Failed.
    if (arguments.size() <= kArgumentsMax) {
        process = spawn(program, arguments);
    }
    if (!process) {
        m_launching = false;
        return Result::Failed;
    }
    m_process = std::move(process);
    m_program = program;
    m_arguments = arguments;
    m_stored = true;
    startObserver();
    return Result::Started;
}

std::unique_ptr<os::ChildProcess> ToolLauncher::spawn(const std::string& program,
                                                      const std::string& arguments) {
    std::optional<fs::path> file = programFile(program);
    if (!file) {
        os::logMessage(os::LogLevel::Error, "setup", "refused program name " + program);
        return nullptr;
    }
    std::vector<std::string> args;
    // The whole text is one argument, so "Office Printer,USB001" is not split at its space.
    if (!arguments.empty()) {
        args.push_back(arguments);
    }
    auto process = os::ChildProcess::spawn(*file, args);
    if (!process) {
        os::logMessage(os::LogLevel::Error, "setup", "cannot start " + file->string());
    }
    return process;
}

void ToolLauncher::forget() {
    // The observer is joined first because it polls the descriptor of the process given away
    // below. A tool still running is not ended, only handed to the reaper.
    stopObserver();
    if (m_process && m_process->running()) {
        m_reaper.add(std::move(m_process));
    }
    m_process.reset();
    m_program.clear();
    m_arguments.clear();
    m_stored = false;
    m_launching = false;
}

void ToolLauncher::startObserver() {
    // An earlier observer must be joined before m_observer is assigned, since assigning to a
    // joinable std::thread terminates the program.
    stopObserver();
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int pidfd = m_process ? m_process->pidfd() : -1;
    try {
        m_observer = std::thread([this, pidfd] { observe(pidfd); });
    } catch (...) {
        os::logMessage(os::LogLevel::Error, "setup", "the process observer cannot be started");
    }
}

void ToolLauncher::stopObserver() {
    if (m_observer.joinable()) {
        if (m_wake >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(m_wake, &one, sizeof one);
        }
        m_observer.join();
    }
    if (m_wake >= 0) {
        ::close(m_wake);
        m_wake = -1;
    }
}

void ToolLauncher::observe(int pidfd) {
    std::weak_ptr<ToolLauncher*> self = m_self;
    auto postCheck = [this, self] {
        // Keeps at most one check queued; check() clears the flag.
        if (m_checkPosted.exchange(true)) {
            return;
        }
        // The poster must not run the work on this thread or wait for it, because check() can join
        // this thread.
        m_poster([self] {
            if (auto launcher = self.lock()) {
                (*launcher)->check();
            }
        });
    };
    for (;;) {
        struct pollfd fds[2] = {{m_wake, POLLIN, 0}, {pidfd, POLLIN, 0}};
        int ready = ::poll(fds, pidfd >= 0 ? 2 : 1, kObserveIntervalMs);
        if (ready < 0 && errno != EINTR) {
            // Without a way to wait, the user-interface thread looks itself.
            postCheck();
            return;
        }
        // Tested before the child's descriptor, so a requested stop wins over a tool that ended at
        // the same moment.
        if (fds[0].revents != 0) {
            return;
        }
        // The descriptor stays readable once the child has ended, so looping on would spin.
        if (pidfd >= 0 && fds[1].revents != 0) {
            postCheck();
            return;
        }
        // Without a child descriptor each timeout posts a check instead.
        if (pidfd < 0 && ready == 0) {
            postCheck();
        }
    }
}

void ToolLauncher::check() {
    m_checkPosted = false;
    // The tool may have been forgotten between the post and this call.
    if (!m_process) {
        return;
    }
    if (running()) {
        // The observer ends after it reported a readable descriptor; it starts again here.
        if (m_process->pidfd() >= 0) {
            startObserver();
        }
        return;
    }
    // Forgotten before the callback, so that m_onEnded can launch the next tool.
    forget();
    if (m_onEnded) {
        m_onEnded();
    }
}

} // namespace setup
