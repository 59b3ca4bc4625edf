// The libraries and services the printer connection uses, each behind a small interface that
// tests replace: the legacy port dispatcher and the driver-support library of the build's series
// (local ports), the shared-information library, the direct-IP library, the SNMP client, the
// password-command library, the network test, the spooler's jobs (to start the language
// monitor) and the clock. DeviceEnvironment::standard() loads the real ones by name from the
// suite folder; a loader answers null when its library is missing or lacks an entry point.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lmshare/lmshare.h"
#include "platform/os/clock.h"
#include "portsupport/status.h"
#include "zorvik/zorvik.h"
#include "zuvozuri/zuvozuri.h"

namespace velmora::device {

// The legacy dispatcher's one entry, DeviceIO_IF (code, handle or open mode, 32-bit slots as
// uintptr_t); its DVLINK_RESULT (0 success, negative failure).
class LegacyDispatcher {
public:
    virtual ~LegacyDispatcher() = default;
    virtual int32_t DeviceIO_IF(uint32_t code, uintptr_t handleOrMode, uintptr_t* slots) = 0;
};

// The driver-support library's status routines (the same form as the port support library's).
class DriverSupport {
public:
    virtual ~DriverSupport() = default;
    virtual BOOL GetStatusCodeFromReadData(int* format, const char* data, DWORD length,
                                           STATUS_BUFFER** list, int* count, int* pages) = 0;
    virtual BOOL StatusBufferFree(STATUS_BUFFER* list) = 0;
};

// The entry points of the shared-information library the program uses. An entry point the
// library lacks does nothing and reports 0.
class SharedInfoLibrary {
public:
    virtual ~SharedInfoLibrary() = default;
    virtual BOOL GetShareInformation(const char* printer, LMSHARE_HANDLE* share) = 0;
    virtual BOOL GetShareInformationEx(const char* port, LMSHARE_HANDLE* share) = 0;
    virtual BOOL FreeShareInformation(LMSHARE_HANDLE share) = 0;
    virtual BOOL AP_ApplicationStatusOn(LMSHARE_HANDLE share, DWORD bits, DWORD bits2) = 0;
    virtual BOOL AP_ApplicationStatusOff(LMSHARE_HANDLE share, DWORD bits, DWORD bits2) = 0;
    virtual BOOL AP_SetPrinterStatus(LMSHARE_HANDLE share, DWORD code, DWORD code2,
                                     DWORD online) = 0;
    virtual BOOL AP_SetStatusCodeAll(LMSHARE_HANDLE share, const DWORD* codes, DWORD* count) = 0;
    virtual BOOL LM_GetMonitorStatus(LMSHARE_HANDLE share, DWORD* first, DWORD* second) = 0;
    virtual BOOL AP_GetDevicePassword(LMSHARE_HANDLE share, char* buffer, DWORD* size) = 0;
    virtual BOOL AP_SetDevicePassword(LMSHARE_HANDLE share, const char* password) = 0;
};

// The direct-IP library's entry points (all eight must exist for it to load).
class DirectIpLibrary {
public:
    virtual ~DirectIpLibrary() = default;
    virtual int32_t open(const char* address, QOR9100_CALLBACK callback, UINT_PTR user) = 0;
    virtual int32_t close(const char* address) = 0;
    virtual int32_t write(const char* address, const void* data, DWORD* length) = 0;
    virtual int32_t read(const char* address, void* buffer, DWORD* size) = 0;
    virtual int32_t cancel(const char* address) = 0;
};

// The SNMP client's entry points: open a port, post a message, close the port.
class SnmpClient {
public:
    virtual ~SnmpClient() = default;
    virtual int32_t openPort(int32_t kind, int32_t reserved) = 0;
    virtual int32_t postSnmpMessage(int32_t port, const SNMP_MESSAGE* message) = 0;
    virtual int32_t closePort(int32_t port) = 0;
};

// The password-command library: the job that certifies a password (two calls: size, then job).
class PasswordCommands {
public:
    virtual ~PasswordCommands() = default;
    virtual int MakePasswordCertificationCommnad(const char* password, int length, BYTE* out,
                                                 int* outSize) = 0;
};

// Whether the machine can reach a device: an interface that is up and not the loopback one
// (for a device on a loopback address, the loopback interface being up).
class NetworkProbe {
public:
    virtual ~NetworkProbe() = default;
    virtual bool hasNetwork(std::string_view deviceAddress) = 0;
};

// The spooler jobs that start the printer driver's language monitor.
class SpoolerJobs {
public:
    virtual ~SpoolerJobs() = default;
    // True when the queue works off line (it takes no jobs now).
    virtual bool isOffline(const std::string& printer) = 0;
    // Starts and ends at once a RAW document without data; its job id, or nothing.
    virtual std::optional<int> startEmptyJob(const std::string& printer) = 0;
    // Whether the job is still to be done; nothing when the spooler cannot tell.
    virtual std::optional<bool> isActive(int job) = 0;
    virtual bool cancel(int job) = 0;
};

struct DeviceEnvironment {
    std::function<std::unique_ptr<LegacyDispatcher>(std::string_view name)> loadDispatcher;
    std::function<std::unique_ptr<DriverSupport>(std::string_view name)> loadDriverSupport;
    std::function<std::unique_ptr<SharedInfoLibrary>(std::string_view name)> loadSharedInfo;
    std::function<std::unique_ptr<DirectIpLibrary>()> loadDirectIp;
    std::function<std::unique_ptr<SnmpClient>()> loadSnmpClient;
    std::function<std::unique_ptr<PasswordCommands>()> loadPasswordCommands;
    std::shared_ptr<NetworkProbe> network;
    std::shared_ptr<SpoolerJobs> spooler;
    // Every pause and time-out of the exchanges; the process's clock when null.
    platform::os::Clock* clock = nullptr;
    // The longest wait for another thread's answer (a direct-IP connect, an SNMP reply).
    uint32_t answerWaitMs = 30000;

    platform::os::Clock& activeClock() const { return clock ? *clock : platform::os::clock(); }
    // Whether the machine can reach the device now (always, without a network test).
    bool hasNetwork(std::string_view deviceAddress) const {
        return !network || network->hasNetwork(deviceAddress);
    }

    // The real libraries, loaded by name from the suite folder: the dispatcher, driver-support
    // and shared-information libraries by the names given, "Zorvik.DLL", the SNMP client
    // "ZUVOZURI.DLL", "cmdmaker.dll"; the network test on the system's interfaces; the spooler.
    static DeviceEnvironment standard();
};

} // namespace velmora::device
