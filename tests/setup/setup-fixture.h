// What the setup tool's end-to-end tests stand on: two simulated devices (devsim for PJL and a
// private snmpd each, on loopback addresses of their own, one UDP port for both agents as real
// devices share port 161), a temp suite folder whose Brisolt.ini searches exactly those two
// addresses, a private runtime folder, and no printer queues of the machine (the spooler is a
// socket that does not exist).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/devsim-fixture.h"
#include "testsupport/snmpd-fixture.h"
#include "testsupport/temp-suite.h"

namespace setuptest {

inline const std::string kModelA = "Arvel MFP 4200";
inline const std::string kModelB = "Bressel MFP 3100";
inline const std::string kPassword = "access"; // the sample device's password

// One simulated device: devsim and its SNMP agent at one address.
class SimulatedDevice {
public:
    SimulatedDevice(const std::string& model, const std::string& mac, uint16_t agentPort,
                    const std::string& address = {});
    const std::string& address() const { return m_address; }
    const std::string& model() const { return m_model; }
    testsupport::Devsim& devsim() { return *m_devsim; }
    // Stops both peers (the device stops answering), and starts them again at the same address.
    void stop();
    void start();

private:
    std::string m_model;
    std::string m_mac;
    std::string m_address;
    uint16_t m_agentPort;
    testsupport::Json m_state;
    std::unique_ptr<testsupport::Devsim> m_devsim;
    std::unique_ptr<testsupport::Snmpd> m_agent;
};

// The arguments the stand-in tool (engine/setup/tests/stub-tool.cpp) recorded in the file record,
// one line per start.
std::vector<std::string> recordedStarts(const std::string& record);

class SetupSuite {
public:
    // Starts both devices and writes the suite's Brisolt.ini with the two addresses to search
    // (discovery time 3 s, device time-out 3 s, one retry).
    SetupSuite();
    ~SetupSuite();
    SetupSuite(const SetupSuite&) = delete;
    SetupSuite& operator=(const SetupSuite&) = delete;

    testsupport::TempSuite& suite() { return *m_suite; }
    SimulatedDevice& a() { return *m_a; }
    SimulatedDevice& b() { return *m_b; }
    std::filesystem::path iniPath() const { return m_suite->path() / "Brisolt.ini"; }
    // A value of the suite's Brisolt.ini as it is now (empty when missing).
    std::string iniValue(const std::string& section, const std::string& key) const;
    void setIniValue(const std::string& section, const std::string& key, const std::string& value);

private:
    std::unique_ptr<testsupport::TempSuite> m_suite;
    uint16_t m_agentPort = 0;
    std::unique_ptr<SimulatedDevice> m_a, m_b;
    std::string m_oldCups;
    bool m_hadCups = false;
};

} // namespace setuptest
