// The simulated devices and suite folder of the setup tool's end-to-end tests.
#include "setup-fixture.h"

#include <cstdlib>
#include <fstream>

#include "testsupport/peer-process.h"
#include "tools/ini.h"

namespace setuptest {

// The device's state lives in m_state whenever devsim is not running: start() hands it over as
// JSON and stop() takes it back, so changes made while running survive a restart. An empty address
// is replaced once, here, and then kept for every later start.
SimulatedDevice::SimulatedDevice(const std::string& model, const std::string& mac,
                                 uint16_t agentPort, const std::string& address)
    : m_model(model), m_mac(mac), m_address(address), m_agentPort(agentPort) {
    m_state = testsupport::Devsim::sampleState();
    // The model appears in both identification strings, and both must be set before start() copies
    // the state to the peers.
    m_state["device"]["deviceId"] =
        "MFG:Veririd;CMD:PJL;MDL:" + model + ";CLS:PRINTER;DES:Veririd " + model + ";";
    m_state["device"]["infoId"] = "\"" + model + "\"";
    if (m_address.empty()) {
        m_address = testsupport::uniqueLoopbackAddress();
    }
    start();
}

void SimulatedDevice::stop() {
    // A second stop() finds no devsim and leaves the saved state as it is.
    if (m_devsim) {
        m_state = m_devsim->stop();
    }
    m_devsim.reset();
    m_agent.reset();
}

void SimulatedDevice::start() {
    testsupport::DevsimOptions options;
    options.stateJson = m_state.dump();
    options.address = m_address;
    m_devsim = std::make_unique<testsupport::Devsim>(options);
    // The agent is configured from the same state as devsim, so both describe one device.
    testsupport::SnmpdOptions agent = testsupport::SnmpdOptions::forDevice(m_state);
    agent.address = m_address;
    agent.port = m_agentPort;
    agent.macAddress = m_mac;
    m_agent = std::make_unique<testsupport::Snmpd>(agent);
}

// A record that does not exist yet gives an empty list, so tests can poll this before the first
// start.
std::vector<std::string> recordedStarts(const std::string& record) {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

SetupSuite::SetupSuite() {
    // No queue of the machine's spooler takes part.
    if (const char* cups = std::getenv("CUPS_SERVER")) {
        // Kept apart from the value, so that a variable set to an empty string is restored as
        // empty and not removed. The value is copied before setenv replaces it.
        m_hadCups = true;
        m_oldCups = cups;
    }
    m_suite = std::make_unique<testsupport::TempSuite>();
    ::setenv("CUPS_SERVER", (m_suite->runtime() / "no-spooler.sock").c_str(), 1);
    const std::string first = testsupport::uniqueLoopbackAddress();
    // The port is looked up on the first device's address, so that address is passed on to device
    // A. Device B picks its own address and uses the same port number there.
    m_agentPort = testsupport::freeUdpPort(first);
    ::setenv("VERIRID_SNMP_PORT", std::to_string(m_agentPort).c_str(), 1);
    m_a = std::make_unique<SimulatedDevice>(kModelA, "00:80:92:4a:00:01", m_agentPort, first);
    m_b = std::make_unique<SimulatedDevice>(kModelB, "00:80:92:4a:00:02", m_agentPort);

    // Written after both devices exist, since B's address is only known once it is constructed.
    setIniValue("PrinterDiscovery_Info", "DiscoveryIPAddress",
                m_a->address() + "," + m_b->address());
    setIniValue("PrinterDiscovery_Info", "LocalSubnet", "0");
    setIniValue("PrinterDiscovery_Info", "USB", "0");
    setIniValue("PrinterDiscovery_Info", "DiscoveryTimeOut", "3,3");
    setIniValue("Communication_Info", "CommunicationTimeOut", "3,3");
    setIniValue("Communication_Info", "RetryCount", "1,1");
    setIniValue("Communication_Info", "RetryInterval", "1,1");
}

// The devices stop first and the suite folder goes last, after CUPS_SERVER no longer points into
// it.
SetupSuite::~SetupSuite() {
    m_a.reset();
    m_b.reset();
    ::unsetenv("VERIRID_SNMP_PORT");
    if (m_hadCups) {
        ::setenv("CUPS_SERVER", m_oldCups.c_str(), 1);
    } else {
        ::unsetenv("CUPS_SERVER");
    }
    m_suite.reset();
}

std::string SetupSuite::iniValue(const std::string& section, const std::string& key) const {
    // The buffer limits a returned value to 511 characters. With the empty default, a missing key
    // and an empty value look the same.
    char value[512] = {};
    GetPrivateProfileStrEx(section.c_str(), key.c_str(), "", value, sizeof value,
                           iniPath().c_str());
    return value;
}

void SetupSuite::setIniValue(const std::string& section, const std::string& key,
                             const std::string& value) {
    // Throwing ends the setup at the failed key, so no test runs with only part of its settings.
    if (!WritePrivateProfileStrEx(section.c_str(), key.c_str(), value.c_str(), iniPath().c_str())) {
        throw std::runtime_error("cannot write " + section + " " + key);
    }
}

} // namespace setuptest
