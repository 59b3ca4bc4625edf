// Starts the device simulator for a test and talks to its control socket.
#include "testsupport/devsim-fixture.h"

#include "testsupport/peer-process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

// Runs the device simulator as a child process and drives it through JSON messages on a Unix
// socket. launch writes the input files into a temp folder, starts the program and waits for its
// READY line, trying new loopback addresses when one is taken. Faults, state and history then go
// through request, which opens a new connection for each message. stop ends the child and keeps
// the state file as m_finalState, which state returns from then on. Error texts carry the end of
// the simulator's log.
constexpr auto kStartTimeout = std::chrono::seconds(10);
// Bounds the wait for the whole reply, not for each piece of it.
constexpr int kControlTimeoutMs = 10000;
// The exit status on which launch tries the next address; another status ends the attempts.
constexpr int kAddressInUse = 3;
constexpr int kAddressAttempts = 20;

// One request on the control socket: a JSON line out, a JSON line back.
std::string exchange(const std::string& path, const std::string& line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than sun_path holds, and the zeroed struct supplies the final
    // null. The socket's path has to fit in that length, so the temp folder's path must stay
    // short.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The text is made before the close, which may change errno.
        const std::string error = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("devsim control socket: " + error);
    }
    std::string out = line + "\n";
    for (size_t sent = 0; sent < out.size();) {
        // send may take just a part, so the loop goes on from where it stopped. MSG_NOSIGNAL turns
        // a closed peer into an error here; otherwise SIGPIPE would end the test program.
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("devsim control socket: send failed");
        }
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kControlTimeoutMs);
    // A stream socket may deliver the reply in pieces, so reading goes on until a line break is
    // there. Timeout, error and end of stream leave the loop the same way and are told apart from
    // a full answer by the check after the close.
    while (reply.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd readable{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0)
            break;
        char chunk[65536];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        reply.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    if (reply.find('\n') == std::string::npos)
        throw std::runtime_error("devsim control socket: no answer");
    return reply.substr(0, reply.find('\n'));
}

} // namespace

// The temp folder and the running simulator.
struct Devsim::Running {
    // Declared before the child and so destroyed after it: the process is stopped while its files
    // still exist.
    TempFolder folder{"devsim"};
    std::unique_ptr<ChildProcess> child;
};

Devsim::Devsim(DevsimOptions options) {
    launch(options);
}

// stop throws on a nonzero exit status or an unreadable state file, and an exception that left the
// destructor would terminate the test program.
Devsim::~Devsim() {
    try {
        stop();
    } catch (const std::exception&) {
        // The temp folder goes with m_running whatever the stop reported.
    }
}

// The state comes from stateJson, else from stateFile, else from the sample. The input files are
// written once and serve all attempts. m_running is set after READY, so a launch that throws
// leaves it as it was.
void Devsim::launch(const DevsimOptions& options) {
    auto running = std::make_unique<Running>();
    m_folder = running->folder.path();
    const std::string statePath = running->folder.file("state.json");
    if (!options.stateJson.empty())
        writeFile(statePath, options.stateJson);
    else
        writeFile(statePath,
                  readFile(options.stateFile.empty() ? sampleStatePath() : options.stateFile));
    std::vector<std::string> extra;
    if (!options.faultsJson.empty()) {
        writeFile(running->folder.file("faults.json"), options.faultsJson);
        extra = {"--faults", running->folder.file("faults.json")};
    }

    std::string lastError;
    for (int attempt = 0; attempt < kAddressAttempts; ++attempt) {
        // A fixed address is used as given and gets one attempt; without one, each attempt takes a
        // fresh address.
        m_address = options.address.empty() ? uniqueLoopbackAddress() : options.address;
        std::vector<std::string> argv = {DEVSIM_PROGRAM,
                                         "--listen",
                                         m_address + ":" + std::to_string(options.port),
                                         "--state",
                                         statePath,
                                         "--save-on-exit",
                                         "--control",
                                         running->folder.file("control.sock"),
                                         "--log",
                                         running->folder.file("devsim.log")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto child = std::make_unique<ChildProcess>(argv);
        std::string line;
        bool ready = false;
        // One deadline covers all lines of an attempt, so other output cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (!child->readLineFor(line, left))
                break;
            if (line.rfind("LISTEN ", 0) == 0)
                m_port = static_cast<std::uint16_t>(std::stoul(line.substr(line.rfind(':') + 1)));
            ready = line == "READY";
        }
        if (ready) {
            m_pid = child->pid();
            running->child = std::move(child);
            m_running = std::move(running);
            return;
        }
        // For a child that has already ended, stop returns its own exit status, and the retry
        // below depends on that.
        const int status = child->stop();
        lastError = "devsim did not start on " + m_address + ":" + std::to_string(options.port) +
                    " (exit status " + std::to_string(status) + ")";
        if (status != kAddressInUse || !options.address.empty())
            break;
    }
    // The log is read now because the folder goes with the local object when the exception leaves.
    // A log that cannot be read must not hide the start failure.
    std::string logText;
    try {
        logText = readFile(running->folder.file("devsim.log"));
    } catch (const std::exception&) {
    }
    throw std::runtime_error(lastError + "\n" + logText);
}

// Returns the whole reply. One without "ok" counts as a refusal, the same as "ok": false, and
// throws with the reason and the log's end.
Json Devsim::request(const Json& message) const {
    if (!running())
        throw std::runtime_error("devsim is not running");
    const Json reply =
        Json::parse(exchange(m_running->folder.file("control.sock"), message.dump()));
    if (!reply.value("ok", false))
        throw std::runtime_error("devsim refused " + message.value("op", std::string()) + ": " +
                                 reply.value("error", std::string("no reason given")) + logTail());
    return reply;
}

// Keeps the last 4000 bytes, where the latest events are, and marks the cut with "...". An empty
// log adds nothing to the message.
std::string Devsim::logTail() const {
    std::string text = log();
    constexpr size_t kTail = 4000;
    if (text.size() > kTail)
        text = "..." + text.substr(text.size() - kTail);
    return text.empty() ? std::string() : "\ndevsim log:\n" + text;
}

void Devsim::setFaults(const std::string& rulesJson) {
    setFaults(Json::parse(rulesJson));
}

void Devsim::setFaults(const Json& rules) {
    request({{"op", "faults"}, {"faults", rules}});
}

// Clearing is the same request with an empty list of rules.
void Devsim::clearFaults() {
    setFaults(Json::array());
}

// After a successful stop this is the state the simulator saved on exit, so a test can still look
// at it.
Json Devsim::state() const {
    if (!running())
        return m_finalState;
    return request({{"op", "state"}})["state"];
}

void Devsim::setState(const Json& state) {
    request({{"op", "load"}, {"state", state}});
}

void Devsim::setState(const std::string& stateJson) {
    setState(Json::parse(stateJson));
}

Json Devsim::history() const {
    return request({{"op", "history"}})["history"];
}

// The history is fetched before the clock is checked, so even a timeout of 0 gets one look. The
// result may hold more than count commands.
Json Devsim::waitForCommands(size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        Json commands = history();
        if (commands.size() >= count)
            return commands;
        if (std::chrono::steady_clock::now() >= deadline)
            throw std::runtime_error("devsim received " + std::to_string(commands.size()) + " of " +
                                     std::to_string(count) + " commands in time" + logTail());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Devsim::clearHistory() {
    request({{"op", "history"}, {"clear", true}});
}

// Goes by m_folder and returns an empty text on failure, because it is called while error messages
// are put together and must not replace them with its own.
std::string Devsim::log() const {
    try {
        return readFile(m_folder + "/devsim.log");
    } catch (const std::exception&) {
        return {};
    }
}

// The state file is read after the child has ended, since --save-on-exit has it written then.
// m_running is kept, so the log stays readable until the object goes. A further call returns the
// saved state.
Json Devsim::stop() {
    if (!running())
        return m_finalState;
    const int status = m_running->child->stop();
    m_pid = -1;
    if (status != 0)
        throw std::runtime_error("devsim ended with status " + std::to_string(status) + logTail());
    m_finalState = Json::parse(readFile(m_running->folder.file("state.json")));
    return m_finalState;
}

Json Devsim::sampleState() {
    return Json::parse(readFile(sampleStatePath()));
}

std::string Devsim::sampleStatePath() {
    return DEVSIM_SAMPLE_STATE;
}

std::string Devsim::uniqueLoopbackAddress() {
    // The namespace is needed: the bare name would find this member and call it without end.
    return testsupport::uniqueLoopbackAddress();
}

} // namespace testsupport
