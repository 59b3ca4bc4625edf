// The single-instance lock and the local socket through which a second start raises the first.
// The socket is a plain Unix stream socket watched by Qt's event loop: a program needs no network
// library at start for it.
#include "single-instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include "platform/os/locks.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"

namespace shell {

namespace {

constexpr int kConnectWaitMs = 2000;
constexpr char kRaiseRequest[] = "raise\n";
constexpr size_t kRequestLimit = 64; // a client that sends more without a request is cut off

// The address of a socket path; false when the path does not fit.
bool addressOf(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Waits until fd is ready for events; false on a time-out or an error.
bool waitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    return n == 1 && (p.revents & events) != 0;
}

} // namespace

// One connection of a later start: its bytes until a request line.
class SingleInstance::Client {
public:
    Client(int fd, SingleInstance& owner) : m_fd(fd), m_notifier(fd, QSocketNotifier::Read) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier,
                         [this, &owner] { owner.readClient(*this); });
    }
    ~Client() { ::close(m_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int fd() const { return m_fd; }
    std::string& received() { return m_received; }
    void stop() { m_notifier.setEnabled(false); }

private:
    int m_fd;
    QSocketNotifier m_notifier;
    std::string m_received;
};

SingleInstance::SingleInstance(std::string lockName) : m_name(std::move(lockName)) {}

SingleInstance::~SingleInstance() {
    m_clients.clear();
    m_notifier.reset();
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

std::string SingleInstance::socketPath(const std::string& lockName) {
    std::filesystem::path folder = platform::os::runtimeFolder();
    if (folder.empty()) {
        return std::string();
    }
    return (folder / (platform::os::escapeObjectName(lockName) + ".instance")).string();
}

bool SingleInstance::acquire() {
    bool existed = false;
    m_lock = platform::os::NamedMutex::open(m_name, false, &existed);
    if (!existed) {
        // A lock that cannot be created at all does not keep the program from running.
        return true;
    }
    m_lock.reset();
    notifyRunning();
    return false;
}

void SingleInstance::notifyRunning() const {
    sockaddr_un address{};
    if (!addressOf(socketPath(m_name), address)) {
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return;
    }
    bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EAGAIN)) {
        int error = 0;
        socklen_t length = sizeof error;
        connected = waitFor(fd, POLLOUT, kConnectWaitMs) &&
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (!connected) {
        platform::os::logMessage(platform::os::LogLevel::Info, "shell",
                                 "another instance runs and does not listen yet");
        ::close(fd);
        return;
    }
    size_t sent = 0;
    const size_t size = sizeof kRaiseRequest - 1;
    while (sent < size) {
        const ssize_t n = ::send(fd, kRaiseRequest + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, kConnectWaitMs)) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
}

bool SingleInstance::listen(std::function<void()> raise) {
    sockaddr_un address{};
    const std::string path = socketPath(m_name);
    if (!addressOf(path, address) || m_lock == nullptr || m_listener >= 0) {
        return false;
    }
    // Holding the lock, no other instance listens: a socket left over by a dead one goes.
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        platform::os::logMessage(platform::os::LogLevel::Warning, "shell",
                                 std::string("single-instance socket: ") + std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    m_listener = fd;
    m_raise = std::move(raise);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        for (;;) {
            const int client =
                ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0) {
                break;
            }
            m_clients.push_back(std::make_unique<Client>(client, *this));
        }
    });
    return true;
}

void SingleInstance::readClient(Client& client) {
    std::string& received = client.received();
    bool done = false;
    while (!done) {
        char bytes[kRequestLimit];
        const ssize_t n = ::recv(client.fd(), bytes, sizeof bytes, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Closed by the other end (0), nothing more for now (EAGAIN), or broken.
            done = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        received.append(bytes, static_cast<size_t>(n));
        for (size_t end; (end = received.find('\n')) != std::string::npos;) {
            const bool request = received.compare(0, end + 1, kRaiseRequest) == 0;
            received.erase(0, end + 1);
            if (request && m_raise) {
                m_raise();
            }
        }
        done = received.size() > kRequestLimit;
    }
    if (done) {
        // The connection goes, later: its notifier is the one that called.
        client.stop();
        Client* gone = &client;
        QMetaObject::invokeMethod(
            m_notifier.get(),
            [this, gone] {
                std::erase_if(m_clients,
                              [gone](const std::unique_ptr<Client>& c) { return c.get() == gone; });
            },
            Qt::QueuedConnection);
    }
}

} // namespace shell
