// Starts net-snmp's snmpd privately for a test.
#include "testsupport/snmpd-fixture.h"

#include "testsupport/peer-process.h"

#include <sys/stat.h>

#include <cctype>
#include <map>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

// Runs an SNMP agent on a loopback address with a configuration generated from SnmpdOptions.
// Options come from the test or from a simulated device's JSON state through forDevice;
// configurationFor turns them into override lines, and the Snmpd constructor writes these to a
// temporary folder and starts the process. The constructor returns only once the agent's log shows
// its version line, so a constructed Snmpd is ready for queries. Configuration, log and persistent
// files share that folder, which lives as long as the object.
constexpr const char* kSnmpd = "/usr/sbin/snmpd";
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr int kPortAttempts = 10;

void requireOneLine(const std::string& value, const std::string& what) {
    // The configuration is read line by line, so a line end inside a value would begin a directive
    // of its own.
    if (value.find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("snmpd: " + what + " must not hold a line end");
}

// A value for an "override" line: hex after "0x" as it is, any other text in double quotes.
std::string overrideValue(const SnmpObject& object) {
    requireOneLine(object.value, object.oid);
    if (object.type != "octet_str" || object.value.rfind("0x", 0) == 0)
        return object.value;
    std::string out = "\"";
    for (char c : object.value) {
        // Quotes and backslashes are escaped so that they don't end the quoted text early: Arvel
        // "MFP" is written as "Arvel \"MFP\"".
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// "00:80:92:4a:1c:2e" (or with "-") as the 0x hex form of its six bytes.
std::string macHex(const std::string& mac) {
    std::string hex;
    for (char c : mac)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += c;
    // Only hex digits are kept, so separators may stand anywhere: "00:80:92:4a:1c:2e" leaves 12
    // digits and gives 0x0080924a1c2e.
    if (hex.size() != 12)
        throw std::invalid_argument("snmpd: " + mac + " is not a MAC address");
    return "0x" + hex;
}

// The value of one key ("MDL:", "DES:") of an IEEE-1284 device ID.
std::string deviceIdField(const std::string& deviceId, const std::string& key) {
    size_t pos = 0;
    while (pos < deviceId.size()) {
        const size_t end = deviceId.find(';', pos);
        const std::string item =
            deviceId.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // The key must open the item, so it is not found inside another value. In
        // "MFG:Veririd;MDL:Bressel 30;" the key "MDL:" fails on the first item and yields "Bressel
        // 30" from the second. The last item needs no closing semicolon.
        if (item.rfind(key, 0) == 0)
            return item.substr(key.size());
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return {};
}

} // namespace

SnmpdOptions SnmpdOptions::forDevice(const nlohmann::ordered_json& state) {
    SnmpdOptions options;
    // Every field is checked for presence and type before it is read, because operator[] on a
    // const JSON object must not be given a missing key. What is absent or of another type keeps
    // its SnmpdOptions default.
    if (!state.contains("device") || !state["device"].is_object())
        return options;
    const auto& device = state["device"];
    if (device.contains("deviceId") && device["deviceId"].is_string()) {
        options.deviceId = device["deviceId"].get<std::string>();
        std::string description = deviceIdField(options.deviceId, "DES:");
        // The description is preferred and the model stands in for it; with neither, the default
        // sysDescr stays.
        if (description.empty())
            description = deviceIdField(options.deviceId, "MDL:");
        if (!description.empty())
            options.sysDescr = description;
    }
    if (device.contains("status") && device["status"].is_object()) {
        const auto& status = device["status"];
        if (status.contains("online") && status["online"].is_boolean())
            options.ready = status["online"].get<bool>() ? "TRUE" : "FALSE";
        // The single code replaces the whole default table, so 40021 is served as row 1 and there
        // is no row 2.
        if (status.contains("code") && status["code"].is_number_integer())
            options.statusTable = {status["code"].get<int>()};
    }
    return options;
}

std::string Snmpd::configurationFor(const SnmpdOptions& options, const std::string& address,
                                    std::uint16_t port) {
    requireOneLine(options.community, "the community");
    requireOneLine(options.writeCommunity, "the write community");
    requireOneLine(options.sysDescr, "sysDescr");
    requireOneLine(options.sysName, "sysName");
    std::vector<SnmpObject> objects = {
        {kDeviceIdOid, "octet_str", options.deviceId, false},
        {options.enterpriseArc + ".1.1.1.1.2.30.0", "octet_str", options.ready, true}};
    // Table rows count from 1: codes {10001, 40021} get OIDs ending in .1 and .2.
    for (size_t i = 0; i < options.statusTable.size(); ++i)
        objects.push_back({options.enterpriseArc + ".1.3.1.1.8.3.1.2." + std::to_string(i + 1),
                           "integer", std::to_string(options.statusTable[i]), false});
    if (!options.userCode.empty())
        objects.push_back(
            {options.enterpriseArc + ".1.1.1.1.1.3000.0", "octet_str", options.userCode, true});
    if (!options.macAddress.empty())
        objects.push_back(
            {"1.3.6.1.2.1.2.2.1.6.1", "octet_str", macHex(options.macAddress), false});
    objects.insert(objects.end(), options.extra.begin(), options.extra.end());

    std::string conf = "# Generated for one test: " + address + ":" + std::to_string(port) + "\n";
    // Both communities are accepted from loopback addresses only. A set request needs the write
    // community and also an object marked writable, which gets "-rw" below.
    conf += "rocommunity " + options.community + " 127.0.0.0/8\n";
    conf += "rwcommunity " + options.writeCommunity + " 127.0.0.0/8\n";
    conf += "sysDescr " + options.sysDescr + "\n";
    conf += "sysName " + options.sysName + "\n";
    conf += "sysObjectID " + options.enterpriseArc + ".1\n";
    for (const SnmpObject& object : objects) {
        requireOneLine(object.oid, "an OID");
        conf += std::string("override ") + (object.writable ? "-rw " : "") + object.oid + " " +
                object.type + " " + overrideValue(object) + "\n";
    }
    return conf;
}

// The child is declared after the folder and so is destroyed before it, while the files it was
// started with still exist.
struct Snmpd::Running {
    TempFolder folder{"snmpd"};
    std::unique_ptr<ChildProcess> child;
};

Snmpd::Snmpd(SnmpdOptions options) : m_running(std::make_unique<Running>()) {
    const std::string persistent = m_running->folder.file("persist");
    ::mkdir(persistent.c_str(), 0700);
    // snmpd reads snmp.conf from SNMPCONFPATH; it points persistent files into the folder too.
    writeFile(m_running->folder.file("snmp.conf"), "persistentDir " + persistent + "\n");
    // A loopback address of its own lets several agents run side by side.
    m_address = options.address.empty() ? uniqueLoopbackAddress() : options.address;

    std::string lastLog;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        // A free port can be taken by another process before snmpd binds it, hence the repeated
        // attempts. m_port must be set before configurationFor and endpoint() use it.
        m_port = options.port != 0 ? options.port : freeUdpPort(m_address);
        const std::string confPath = m_running->folder.file("snmpd.conf");
        const std::string logPath = m_running->folder.file("snmpd.log");
        writeFile(confPath, configurationFor(options, m_address, m_port));
        // Emptied for each attempt, so that the search below can't match text from an earlier one,
        // and present even before snmpd first writes to it.
        writeFile(logPath, "");
        std::map<std::string, std::string> environment;
        for (const auto& [name, value] : clientEnvironment())
            environment[name] = value;
        // -C: no configuration but ours; -I -smux: no SMUX listener (a fixed privileged port).
        auto child = std::make_unique<ChildProcess>(
            std::vector<std::string>{kSnmpd, "-f", "-C", "-c", confPath, "-Lf", logPath, "-I",
                                     "-smux", endpoint()},
            environment);
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        // Ends early if snmpd exits, so a bad configuration doesn't cost the full 10 seconds.
        while (child->running() && std::chrono::steady_clock::now() < deadline) {
            lastLog = readFile(logPath);
            if (lastLog.find("NET-SNMP version") != std::string::npos) {
                m_running->child = std::move(child);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        child->stop();
        // Read again after the stop, since snmpd may have logged its reason after the last look.
        lastLog = readFile(logPath);
        // Another try helps only when the port was picked here and could not be opened. A fixed
        // port or any other error would fail the same way again.
        if (options.port != 0 ||
            lastLog.find("Error opening specified endpoint") == std::string::npos)
            break;
    }
    throw std::runtime_error("snmpd did not start on " + endpoint() + "\n" + lastLog);
}

Snmpd::~Snmpd() {
    stop();
}

std::string Snmpd::endpoint() const {
    return "udp:" + m_address + ":" + std::to_string(m_port);
}

const std::string& Snmpd::folder() const {
    return m_running->folder.path();
}

// The agent is started with these same variables, so client tools given them look for
// configuration and keep persistent files in the test's folder, not in the user's home.
std::vector<std::pair<std::string, std::string>> Snmpd::clientEnvironment() const {
    return {{"SNMPCONFPATH", folder()},
            {"SNMP_PERSISTENT_DIR", folder() + "/persist"},
            {"HOME", folder()},
            {"MIBS", ""}};
}

std::string Snmpd::configuration() const {
    return readFile(m_running->folder.file("snmpd.conf"));
}

std::string Snmpd::log() const {
    return readFile(m_running->folder.file("snmpd.log"));
}

// The folder stays, so log() and configuration() still work afterwards. The child is kept too, so
// the destructor calls its stop() again after an explicit stop.
void Snmpd::stop() {
    if (m_running && m_running->child)
        m_running->child->stop();
}

bool Snmpd::running() const {
    return m_running && m_running->child && m_running->child->running();
}

} // namespace testsupport
