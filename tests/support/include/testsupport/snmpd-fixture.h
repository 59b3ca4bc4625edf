// Starts net-snmp's snmpd privately for a test: a generated configuration in a temp folder, in
// the foreground, without the system's configuration or persistent state, on a loopback address
// and a free UDP port, answering fixed values for one simulated device.
//
//   testsupport::Snmpd agent(testsupport::SnmpdOptions::forDevice(devsim.state()));
//   // the code under test sends SNMP to agent.address() : agent.port(), community "public"
//
// Works as root and as a normal user. All waits are bounded; failures throw std::runtime_error.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The device maker's private-enterprise arc the suite's SNMP settings use by default.
inline constexpr const char* kEnterpriseArc = "1.3.6.1.4.1.99999";
// The IEEE-1284 device-ID object.
inline constexpr const char* kDeviceIdOid = "1.3.6.1.4.1.11.2.3.9.1.1.7.0";

// One object served with a fixed value. type: "octet_str" (value is text, or hex digits after
// "0x"), "integer", "uinteger", "counter", "object_id".
struct SnmpObject {
    std::string oid;
    std::string type;
    std::string value;
    bool writable = false; // SNMP SETs change the value (emulated)
};

struct SnmpdOptions {
    std::string address;                    // a loopback address; empty: a unique 127.x.y.z
    std::uint16_t port = 0;                 // 0: a free UDP port
    std::string community = "public";       // read-only community
    std::string writeCommunity = "private"; // read-write community
    std::string enterpriseArc = kEnterpriseArc;

    std::string sysDescr = "Veririd Arvel MFP 4200";
    std::string sysName = "OFFICEMFP";
    std::string deviceId =
        "MFG:Veririd;CMD:PJL;MDL:Arvel MFP 4200;CLS:PRINTER;DES:Veririd Arvel MFP 4200;";
    std::string ready = "TRUE";                   // <arc>.1.1.1.1.2.30.0, "FALSE" = not ready
    std::vector<int> statusTable = {10001};       // <arc>.1.3.1.1.8.3.1.2.<n>, n from 1
    std::string userCode;                         // <arc>.1.1.1.1.1.3000.0 when not empty
    std::string macAddress = "00:80:92:4a:1c:2e"; // ifPhysAddress.1 (6 bytes) when not empty
    std::vector<SnmpObject> extra;                // further objects, served after the above

    // The options that answer for a simulated device: device ID, description (the model of the
    // device ID), ready flag and status code from a devsim state (Devsim::state()).
    static SnmpdOptions forDevice(const nlohmann::ordered_json& devsimState);
};

class Snmpd {
public:
    // Writes the configuration, starts snmpd and waits until it answers.
    explicit Snmpd(SnmpdOptions options = {});
    ~Snmpd();
    Snmpd(const Snmpd&) = delete;
    Snmpd& operator=(const Snmpd&) = delete;

    const std::string& address() const { return m_address; }
    std::uint16_t port() const { return m_port; }
    // "udp:<address>:<port>", as the net-snmp tools take it.
    std::string endpoint() const;
    // The private folder: snmpd.conf, snmpd.log, the persistent folder.
    const std::string& folder() const;
    // The environment that keeps a net-snmp client (snmpget, snmpset) on this folder and away
    // from the system's configuration and persistent files.
    std::vector<std::pair<std::string, std::string>> clientEnvironment() const;
    std::string configuration() const;
    std::string log() const;

    void stop();
    bool running() const;

    // The snmpd.conf text for the options at the address and port (exposed for tests).
    static std::string configurationFor(const SnmpdOptions& options, const std::string& address,
                                        std::uint16_t port);

private:
    struct Running;
    std::unique_ptr<Running> m_running;
    std::string m_address;
    std::uint16_t m_port = 0;
};

} // namespace testsupport
