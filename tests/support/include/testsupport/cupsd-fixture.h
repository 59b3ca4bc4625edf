// Starts a private CUPS scheduler (cupsd) for a test: its own configuration, state, spool and
// logs in a temp folder, listening on a loopback address and port and on a socket in that
// folder, with no browsing and no system service manager. Works as root and as a normal user.
//
//   testsupport::Cupsd cups;                                   // waits until it answers
//   cups.addRawQueue("Office", "socket://" + devsim.address());  // a raw queue (no model)
//   cups.useForThisProcess();     // CUPS_SERVER names the private scheduler from now on
//
// Every wait is bounded; failures throw std::runtime_error with the scheduler's log tail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct CupsdOptions {
    std::string address;    // a loopback address; empty: a unique 127.x.y.z
    std::uint16_t port = 0; // 0: a free TCP port
};

class Cupsd {
public:
    explicit Cupsd(CupsdOptions options = {});
    // Stops the scheduler and removes its folder; restores CUPS_SERVER when useForThisProcess
    // changed it.
    ~Cupsd();
    Cupsd(const Cupsd&) = delete;
    Cupsd& operator=(const Cupsd&) = delete;

    const std::string& address() const { return m_address; }
    std::uint16_t port() const { return m_port; }
    // The scheduler's local socket, the value CUPS_SERVER takes to reach it.
    const std::string& socketPath() const { return m_socket; }
    const std::string& folder() const;

    // Creates (or changes) an enabled raw queue that prints to deviceUri, with lpadmin on the
    // private socket and no model. Throws when lpadmin fails.
    void addRawQueue(const std::string& name, const std::string& deviceUri);
    // Removes a queue.
    void removeQueue(const std::string& name);

    // Sets CUPS_SERVER (and unsets IPP_PORT's influence) so that this process's CUPS clients
    // talk to this scheduler. Call it before the code under test first talks to CUPS.
    void useForThisProcess();

    std::string errorLog() const;
    void stop();
    bool running() const;

private:
    void runLpadmin(const std::string& what, const std::vector<std::string>& arguments);

    struct Running;
    std::unique_ptr<Running> m_running;
    std::string m_address;
    std::uint16_t m_port = 0;
    std::string m_socket;
};

} // namespace testsupport
