// Connections: the connect, attaching and detaching transfers, the worker and the close.
#include "connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>

#include "address.h"
#include "platform/os/log.h"

namespace zorvik {

namespace {

// How long the worker waits for a cancel before each step; with one step per wait, a worker makes
// at most about ten steps a second.
constexpr auto kCancelWait = std::chrono::milliseconds(100);
constexpr std::size_t kDrainBuffer = 1024;
// A device that keeps sending cannot hold a close for longer than this many bytes.
constexpr std::size_t kDrainLimit = 1024 * 1024;

// The lock covers the map alone and is not held while a connection's own locks are taken, so a
// slow connect or close does not hold up calls for other addresses.
struct ConnectionMap {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<Connection>> connections;
};

ConnectionMap& connections() {
    // Never destroyed: connect and worker threads may outlive the process's static objects.
    static ConnectionMap* map = new ConnectionMap;
    return *map;
}

// Waits for a non-blocking connect to end; 0 when connected, else the socket error.
int waitForConnect(int fd, uint32_t timeoutMs) {
    // The fixed deadline bounds the whole wait: a poll interrupted by a signal goes round again
    // with only the time that is left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return ETIMEDOUT;
        }
        pollfd p = {fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return errno;
        }
        if (r == 0) {
            return ETIMEDOUT;
        }
        // poll also reports a refused or unreachable peer as ready, so the real outcome comes from
        // SO_ERROR, where 0 means connected.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return errno;
        }
        return error;
    }
}

// Splits the milliseconds for timeval: 1500 becomes 1 second and 500000 microseconds. The limit
// matters only for blocking calls, and connectThread() has put the socket back into blocking mode
// by then.
void setTimeout(int fd, int option, uint32_t ms) {
    timeval tv = {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

} // namespace

// The returned shared pointer keeps the connection alive for the caller even when another thread
// takes it out of the map meanwhile.
std::shared_ptr<Connection> findConnection(const char* address) {
    if (address == nullptr) {
        return nullptr;
    }
    ConnectionMap& map = connections();
    std::lock_guard<std::mutex> guard(map.lock);
    auto it = map.connections.find(address);
    return it == map.connections.end() ? nullptr : it->second;
}

// emplace leaves an existing entry alone, and check and insert are one step under the lock: of two
// threads opening the same text, one gets 0 and the other -1.
int32_t addConnection(const std::string& address, std::shared_ptr<Connection> connection) {
    ConnectionMap& map = connections();
    std::lock_guard<std::mutex> guard(map.lock);
    return map.connections.emplace(address, std::move(connection)).second ? QOR9100_OK
                                                                          : QOR9100_ALREADY_OPEN;
}

// The second argument protects a successor: if an address is closed and reopened while the old
// connect is still failing, the old connection must not remove the new one's entry.
std::shared_ptr<Connection> removeConnection(const std::string& address, const Connection* only) {
    ConnectionMap& map = connections();
    std::lock_guard<std::mutex> guard(map.lock);
    auto it = map.connections.find(address);
    if (it == map.connections.end() || (only != nullptr && it->second.get() != only)) {
        return nullptr;
    }
    // Moved out before the erase, so a destructor that follows runs in the caller, outside the map
    // lock.
    std::shared_ptr<Connection> connection = std::move(it->second);
    map.connections.erase(it);
    return connection;
}

Connection::Connection(std::string address, QOR9100_CALLBACK callback, UINT_PTR userData)
    : m_address(std::move(address)), m_connectCallback(callback), m_connectUserData(userData) {}

// Closes a socket that close() left open because it was called from the worker's own callback.
// Both threads hold a shared pointer, so this cannot run while one of them still uses the
// connection.
Connection::~Connection() {
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

bool Connection::startConnect() {
    const Timeouts timeouts = readTimeouts();
    m_connectTimeoutMs = timeouts.connectMs;
    try {
        std::thread t([self = shared_from_this(), timeouts] { self->connectThread(timeouts); });
        t.detach();
        return true;
    } catch (...) {
        // With no thread to do it, the connect is marked as done here; otherwise a close() from
        // another thread would wait for ever.
        std::lock_guard<std::mutex> guard(m_eventLock);
        m_connectDone = true;
        m_event.notify_all();
        return false;
    }
}

void Connection::connectThread(Timeouts timeouts) {
    // Held through the connect and its callback, so a transfer call arriving meanwhile blocks in
    // currentSocket() and then sees the final socket.
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    {
        // Lets close() recognise a call from the connect callback. m_connectDone is set only after
        // that callback returns, so waiting for it there would never end.
        std::lock_guard<std::mutex> guard(m_eventLock);
        m_connectId = std::this_thread::get_id();
    }
    int32_t status = QOR9100_STATUS_CONNECTED;
    int detail = 0;
    const std::optional<DeviceEndpoint> endpoint = parseDeviceAddress(m_address);
    if (!endpoint) {
        status = QOR9100_ERROR_ADDRESS;
    } else {
        // Non-blocking for the connect only, so that waitForConnect() can enforce the configured
        // time-out instead of the system's own limit.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
        if (fd < 0) {
            status = QOR9100_ERROR_SOCKET;
            detail = errno;
        } else {
            m_socket = fd;
            sockaddr_in peer = {};
            peer.sin_family = AF_INET;
            peer.sin_port = htons(endpoint->port);
            peer.sin_addr.s_addr = htonl(endpoint->address);
            int error = 0;
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
                // EINPROGRESS is the normal start of a non-blocking connect; with another errno
                // the attempt is already over.
                error = errno == EINPROGRESS ? waitForConnect(fd, timeouts.connectMs) : errno;
            }
            if (error == 0) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                setTimeout(fd, SO_SNDTIMEO, timeouts.sendMs);
                setTimeout(fd, SO_RCVTIMEO, timeouts.sendMs);
            } else {
                ::close(fd);
                m_socket = -1;
                status = QOR9100_ERROR_CONNECT;
                detail = error;
            }
        }
    }
    if (status != QOR9100_STATUS_CONNECTED) {
        // A failed connection is forgotten before it is reported, so the caller may open the
        // address again at once.
        removeConnection(m_address, this);
        platform::os::logMessage(platform::os::LogLevel::Info, "zorvik",
                                 "connect to " + m_address + " failed (" + std::to_string(status) +
                                     ", " + std::to_string(detail) + ")");
    }
    if (m_connectCallback != nullptr) {
        const QOR9100_RESULT report = {status, detail, 0, nullptr};
        m_connectCallback(&report, m_connectUserData);
    }
    // Released before the end is announced, so a close() woken by it can take the lock.
    lock.unlock();
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_connectDone = true;
    m_event.notify_all();
}

int Connection::currentSocket() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_socket;
}

int32_t Connection::progress() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_current ? m_current->bytesDone() : 0;
}

// Call with m_eventLock held, which guards m_workerId. While no worker runs the id is empty and
// matches no thread.
bool Connection::onWorkerThread() const {
    return std::this_thread::get_id() == m_workerId;
}

// m_current marks the connection as taken until detach() clears it. Checking and attaching happen
// under one hold of m_lock, so two callers cannot both attach.
int32_t Connection::run(std::unique_ptr<Transfer> transfer, DWORD* bytes, int32_t workerFailure) {
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    if (m_closing) {
        return QOR9100_NO_CONNECTION;
    }
    if (m_current) {
        return QOR9100_BUSY;
    }
    m_current = std::move(transfer);
    if (m_current->callback() != nullptr) {
        {
            // Set before the thread starts, so a cancel() or close() that follows at once already
            // waits for the worker.
            std::lock_guard<std::mutex> guard(m_eventLock);
            m_workerActive = true;
        }
        try {
            std::thread t([self = shared_from_this()] { self->workerThread(); });
            t.detach();
        } catch (...) {
            // The transfer is dropped without a callback; the caller learns of it from the return
            // value alone.
            m_current.reset();
            std::lock_guard<std::mutex> guard(m_eventLock);
            m_workerActive = false;
            m_event.notify_all();
            return workerFailure;
        }
        return QOR9100_OK;
    }
    // The step runs without m_lock, so progress() can answer and a second transfer gets -5 instead
    // of waiting. The raw pointer stays valid because a synchronous transfer is detached only by
    // this call.
    Transfer* t = m_current.get();
    lock.unlock();
    t->step();
    lock.lock();
    if (bytes != nullptr) {
        *bytes = static_cast<DWORD>(t->bytesDone());
    }
    const int32_t state = t->state();
    detach();
    return state;
}

void Connection::detach() {
    Transfer* t = m_current.get();
    if (t == nullptr) {
        return;
    }
    // The final report goes out with m_lock held and the transfer still attached: the callback may
    // ask for progress, but a new transfer started from it on this connection is turned away. A
    // cancelled transfer gets no report here.
    if (t->state() != QOR9100_STATUS_CANCELLED && t->callback() != nullptr) {
        const QOR9100_RESULT report = {t->state(), t->detail(), t->bytesDone(), nullptr};
        t->callback()(&report, t->userData());
    }
    m_current.reset();
    m_detached.notify_all();
}

void Connection::workerThread() {
    Transfer* t = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        t = m_current.get();
    }
    {
        std::lock_guard<std::mutex> guard(m_eventLock);
        m_workerId = std::this_thread::get_id();
    }
    while (true) {
        {
            std::unique_lock<std::mutex> events(m_eventLock);
            // The predicate also catches a cancel set before the worker got here. The lock is
            // dropped again before the step, so cancel() can set the flag while a step runs.
            if (m_event.wait_for(events, kCancelWait, [this] { return m_cancelled; })) {
                t->cancel();
                break;
            }
        }
        if (!t->step()) {
            break;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        detach();
    }
    // Done after detach(), so whoever waits in cancel() or close() finds the transfer gone. The id
    // is cleared because the system may reuse it for another thread.
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_workerActive = false;
    m_workerId = std::thread::id();
    m_event.notify_all();
}

void Connection::cancel() {
    std::unique_lock<std::mutex> events(m_eventLock);
    m_cancelled = true;
    m_event.notify_all();
    // A callback may cancel its own transfer; waiting there would make the worker wait for itself.
    if (!onWorkerThread()) {
        m_event.wait(events, [this] { return !m_workerActive; });
    }
}

void Connection::close() {
    bool onWorker = false;
    {
        std::unique_lock<std::mutex> events(m_eventLock);
        if (std::this_thread::get_id() != m_connectId) {
            m_event.wait(events, [this] { return m_connectDone; });
        }
        m_cancelled = true;
        m_event.notify_all();
        onWorker = onWorkerThread();
        if (!onWorker) {
            m_event.wait(events, [this] { return !m_workerActive; });
        }
    }
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    // Set under m_lock, so a run() has either attached before this, and is waited for below, or
    // sees the flag and returns -2.
    m_closing = true;
    if (onWorker) {
        // Called from the worker's own callback: the worker ends at its next cancel check and
        // the socket is closed with the last reference to the connection.
        if (m_socket >= 0) {
            ::shutdown(m_socket, SHUT_RDWR);
        }
        return;
    }
    // This mainly waits out a synchronous step on another thread, which does not look at the
    // cancel flag.
    m_detached.wait(lock, [this] { return !m_current; });
    if (m_socket < 0) {
        return;
    }
    ::shutdown(m_socket, SHUT_WR);
    uint8_t scratch[kDrainBuffer];
    // Closing a TCP socket with unread input can reset the connection and lose data the device has
    // not taken yet, so its remaining output is read and thrown away. The loop ends on an error, a
    // closed peer, a step without data or the limit.
    ReceiveBufferTransfer drain;
    drain.setup(m_socket, nullptr, 0, scratch, sizeof scratch);
    std::size_t drained = 0;
    while (drained < kDrainLimit) {
        drain.rearm();
        drain.step();
        if (drain.state() < 0 || drain.lastStepBytes() == 0) {
            break;
        }
        drained += drain.lastStepBytes();
    }
    ::shutdown(m_socket, SHUT_RDWR);
    ::close(m_socket);
    m_socket = -1;
}

} // namespace zorvik
