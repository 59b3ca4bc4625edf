// Starts the device simulator (tools/devsim) for a test and talks to its control socket.
//
//   testsupport::Devsim device;                         // sample device on 127.x.y.z:9100
//   connectTo(device.address(), device.port());         // the code under test
//   device.setFaults(R"([{"kind":"delay","ms":800,"match":"QORRESOURCEREAD"}])");
//   EXPECT_EQ(device.state()["email"]["entries"].size(), 3u);
//
// Every instance gets its own loopback address (never 127.0.0.1), so tests that run in parallel
// processes, and several devices in one test, do not meet. All waits are bounded; failures throw
// std::runtime_error with the simulator's log tail in the message.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace testsupport {

using Json = nlohmann::ordered_json;

struct DevsimOptions {
    std::string stateJson;     // the device state as JSON text; empty: stateFile
    std::string stateFile;     // a state file to start from (copied); empty: the sample device
    std::string address;       // a loopback address; empty: a unique 127.x.y.z
    std::uint16_t port = 9100; // 0: any free port
    std::string faultsJson;    // fault rules to start with (a JSON array); empty: none
};

class Devsim {
public:
    // Starts the simulator and waits until it listens.
    explicit Devsim(DevsimOptions options = {});
    // Stops it (SIGTERM, then SIGKILL after 5 s) and removes its temp folder.
    ~Devsim();
    Devsim(const Devsim&) = delete;
    Devsim& operator=(const Devsim&) = delete;

    const std::string& address() const { return m_address; }
    std::uint16_t port() const { return m_port; }
    // The suite's port name of the device: "IP_" and the address.
    std::string portName() const { return "IP_" + m_address; }
    // The private temp folder (state file, log, control socket).
    const std::string& folder() const { return m_folder; }

    // Replaces the fault rules (format: tools/devsim/src/main.cpp); an empty array clears them.
    void setFaults(const std::string& rulesJson);
    void setFaults(const char* rulesJson) { setFaults(std::string(rulesJson)); }
    void setFaults(const Json& rules);
    void clearFaults();

    // The device state as it is now, and a new state to replace it.
    Json state() const;
    void setState(const Json& state);
    void setState(const std::string& stateJson);
    void setState(const char* stateJson) { setState(std::string(stateJson)); }

    // Every command received so far: [{conn, job, command, payloadSize}], oldest first.
    Json history() const;
    // The history once it holds at least count commands (for clients that send on a thread of
    // their own); throws std::runtime_error after the time-out.
    Json waitForCommands(size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clearHistory();

    // The simulator's log so far.
    std::string log() const;

    // Stops the simulator and returns the state it saved at exit; later calls return the same.
    Json stop();
    bool running() const { return m_pid > 0; }

    // The sample device shipped with the simulator, and its file.
    static Json sampleState();
    static std::string sampleStatePath();
    // A loopback address in 127.0.0.0/8 that no other call in any process of this machine is
    // likely to hand out at the same time (derived from the process id and a counter; never
    // 127.0.0.x).
    static std::string uniqueLoopbackAddress();

private:
    Json request(const Json& message) const;
    void launch(const DevsimOptions& options);
    std::string logTail() const;

    struct Running;
    std::unique_ptr<Running> m_running;
    std::string m_folder;
    std::string m_address;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
    Json m_finalState;
};

} // namespace testsupport
