// One device connection: its socket, its connect thread, the one transfer attached to it and
// the worker that steps an asynchronous transfer. Connections live in a process-wide map keyed
// by the address text exactly as given.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "settings.h"
#include "transfer.h"

namespace zorvik {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(std::string address, QOR9100_CALLBACK callback, UINT_PTR userData);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts the connect thread; false when it does not start.
    bool startConnect();

    // Runs a transfer set up on this connection's socket: synchronously (one step, its state
    // returned, bytes through *bytes) or, with a callback, on a worker (0). -5 while another
    // transfer is attached, -2 once the connection is closing, workerFailure when no worker
    // starts.
    int32_t run(std::unique_ptr<Transfer> transfer, DWORD* bytes, int32_t workerFailure);
    // The socket as the transfer calls take it (waits for a running connect).
    int currentSocket();
    int32_t progress();
    // Sets the cancel event and waits for the worker to end.
    void cancel();
    // Waits for the connect and the worker, drains and closes the socket.
    void close();

private:
    void connectThread(Timeouts timeouts);
    void workerThread();
    // Reports and forgets the attached transfer; the caller holds m_lock.
    void detach();
    bool onWorkerThread() const;

    const std::string m_address;
    const QOR9100_CALLBACK m_connectCallback;
    const UINT_PTR m_connectUserData;

    // The connection lock: connect, attach, detach, progress. Recursive, so a callback run under
    // it may still ask for progress.
    std::recursive_mutex m_lock;
    std::condition_variable_any m_detached; // with m_lock: the attached transfer went away
    int m_socket = -1;
    std::unique_ptr<Transfer> m_current;
    bool m_closing = false;

    // Events: cancel, connect done, worker ended.
    std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_cancelled = false; // never reset
    bool m_connectDone = false;
    bool m_workerActive = false;
    std::thread::id m_workerId;
    std::thread::id m_connectId;
    uint32_t m_connectTimeoutMs = 0;
};

// The process-wide map of connections.
std::shared_ptr<Connection> findConnection(const char* address);
// Adds a connection for a new address: -1 when it has one already.
int32_t addConnection(const std::string& address, std::shared_ptr<Connection> connection);
// Takes the connection out of the map (only that very connection); null when none.
std::shared_ptr<Connection> removeConnection(const std::string& address,
                                             const Connection* only = nullptr);

} // namespace zorvik
