// The simulator's sockets: PJL listeners, connection threads and the control socket.
#include "server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>

namespace devsim {

namespace {

// At this many entries the oldest one is dropped for each new one, so a client that never clears
// the history still gets the latest commands.
constexpr size_t kHistoryLimit = 100000;
// Tested before each read rather than after it, so a request can end up larger than this by just
// under one chunk.
constexpr size_t kControlLimit = 64 * 1024 * 1024;
// Covers reading a whole control request, while kSendTimeoutMs covers each single wait for room to
// write, so a long reply to a slow reader may take longer than that in total.
constexpr int kControlTimeoutMs = 5000;
constexpr int kSendTimeoutMs = 10000;

std::string endpointText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// Call straight after the failing call: the text comes from errno as it stands at that moment.
std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

bool isLoopbackAddress(const std::string& address) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
        return false;
    return (ntohl(parsed.s_addr) >> 24) == 127;
}

// The fault set and the log are kept as references, so both must outlive the server and its
// connection threads.
Server::Server(ServerOptions options, Device device, FaultSet& faults, Log& log)
    : m_options(std::move(options)), m_faults(faults), m_log(log), m_device(std::move(device)) {}

// Joins the connection threads before anything else goes, since they use the members. After a
// normal run() the list is already empty; the reap matters when run() left by an exception.
Server::~Server() {
    m_stopping = true;
    m_wake.notify_all();
    reap(true);
    for (int fd : m_listenFds)
        ::close(fd);
    if (m_controlFd >= 0) {
        ::close(m_controlFd);
        ::unlink(m_options.controlPath.c_str());
    }
}

std::vector<Endpoint> Server::open() {
    std::vector<Endpoint> bound;
    for (const Endpoint& endpoint : m_options.listen) {
        // The check comes before the socket is made, so no listener can be opened that other
        // machines could reach.
        if (!isLoopbackAddress(endpoint.address))
            throw std::runtime_error(endpoint.address + " is not a loopback address (127.0.0.0/8)");
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error(systemError("socket"));
        // Stored at once, so that the destructor closes the descriptor even if a later step here
        // throws.
        m_listenFds.push_back(fd);
        // Lets a restarted simulator bind its port again while old connections on it are still in
        // TIME_WAIT.
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(endpoint.port);
        ::inet_pton(AF_INET, endpoint.address.c_str(), &address.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const std::string what = endpoint.address + ":" + std::to_string(endpoint.port);
            if (errno == EADDRINUSE)
                throw AddressInUse(what + " is in use");
            throw std::runtime_error(systemError("bind " + what));
        }
        if (::listen(fd, 64) != 0)
            throw std::runtime_error(systemError("listen"));
        // Asks the system for the bound address, because with a requested port of 0 the real
        // number is known only after the bind.
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        bound.push_back({endpoint.address, ntohs(address.sin_port)});
    }

    if (!m_options.controlPath.empty()) {
        sockaddr_un address{};
        // The path must leave room for the terminating zero, which comes from the zeroed address
        // since memcpy copies only the characters. With the 108 bytes of Linux the longest path
        // taken is 107.
        if (m_options.controlPath.size() >= sizeof address.sun_path)
            throw std::runtime_error("control socket path too long: " + m_options.controlPath);
        m_controlFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_controlFd < 0)
            throw std::runtime_error(systemError("socket"));
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, m_options.controlPath.c_str(), m_options.controlPath.size());
        ::unlink(m_options.controlPath.c_str());
        // The socket file gets its permissions at bind, so the mask is narrowed around that call
        // to admit the owner alone. The mask belongs to the whole process and is put back right
        // after.
        const mode_t old = ::umask(077);
        const int result =
            ::bind(m_controlFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::umask(old);
        if (result != 0 || ::listen(m_controlFd, 8) != 0)
            throw std::runtime_error(systemError("control socket " + m_options.controlPath));
    }
    return bound;
}

// The calling thread accepts connections, answers control requests and reaps; each printer
// connection gets a thread of its own. Only this thread touches m_connections, which is why the
// list has no mutex. When stopFd fires, m_stopping is set before the final reap, so that the
// threads being joined leave their loops.
void Server::run(int stopFd) {
    while (true) {
        std::vector<pollfd> fds;
        fds.push_back({stopFd, POLLIN, 0});
        for (int fd : m_listenFds)
            fds.push_back({fd, POLLIN, 0});
        if (m_controlFd >= 0)
            fds.push_back({m_controlFd, POLLIN, 0});
        // The timeout makes the loop come round even without traffic, so that ended connections
        // are joined and their descriptors closed.
        const int ready = ::poll(fds.data(), fds.size(), 200);
        reap(false);
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(systemError("poll"));
        if (ready <= 0)
            continue;
        // Tests for an event of any kind, so a hang-up or error on stopFd ends the loop as well as
        // readable data.
        if (fds[0].revents != 0)
            break;
        for (size_t i = 1; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0)
                continue;
            if (fds[i].fd == m_controlFd)
                control(m_controlFd);
            else
                accept(fds[i].fd);
        }
    }
    m_log.write("stopping");
    m_stopping = true;
    m_wake.notify_all();
    reap(true);
}

// With all false, takes out only connections whose thread has marked itself finished, so the join
// is short. With all true, ends the others too and waits for each thread in turn.
void Server::reap(bool all) {
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        Connection& connection = **it;
        if (!all && !connection.finished) {
            ++it;
            continue;
        }
        // Shutdown wakes a thread waiting on the socket but keeps the descriptor number taken. The
        // close has to come after the join, or the number could be reused while the thread still
        // works with it.
        if (all && !connection.finished)
            ::shutdown(connection.fd, SHUT_RDWR);
        if (connection.thread.joinable())
            connection.thread.join();
        ::close(connection.fd);
        it = m_connections.erase(it);
    }
}

void Server::accept(int listenFd) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    sockaddr_in local{};
    length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    // Ids must run without gaps in accept order, because endTurn passes the turn to id + 1. That
    // is why a failed accept returns before taking one.
    const int id = ++m_nextConnection;
    m_log.write("conn " + std::to_string(id) + " open from " + endpointText(peer) + " to " +
                endpointText(local));
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    // The reference stays valid after the move, since the list owns the Connection through a
    // pointer and reap erases it only after joining the thread.
    Connection& ref = *connection;
    m_connections.push_back(std::move(connection));
    ref.thread = std::thread([this, &ref, id, peerText = endpointText(peer)] {
        if (waitForTurn(id))
            serve(ref, id, peerText);
        // Needed whether or not the connection was served, and before finished is set, since that
        // flag tells reap that the thread has nothing more to do.
        endTurn(id);
        ref.finished = true;
    });
}

bool Server::waitForTurn(int id) {
    std::unique_lock lock(m_turnMutex);
    if (m_turn != id)
        m_log.write("conn " + std::to_string(id) + " waits for the connections before it");
    // Stopping does not signal m_turnChanged, so the wait wakes every 100 ms to look at m_stopping
    // itself.
    while (m_turn != id && !m_stopping)
        m_turnChanged.wait_for(lock, std::chrono::milliseconds(100));
    return !m_stopping;
}

void Server::endTurn(int id) {
    {
        std::lock_guard lock(m_turnMutex);
        // A connection that gives up waiting because of a stop must not move the turn. If
        // connection 1 is being served and 3 gives up, m_turn stays 1; when 1 ends it becomes 2.
        if (m_turn == id)
            m_turn = id + 1;
    }
    m_turnChanged.notify_all();
}

bool Server::pause(int ms) {
    std::unique_lock lock(m_wakeMutex);
    // wait_for returns the value of the predicate, which is true on a stop; negated, a pause that
    // ran its full time gives true.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                            [this] { return m_stopping.load(); });
}

bool Server::sendAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        pollfd writable{fd, POLLOUT, 0};
        // Waits for room first, so a client that stops reading ends in a timeout, and m_stopping
        // is looked at before each piece.
        if (::poll(&writable, 1, kSendTimeoutMs) <= 0 || m_stopping)
            return false;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would by default end the whole process. A send may take only part of the data,
        // so the loop moves on by what was sent.
        const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

// Runs on the connection's own thread once its turn has come. Bytes go through the JobStream,
// which turns them into events; handle carries each out and passes the reply to deliver. It leaves
// the descriptor open for reap to close.
void Server::serve(Connection& connection, int id, const std::string& peer) {
    const std::string tag = "conn " + std::to_string(id);
    JobStream stream;
    std::vector<StreamEvent> events;
    int job = 0;
    bool jobHasCommands = false;
    bool open = true;
    bool busyLogged = false;
    std::string buffer(64 * 1024, '\0');

    // The menu settings of the job under way, with what they replaced: a job that its connection
    // cuts off is taken back; its execute line or the exit sequence that ends it keeps them.
    std::vector<MenuUndo> jobSettings;
    bool peerGone = false;
    // Notes a command in the history (m_deviceMutex held).
    const auto remember = [&](const Command& command) {
        if (m_history.size() >= kHistoryLimit)
            m_history.erase(m_history.begin());
        m_history.push_back({{"conn", id},
                             {"job", job},
                             {"command", command.line},
                             {"payloadSize", command.payload.size()}});
    };
    // Returns false when the connection must close, either because the stream cannot be followed
    // or because deliver says so.
    const auto handle = [&](StreamEvent& event) {
        switch (event.kind) {
        case StreamEvent::Kind::JobStart:
            // A new job starting means the one before it ended properly, so its settings are kept
            // by forgetting how to undo them.
            jobSettings.clear();
            jobHasCommands = false;
            return true;
        case StreamEvent::Kind::Skipped:
            m_log.write(tag + " passed over " + std::to_string(event.bytes) +
                        " bytes outside PJL commands");
            return true;
        case StreamEvent::Kind::Error:
            m_log.write(tag + " cannot follow the stream: " + event.message + "; closing");
            return false;
        case StreamEvent::Kind::Command:
            break;
        }
        const Command& command = event.command;
        // The number is taken at the first command, not at the job start, so a job without
        // commands uses none up.
        if (!jobHasCommands) {
            job = ++m_nextJob;
            jobHasCommands = true;
            m_log.write(tag + " job " + std::to_string(job) + " from " + peer);
        }
        if (command.hasSize && m_faults.overPayloadLimit(command.line, command.payload.size())) {
            // The device passes over a payload larger than it takes, and answers nothing.
            {
                std::lock_guard lock(m_deviceMutex);
                remember(command);
            }
            m_log.write(tag + " job " + std::to_string(job) + " > " + escapeBytes(command.line) +
                        " + payload <" + std::to_string(command.payload.size()) +
                        " bytes> [over the payload limit of a fault rule: passed over, no answer]");
            return true;
        }
        Answer answer;
        // A refused command never reaches the device, so its state stays as it was; the refusal
        // text goes out as an ordinary reply body.
        const std::optional<std::string> refusal = m_faults.refusalFor(command.line);
        {
            std::lock_guard lock(m_deviceMutex);
            try {
                if (refusal) {
                    // The payload is not looked at, so it is not shown (it may hold secrets).
                    answer = Answer{*refusal + "\r\n", std::nullopt,
                                    "<" + std::to_string(command.payload.size()) + " bytes>",
                                    "refused by a fault rule: not carried out"};
                } else {
                    answer = m_device.execute(command);
                }
            } catch (const std::exception& error) {
                // An exception from the device becomes a "?" reply and a log note, so one bad
                // command ends neither the thread nor the connection.
                answer = Answer{"?\r\n", std::nullopt, std::nullopt,
                                std::string("state error: ") + error.what()};
            }
            // Recorded under the same lock as the execution, so a control request that sees the
            // command's effect also finds it in the history.
            remember(command);
        }
        // The undo entry is added before the end of the job is looked at, so a command that brings
        // both keeps its own setting as well.
        if (answer.menuUndo)
            jobSettings.push_back(*answer.menuUndo);
        if (answer.endsMenuJob)
            jobSettings.clear();
        std::string received =
            tag + " job " + std::to_string(job) + " > " + escapeBytes(command.line);
        if (command.hasSize)
            received += " + payload " +
                        (answer.logPayload ? *answer.logPayload : escapeBytes(command.payload));
        if (!answer.note.empty())
            received += " [" + answer.note + "]";
        m_log.write(received);

        // The client gets the real body; the log gets logBody where the device supplies one.
        const std::string reply = command.echo + "\r\n" + answer.body + "\f";
        const std::string logReply =
            command.echo + "\r\n" + (answer.logBody ? *answer.logBody : answer.body) + "\f";
        // The plan is asked for after the command was carried out, so these faults change only
        // what the client receives, not what the command did.
        return deliver(connection.fd, id, reply, logReply, m_faults.planFor(command.line),
                       peerGone);
    };

    while (open && !m_stopping) {
        // While the device is busy nothing is read, so the client's bytes stay in the socket. The
        // flag keeps the log to one line for each busy spell.
        if (m_faults.busy()) {
            if (!busyLogged)
                m_log.write(tag + " device busy: the connection waits");
            busyLogged = true;
            pause(20);
            continue;
        }
        busyLogged = false;
        pollfd readable{connection.fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, 100);
        if (ready < 0 && errno == EINTR)
            continue;
        // A device that became busy while this poll waited leaves the new bytes unread.
        if (ready <= 0 || m_faults.busy())
            continue;
        const ssize_t got = ::recv(connection.fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // The stream may still hold an unfinished command, so finish gets the chance to report
            // it. The results of handle do not matter, as the loop ends either way.
            events.clear();
            stream.finish(events);
            for (StreamEvent& event : events)
                handle(event);
            m_log.write(tag +
                        (got == 0 ? " closed by the client" : " " + systemError("receive failed")));
            break;
        }
        events.clear();
        stream.feed(std::string_view(buffer.data(), static_cast<size_t>(got)), events);
        for (StreamEvent& event : events)
            if (!handle(event)) {
                open = false;
                break;
            }
    }
    // Reached however the loop ended: client gone, stream error, drop fault or server stop.
    // Entries still here belong to a job that never came to its end. This happens before the turn
    // passes on, so the next connection does not see them.
    if (!jobSettings.empty()) {
        {
            std::lock_guard lock(m_deviceMutex);
            m_device.undoMenuWrites(jobSettings);
        }
        m_log.write(tag + " job " + std::to_string(job) + " cut off: " +
                    std::to_string(jobSettings.size()) + " menu settings taken back");
    }
    ::shutdown(connection.fd, SHUT_RDWR);
}

bool Server::deliver(int fd, int id, const std::string& reply, const std::string& logReply,
                     const FaultPlan& plan, bool& peerGone) {
    const std::string tag = "conn " + std::to_string(id);
    if (peerGone) {
        // A device told to drop the connection stops here all the same.
        if (plan.dropAfter) {
            m_log.write(tag + " < nothing, then dropped (the client is gone)");
            return false;
        }
        return true;
    }
    std::string faults;
    for (const std::string& kind : plan.applied)
        faults += (faults.empty() ? " [faults: " : ", ") + kind;
    if (!faults.empty())
        faults += "]";
    // A replacement text wins over silence: with both in the plan, the replacement is sent.
    if (plan.silence && !plan.replace) {
        m_log.write(tag + " < nothing" + faults);
        return true;
    }

    std::string bytes = plan.replace ? *plan.replace : reply;
    std::string shown = plan.replace ? escapeBytes(*plan.replace) : escapeBytes(logReply);
    // The cut applies to the reply before garbage is put in front. With 3 bytes of garbage and a
    // cut to 4, the client gets 7 bytes.
    if (plan.truncate && *plan.truncate < bytes.size()) {
        bytes.resize(*plan.truncate);
        shown += " (cut to " + std::to_string(*plan.truncate) + " bytes)";
    }
    bytes = plan.garbage + bytes;
    if (!plan.garbage.empty())
        shown = escapeBytes(plan.garbage) + shown;

    if (plan.delayMs > 0 && !pause(plan.delayMs))
        return false;
    // The drop point counts garbage too: with 3 bytes of garbage and a drop after 5, only 2 bytes
    // of the reply go out.
    const size_t limit = plan.dropAfter ? std::min(*plan.dropAfter, bytes.size()) : bytes.size();
    // The piece size is never 0, so the offset always advances. A limit of 10 in pieces of 4 sends
    // 4, 4 and 2 bytes, with the gap before the second and the third.
    const size_t piece = plan.pieceSize > 0 ? plan.pieceSize : std::max<size_t>(limit, 1);
    for (size_t offset = 0; offset < limit; offset += piece) {
        if (offset > 0 && plan.gapMs > 0 && !pause(plan.gapMs))
            return false;
        if (!sendAll(fd, bytes.data() + offset, std::min(piece, limit - offset))) {
            m_log.write(tag + " " + systemError("send failed") + faults +
                        "; the rest of the client's commands are carried out unanswered");
            peerGone = true;
            return true;
        }
    }
    if (plan.dropAfter) {
        m_log.write(tag + " < " + std::to_string(limit) + " bytes of " + shown + ", then dropped" +
                    faults);
        return false;
    }
    m_log.write(tag + " < " + shown + faults);
    return true;
}

// Handles one request for each connection, on the thread of run(), so new connections are not
// accepted until it returns; those already running carry on.
void Server::control(int listenFd) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    std::string request;
    // One fixed deadline for the whole request, so a client sending a byte at a time cannot
    // stretch it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kControlTimeoutMs);
    char chunk[65536];
    while (request.find('\n') == std::string::npos && request.size() < kControlLimit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd readable{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&readable, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        request.append(chunk, static_cast<size_t>(got));
    }
    Json response;
    try {
        // Without a newline find gives npos and substr takes everything, so a client may also end
        // its request by closing its sending side.
        response = controlRequest(Json::parse(request.substr(0, request.find('\n'))));
    } catch (const std::exception& error) {
        response = {{"ok", false}, {"error", error.what()}};
    }
    const std::string text = dumpJson(response) + "\n";
    sendAll(fd, text.data(), text.size());
    ::close(fd);
}

Json Server::controlRequest(const Json& request) {
    const std::string op = request.value("op", std::string());
    if (op == "ping")
        return {{"ok", true}};
    if (op == "state") {
        std::lock_guard lock(m_deviceMutex);
        return {{"ok", true}, {"state", m_device.state()}};
    }
    if (op == "load") {
        // Built before the lock is taken, so a state that makes the constructor throw leaves the
        // current device untouched.
        Device device(request.value("state", Json::object()));
        std::lock_guard lock(m_deviceMutex);
        m_device = std::move(device);
        m_log.write("control: state replaced");
        return {{"ok", true}};
    }
    if (op == "faults") {
        // Without a "faults" entry the request only reports the rules in force.
        if (request.contains("faults")) {
            m_faults.set(request["faults"]);
            m_log.write("control: faults set to " + dumpJson(request["faults"]));
        }
        return {{"ok", true}, {"faults", m_faults.describe()}};
    }
    if (op == "history") {
        std::lock_guard lock(m_deviceMutex);
        // Copied and cleared under one lock, so no command can slip in between and be lost.
        Json history = m_history;
        if (request.value("clear", false))
            m_history = Json::array();
        return {{"ok", true}, {"history", std::move(history)}};
    }
    if (op == "save") {
        saveState();
        return {{"ok", true}};
    }
    return {{"ok", false}, {"error", "unknown op \"" + op + "\""}};
}

// Takes a snapshot under the lock and writes it after letting go, so commands need not wait for
// the disk.
void Server::saveState() {
    if (m_options.savePath.empty())
        throw std::runtime_error("no file to save the state to");
    std::string text;
    {
        std::lock_guard lock(m_deviceMutex);
        text = dumpJson(m_device.state(), 2) + "\n";
    }
    // Written beside the target so that the rename stays within one directory and replaces the old
    // file in a single step. A reader finds either the old state or the new one, never half of
    // one.
    const std::string temp = m_options.savePath + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(systemError("cannot write " + temp));
    const ssize_t written = ::write(fd, text.data(), text.size());
    // A short write counts as failure. The fsync comes before the rename so that the contents
    // reach the disk before the name points to them.
    const bool ok = written == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), m_options.savePath.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw std::runtime_error(systemError("cannot write " + m_options.savePath));
    }
    m_log.write("state saved to " + m_options.savePath);
}

} // namespace devsim
