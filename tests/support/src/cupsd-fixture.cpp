// A private CUPS scheduler for tests.
#include "testsupport/cupsd-fixture.h"

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "testsupport/peer-process.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a CUPS scheduler out of a throwaway folder, so tests can print without touching the
// system's queues. The constructor settles address and port, builds the folder tree, links the
// installed CUPS programs and data into it, writes both configuration files, then starts cupsd and
// polls its Unix socket until a connection succeeds. Queue changes run lpadmin as a short-lived
// child against that same socket, and a failure carries the scheduler's log in its exception.
// Stopping ends only the process; the folder lives as long as the object.
constexpr auto kStartTimeout = 20s;
constexpr auto kToolTimeout = 20s;

// Searches fixed folders instead of PATH, because a normal user's PATH often has no sbin, where
// cupsd lives. The first executable match wins.
std::string findProgram(const char* name) {
    for (const char* dir : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        fs::path p = fs::path(dir) / name;
        if (::access(p.c_str(), X_OK) == 0)
            return p.string();
    }
    throw std::runtime_error(std::string(name) + " not found (install the cups and cups-client "
                                                 "packages)");
}

// The first existing folder of the candidates (CUPS's program and data folders).
std::string firstFolder(std::initializer_list<const char*> candidates) {
    for (const char* c : candidates)
        if (fs::is_directory(c))
            return c;
    throw std::runtime_error(std::string("CUPS folder not found: ") + *candidates.begin());
}

// Links every entry of from into the folder to.
void linkEntries(const fs::path& from, const fs::path& to) {
    // The folder must exist first, since create_symlink makes no parents. It also throws when a
    // name is already taken, so the target has to start out empty.
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        fs::create_symlink(entry.path(), to / entry.path().filename());
}

// Falls back to the numeric id when the account has no passwd entry, as can happen in a container.
std::string userName() {
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return pw->pw_name;
    return std::to_string(::geteuid());
}

std::string groupName() {
    if (const group* gr = ::getgrgid(::getegid()))
        return gr->gr_name;
    return std::to_string(::getegid());
}

// Connects instead of checking that the socket file exists: the file can be there before, or
// after, anything listens on it.
bool socketAnswers(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copying one byte less than the zeroed array holds keeps the path null-terminated.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Configuration lines joined into a file's text.
std::string configuration(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// Waits for a child that is expected to end soon; its exit status.
int waitForExit(ChildProcess& child, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (std::chrono::steady_clock::now() < end) {
        const int status = child.exitStatusNow();
        if (status >= 0)
            return status;
        // The output is thrown away. Reading it serves as the pause between two checks, at most 50
        // ms, and keeps the child from blocking on a full pipe.
        child.readLineFor(line, 50ms);
    }
    // A child killed here by SIGTERM gives 128 + 15 = 143, so runLpadmin reports a hung tool as a
    // failure.
    return child.stop(1s);
}

} // namespace

// Members are destroyed in reverse order, so the process goes before the folder it works in. When
// changedServer is true and savedServer is empty, CUPS_SERVER was not set before.
struct Cupsd::Running {
    TempFolder folder{"veririd-cupsd"};
    std::unique_ptr<ChildProcess> process;
    std::optional<std::string> savedServer;
    bool changedServer = false;
};

Cupsd::Cupsd(CupsdOptions options) : m_running(std::make_unique<Running>()) {
    m_address = options.address.empty() ? uniqueLoopbackAddress() : options.address;
    m_port = options.port ? options.port : freeTcpPort(m_address);
    const fs::path root = m_running->folder.path();
    const bool asRoot = ::geteuid() == 0;
    // As root the scheduler runs its back ends as an unprivileged user, which must reach the
    // spool below this folder.
    if (asRoot)
        ::chmod(root.c_str(), 0711);
    for (const char* sub :
         {"etc", "etc/ppd", "etc/ssl", "state", "cache", "spool", "spool/tmp", "log"})
        fs::create_directories(root / sub);
    linkEntries(firstFolder({"/usr/lib/cups", "/usr/libexec/cups"}), root / "bin");
    linkEntries(firstFolder({"/usr/share/cups"}), root / "data");
    m_socket = (root / "cups.sock").string();

    // Only root can switch to another account, so a normal user's scheduler has to name that user
    // and group as its own.
    const std::string user = asRoot ? "lp" : userName();
    const std::string groupText = asRoot ? "lp" : groupName();
    const auto path = [&](const char* sub) { return (root / sub).string(); };
    writeFile(path("cups-files.conf"),
              configuration({
                  "ServerRoot " + path("etc"),
                  "ServerBin " + path("bin"),
                  "DataDir " + path("data"),
                  "StateDir " + path("state"),
                  "CacheDir " + path("cache"),
                  "RequestRoot " + path("spool"),
                  "TempDir " + path("spool/tmp"),
                  "AccessLog " + path("log/access_log"),
                  "ErrorLog " + path("log/error_log"),
                  "PageLog " + path("log/page_log"),
                  "User " + user,
                  "Group " + groupText,
                  "SystemGroup " + (asRoot ? std::string("root") : groupText),
                  "Printcap " + path("etc/printcap"),
                  "FileDevice No",
                  "Sandboxing Relaxed",
              }));
    // The fixture itself talks through the Unix socket; the TCP address is for code under test.
    // With no authentication type and a policy that allows every operation, lpadmin works for a
    // normal user without a password prompt.
    writeFile(path("cupsd.conf"), configuration({
                                      "LogLevel warn",
                                      "Listen " + m_address + ":" + std::to_string(m_port),
                                      "Listen " + m_socket,
                                      "Browsing No",
                                      "BrowseLocalProtocols none",
                                      "DefaultShared No",
                                      "WebInterface No",
                                      "DefaultAuthType None",
                                      "JobRetryLimit 0",
                                      "PreserveJobHistory No",
                                      "<Location />",
                                      "  Order allow,deny",
                                      "  Allow all",
                                      "</Location>",
                                      "<Policy default>",
                                      "  JobPrivateAccess all",
                                      "  JobPrivateValues none",
                                      "  SubscriptionPrivateAccess all",
                                      "  SubscriptionPrivateValues none",
                                      "  <Limit All>",
                                      "    Order deny,allow",
                                      "  </Limit>",
                                      "</Policy>",
                                  }));
    // Only this test's configuration: no inherited CUPS settings reach the scheduler.
    m_running->process = std::make_unique<ChildProcess>(
        std::vector<std::string>{findProgram("cupsd"), "-f", "-c", (root / "cupsd.conf").string(),
                                 "-s", (root / "cups-files.conf").string()},
        std::map<std::string, std::string>{{"CUPS_SERVERROOT", (root / "etc").string()},
                                           {"CUPS_SERVER", m_socket},
                                           {"NOTIFY_SOCKET", ""}});
    const auto end = std::chrono::steady_clock::now() + kStartTimeout;
    while (!socketAnswers(m_socket)) {
        // With -f cupsd stays in the foreground, so the child is the scheduler itself, and a
        // rejected configuration ends the wait at once instead of after 20 s.
        if (!m_running->process->running() || std::chrono::steady_clock::now() > end) {
            // The log has to be read before the throw: unwinding the constructor destroys
            // m_running, and the folder with the log goes with it.
            const std::string log = errorLog();
            stop();
            throw std::runtime_error("cupsd did not start; its log:\n" + log);
        }
        std::this_thread::sleep_for(50ms);
    }
}

Cupsd::~Cupsd() {
    // An exception must not leave a destructor, and the environment below has to be restored even
    // if stopping fails.
    try {
        stop();
    } catch (...) {
    }
    if (m_running && m_running->changedServer) {
        if (m_running->savedServer)
            ::setenv("CUPS_SERVER", m_running->savedServer->c_str(), 1);
        else
            ::unsetenv("CUPS_SERVER");
    }
}

const std::string& Cupsd::folder() const {
    return m_running->folder.path();
}

void Cupsd::runLpadmin(const std::string& what, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{findProgram("lpadmin"), "-h", m_socket};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Both -h and CUPS_SERVER name the private socket, so an inherited setting cannot send the
    // change to the system's scheduler.
    ChildProcess tool(argv, {{"CUPS_SERVER", m_socket}});
    const int status = waitForExit(tool, kToolTimeout);
    if (status != 0)
        throw std::runtime_error(what + ": lpadmin ended with " + std::to_string(status) +
                                 "; scheduler log:\n" + errorLog());
}

void Cupsd::addRawQueue(const std::string& name, const std::string& deviceUri) {
    // The order matters to lpadmin: -E after -p enables the queue and lets it accept jobs, while
    // before -p it asks for encryption. No driver is named, which leaves the queue raw.
    runLpadmin("queue " + name, {"-p", name, "-E", "-v", deviceUri});
}

void Cupsd::removeQueue(const std::string& name) {
    runLpadmin("remove " + name, {"-x", name});
}

void Cupsd::useForThisProcess() {
    // Only the first call saves the old value; a second would otherwise save this fixture's own
    // socket and restore that at the end.
    if (!m_running->changedServer) {
        if (const char* old = std::getenv("CUPS_SERVER"))
            m_running->savedServer = old;
        m_running->changedServer = true;
    }
    ::setenv("CUPS_SERVER", m_socket.c_str(), 1);
}

std::string Cupsd::errorLog() const {
    try {
        return readFile(m_running->folder.file("log/error_log"));
    } catch (...) {
        // An unreadable log gives an empty text, so that the error being reported is not replaced
        // by one about the log.
        return {};
    }
}

void Cupsd::stop() {
    if (m_running && m_running->process) {
        m_running->process->stop(5s);
        // Dropping the process makes a second call do nothing, so a test may stop the scheduler
        // before the destructor does. The log can still be read afterwards.
        m_running->process.reset();
    }
}

bool Cupsd::running() const {
    return m_running && m_running->process && m_running->process->running();
}

} // namespace testsupport
