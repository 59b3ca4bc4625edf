// One open TCP 9100 device: its address, its connection through the direct-IP library, the
// record the library's reports are handed to, and the background transfer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "platform/os/wintypes.h"
#include "portsupport/binding.h"
#include "zorvik-api.h"

namespace rawport {

// Win32 codes of this library beyond platform/os's names.
inline constexpr DWORD kErrorCancelled = 1223;
inline constexpr DWORD kErrorWriteFault88 = 88; // write or file send not completed
inline constexpr DWORD kErrorReadFault30 = 30;  // read or file receive failed
inline constexpr DWORD kErrorThreadNotStarted = 1054;
inline constexpr DWORD kErrorInvalidDll = 1154;
inline constexpr DWORD kErrorDeviceNotConnected = 1167;

// Bounds of the waits on the caller's thread. A connect that the library has not reported within
// kConnectWaitMs is closed again; a close waits at most kCloseWaitMs for a transfer thread.
inline constexpr uint32_t kConnectWaitMs = 60000;
inline constexpr uint32_t kCloseWaitMs = 30000;

// The binding of portsupport (ten functions).
portsupport::Binding& supportBinding();

enum class WaitType { None = 0, Connect = 1, Transfer = 4, FileSend = 5, FileReceive = 6 };

// The user data of every report: what the caller waits for and how it ended.
struct WaitingRecord {
    std::mutex mutex;
    bool active = false;
    WaitType type = WaitType::None;
    bool done = false;
    int32_t finalStatus = 0;
    uint32_t expected = 0;   // background transfer: the length
    uint32_t progress = 0;   // bytes reported so far
    uint32_t finalBytes = 0; // bytes of the report that finished the wait
    uint64_t startMs = 0;    // file send: start and time limit
    uint32_t limitMs = 0;

    void arm(WaitType t, uint32_t expectedLength = 0, uint32_t limit = 0);
    void disarm();
    bool isDone();
};

// The report routine handed to the library with a WaitingRecord's address as user data.
void onReport(const QorResult* result, UINT_PTR userData);

inline UINT_PTR userDataOf(WaitingRecord& record) {
    return reinterpret_cast<UINT_PTR>(&record);
}

inline constexpr uint32_t kTransferStarted = 0x01;
inline constexpr uint32_t kTransferCancel = 0x02;
inline constexpr uint32_t kTransferSending = 0x04;

struct TransferRecord {
    uint32_t flags = 0;
    HANDLE memory = nullptr;
    const char* locked = nullptr;
    DWORD offset = 0;
    DWORD length = 0;
    DWORD done = 0;
    DWORD idleTimeoutMs = 0;
};

class Session {
public:
    std::string printer;
    std::string port;
    std::string address; // the connection's: "a.b.c.d", or "a.b.c.d:N" for another TCP port
    std::string host;    // the device's IPv4 address alone, which SNMP asks
    PORT_NETWORK_RECORD* network = nullptr;

    platform::os::Module zorvik;
    ZorvikApi api{};
    bool connected = false;
    WaitingRecord waiting;

    // Guards the transfer record and the running flag against the transfer thread.
    std::mutex transferMutex;
    std::optional<TransferRecord> transfer;
    bool transferRunning = false;

    // CheckNetworkStatus for the session: 0, or the last error it left.
    DWORD networkError() const;
};

using SessionPtr = std::shared_ptr<Session>;

// The session of a device handle: 6 for a handle whose flags read invalid, the last error for one
// that cannot be locked.
DWORD sessionOf(HANDLE handle, SessionPtr& session);

// Runs an export's body with the handle's session, behind the export guard: the session's error,
// otherwise the body's result.
template <typename F> DWORD withSession(HANDLE handle, F&& body) noexcept {
    return platform::os::guardedCode([&]() -> DWORD {
        SessionPtr session;
        if (DWORD error = sessionOf(handle, session))
            return error;
        return body(*session, session);
    });
}

// The SNMP value of oid at the session's address; nothing with error set when the request fails
// or the reply lacks the object.
std::optional<std::string> snmpGet(const Session& session, const std::string& oid, DWORD& error);

// Kind code 12: the status byte of the device.
DWORD readStatus(HANDLE handle, BYTE* status);

} // namespace rawport
