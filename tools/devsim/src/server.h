// The simulator's sockets: PJL listeners on loopback addresses, one thread per connection, and
// the control socket through which a test changes faults and reads the state while it runs.
// Like a printer's raw port, the device serves one connection at a time, in the order they were
// accepted: a later connection's bytes wait unread until every earlier connection has ended, so
// a job is carried out whole before the next one starts.
#pragma once

#include "device.h"
#include "faults.h"
#include "log.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace devsim {

struct Endpoint {
    std::string address; // a dotted IPv4 address in 127.0.0.0/8
    std::uint16_t port = 9100;
};

// A listener that could not be bound because its address and port are taken.
class AddressInUse : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True for a dotted IPv4 address within 127.0.0.0/8.
bool isLoopbackAddress(const std::string& address);

struct ServerOptions {
    std::vector<Endpoint> listen;
    std::string controlPath; // a Unix stream socket; empty: no control socket
    std::string savePath;    // where "save" and the save at exit write the state; empty: nowhere
};

class Server {
public:
    Server(ServerOptions options, Device device, FaultSet& faults, Log& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens every listener and the control socket; returns the endpoints actually bound (a port
    // of 0 becomes the one the system chose). Throws AddressInUse or std::runtime_error.
    std::vector<Endpoint> open();
    // Serves until stopFd becomes readable, then ends every connection and returns.
    void run(int stopFd);
    // Writes the state to the save path (0600, replaced whole); throws std::runtime_error.
    void saveState();

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void accept(int listenFd);
    void serve(Connection& connection, int id, const std::string& peer);
    // Waits until every earlier connection has ended; false when the server stops meanwhile.
    bool waitForTurn(int id);
    void endTurn(int id);
    // Sends one reply as the fault plan says; false when the connection is to be closed. A
    // client that is gone (a send fails) gets no further replies, but the commands it sent are
    // still carried out: peerGone records it.
    bool deliver(int fd, int id, const std::string& reply, const std::string& logReply,
                 const FaultPlan& plan, bool& peerGone);
    bool sendAll(int fd, const char* data, size_t length);
    // Sleeps up to ms; false when the server stops meanwhile.
    bool pause(int ms);
    void control(int fd);
    Json controlRequest(const Json& request);
    void reap(bool all);

    ServerOptions m_options;
    FaultSet& m_faults;
    Log& m_log;

    std::mutex m_deviceMutex; // guards m_device and m_history
    Device m_device;
    Json m_history = Json::array();

    std::vector<int> m_listenFds;
    int m_controlFd = -1;
    std::atomic<bool> m_stopping{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::list<std::unique_ptr<Connection>> m_connections;
    std::atomic<int> m_nextConnection{0};
    // The connection whose turn it is: connection ids are given out in accept order from 1.
    std::mutex m_turnMutex;
    std::condition_variable m_turnChanged;
    int m_turn = 1;
    std::atomic<int> m_nextJob{0};
};

} // namespace devsim
