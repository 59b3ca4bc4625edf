// The port accessor of the menu-setting program and its three transports: local ports through
// the legacy dispatcher of the build's series, network ports directly over TCP 9100 through the
// direct-IP library, and network ports through an SNMP client where direct TCP is not allowed.
// Every open, write, read and close goes to the transport the port's flags select.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/device/libraries.h"
#include "velmora/device/memshare.h"
#include "velmora/model/errors.h"
#include "velmora/model/program.h"

namespace velmora::device {

using model::PortFlags;

// Results of the local transport besides the dispatcher's own.
inline constexpr int32_t kLocalNoDispatcher = -120; // dispatcher or its DeviceIO_IF missing
inline constexpr int32_t kLocalBusy = -131;         // the language monitor works with the port
inline constexpr int32_t kLocalNoHandle = -103;     // close without an open port

// System error codes of the network transports.
inline constexpr uint32_t kErrorNetworkAccessDenied = 65;
inline constexpr uint32_t kErrorNetworkBusy = 54;

// The device address of a network port's target: the target without a leading "IP_".
std::string deviceAddress(std::string_view target);

// The printer status found in a reply, for the caller.
struct StatusRecord {
    DWORD code = 0;
    DWORD code2 = 0;
    DWORD online = 0;
    std::string display;
};

// Local ports through the legacy dispatcher; also the shared-information binding and the status
// decoding that the direct-IP transport inherits.
class LocalPortAccess {
public:
    LocalPortAccess(const model::ProgramContext& context, DeviceEnvironment& environment);
    virtual ~LocalPortAccess();
    LocalPortAccess(const LocalPortAccess&) = delete;
    LocalPortAccess& operator=(const LocalPortAccess&) = delete;

    // Loads the libraries of the build (not the dispatcher for a direct-IP port) and binds the
    // port's shared information, starting the language monitor and trying again when a local
    // port's block cannot be bound and the model file asks for it. Raises "AccDLL not found",
    // "NetComDLL not found".
    virtual void setup(const std::string& printer, const std::string& target, PortFlags flags,
                       const std::string& portName);
    // The dispatcher's results: 0 success; -131 while the language monitor works with the port
    // (no open, every later write and read -131 until the close); -120, -103.
    int32_t open(const std::string& driverName, const std::string& target);
    int32_t close();
    int32_t write(const void* data, DWORD length, DWORD& written, DWORD timeoutMs);
    int32_t read(void* buffer, DWORD size, DWORD& got, DWORD timeoutMs);

    // Decodes the printer status in a reply and publishes it in the shared information; the
    // record of the entry published, or nothing when the reply holds no status.
    std::optional<StatusRecord> reportStatus(std::string_view reply);

    std::string getDevicePassword() { return m_memshare.getDevicePassword(); }
    bool setDevicePassword(const std::string& password) {
        return m_memshare.setDevicePassword(password);
    }
    // Starts the language monitor with an empty RAW job, and takes away only that job when it
    // stays in the queue.
    void kickLanguageMonitor(const std::string& printer);

    SharedInfoBinding& memshare() { return m_memshare; }

protected:
    const model::ProgramContext& m_context;
    DeviceEnvironment& m_environment;
    SharedInfoBinding m_memshare;

private:
    // One write (code 8) or read (code 9) through the dispatcher.
    int32_t transfer(uint32_t code, uintptr_t bytes, DWORD length, DWORD& count, DWORD timeoutMs);

    std::unique_ptr<LegacyDispatcher> m_dispatcher;
    std::unique_ptr<DriverSupport> m_support;
    std::vector<uint8_t> m_handleBlock; // 1,056 bytes; its first word holds the handle
    uintptr_t m_handle = static_cast<uintptr_t>(-1);
    bool m_busy = false;
};

// Network ports over TCP 9100 through the direct-IP library.
class Port9100 : public LocalPortAccess {
public:
    using LocalPortAccess::LocalPortAccess;
    ~Port9100() override;

    // The local set-up (driver-support and shared-information libraries only), the device
    // address (the target without "IP_"), and the direct-IP library; raises "ACCDLL_NOTFOUND"
    // when it is missing or lacks an entry point.
    void setup(const std::string& printer, const std::string& target, PortFlags flags,
               const std::string& portName) override;
    // Waits, at most the environment's answer wait, for the connection to be made; an address
    // that already has a connection counts as open.
    bool open();
    int32_t close();
    // Writes every byte or fails; a failed write is cancelled and only the bytes not yet sent
    // go again, once, after 500 ms.
    bool write(const void* data, DWORD length, DWORD& written);
    // Takes what has arrived (possibly nothing) and returns.
    bool read(void* buffer, DWORD size, DWORD& got);
    bool loadLibrary();
    void reloadLibrary();
    void freeLibrary();
    const std::string& address() const { return m_address; }

private:
    bool networkGuard();

    std::unique_ptr<DirectIpLibrary> m_library;
    std::string m_address;
    bool m_connected = false;
};

// Network ports through an SNMP client.
class NetworkAccess {
public:
    NetworkAccess(const model::ProgramContext& context, DeviceEnvironment& environment)
        : m_context(context), m_environment(environment) {}
    virtual ~NetworkAccess();
    NetworkAccess(const NetworkAccess&) = delete;
    NetworkAccess& operator=(const NetworkAccess&) = delete;

    void setAddress(std::string address) { m_address = std::move(address); }
    // Non-zero when the client's port opened.
    int open();
    int close();
    // The text taken as one setting command ("oid,type,length,value") and sent as a set.
    bool sendText(std::string_view text);
    // One set request with a variable per pair; false with the last error set.
    bool writeSettings(const std::vector<std::string>& commands,
                       const std::vector<std::string>& values);
    // The user code read with a get request; false with the last error set.
    bool getUserCode(std::string& code);

private:
    struct Variable {
        std::string oid;
        int32_t type = 0;
        std::string value; // in: the value to set; out: the value read
        size_t room = 0;   // bytes the reply may fill
    };
    bool request(int32_t pduType, std::vector<Variable>& variables);
    static Variable parseCommand(std::string_view command, std::string_view value);

    const model::ProgramContext& m_context;
    DeviceEnvironment& m_environment;
    std::unique_ptr<SnmpClient> m_client;
    int32_t m_port = 0;
    std::string m_address;
};

// The port accessor: dispatches every call by the port's flags.
class PortAccess {
public:
    PortAccess(const model::ProgramContext& context, DeviceEnvironment& environment);
    virtual ~PortAccess();

    void setup(const std::string& driverName, const std::string& printerName,
               const std::string& target, PortFlags flags, const std::string& portName);
    bool open();
    bool write(const void* data, DWORD length, DWORD& written, DWORD timeoutMs);
    bool read(void* buffer, DWORD size, DWORD& got, DWORD timeoutMs);
    bool close();
    std::optional<StatusRecord> reportStatus(std::string_view reply);
    std::string getDevicePassword();
    bool setDevicePassword(const std::string& password);
    bool writeSettingsNetwork(const std::vector<std::string>& commands,
                              const std::vector<std::string>& values);
    std::string getUserCodeNetwork();
    void reloadDirectIpLibrary();
    PortFlags getFlags() const { return m_flags; }
    const std::string& getTarget() const { return m_target; }
    const std::string& getPrinterName() const { return m_printerName; }

    // The transports (tests look at their state).
    LocalPortAccess& local() { return m_local; }
    Port9100& directIp() { return m_direct; }

private:
    bool isLocal() const;
    bool isDirectIp() const;
    bool isSnmp() const;

    Port9100 m_direct;
    NetworkAccess m_network;
    LocalPortAccess m_local;
    bool m_networkOpen = false;
    PortFlags m_flags = 0;
    std::string m_target;
    std::string m_printerName;
    std::string m_driverName;
};

} // namespace velmora::device
