// Scripted stand-ins for the direct-IP library and the SNMP client.
#include "fake-peers.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "zorvik/zorvik.h"
#include "zuvozuri/zuvozuri.h"

namespace {

FakePeersState g_state{};
std::mutex g_mutex;
std::thread g_worker;
// Ends the worker's script early. Close and Cancel set it, and Write clears it before starting a
// new worker.
std::atomic<bool> g_cancel{false};

// Must run before g_worker is assigned again, since assigning to a joinable std::thread terminates
// the program. It must not be reached from a callback on the worker, which cannot join itself.
void joinWorker() {
    if (g_worker.joinable())
        g_worker.join();
}

// Plays the scripted reports on the worker thread, about 10 ms apart, and records how the callback
// answered each one.
void play(QOR9100_CALLBACK callback, UINT_PTR userData) {
    for (int i = 0; i < g_state.reportCount && !g_cancel; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const FakeReport& r = g_state.reports[i];
        // Starts at -1 so that a recorded -1 shows that the callback wrote no answer. An answer of
        // 0 lets the script go on; 1 ends it at once, without the hold below.
        int32_t word = -1;
        QOR9100_RESULT result{r.status, 0, r.bytes, r.withCancel ? &word : nullptr};
        callback(&result, userData);
        g_state.cancelWords[i] = word;
        if (word > 0)
            return;
    }
    // Keeps the worker alive after its last report, like a transfer that does not end, until it is
    // cancelled or the hold is switched off.
    while (g_state.holdAfterReports && !g_cancel)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace

extern "C" {

SUITE_EXPORT FakePeersState* FakePeers_State() {
    return &g_state;
}

SUITE_EXPORT int32_t Qor9100_Open(const char* address, QOR9100_CALLBACK callback,
                                  UINT_PTR userData) {
    ++g_state.openCalls;
    std::snprintf(g_state.openAddress, sizeof g_state.openAddress, "%s", address ? address : "");
    // The connect report is made inside the call, before it returns. A connectStatus of 0 makes no
    // report, which leaves the caller to its time-out.
    if (g_state.connectStatus != 0 && callback) {
        QOR9100_RESULT result{g_state.connectStatus, 0, 0, nullptr};
        callback(&result, userData);
    }
    return 0;
}

SUITE_EXPORT int32_t Qor9100_Close(const char*) {
    // Set before the join, because a held worker would otherwise never end.
    g_cancel = true;
    joinWorker();
    ++g_state.closeCalls;
    return 0;
}

SUITE_EXPORT int32_t Qor9100_Write(const char*, const void*, DWORD* length,
                                   QOR9100_CALLBACK callback, UINT_PTR userData) {
    if (!callback)
        return g_state.syncWriteResult;
    joinWorker();
    if (g_state.asyncWriteDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(g_state.asyncWriteDelayMs));
    // Cleared only after the old worker is joined. A flag left from an earlier cancel would make
    // the new script end before its first report.
    g_cancel = false;
    g_worker = std::thread(play, callback, userData);
    (void)length;
    return 0;
}

SUITE_EXPORT int32_t Qor9100_WriteFile(const char*, const char*, QOR9100_CALLBACK, UINT_PTR) {
    return QOR9100_FILE_SEND_SETUP_FAILED;
}

SUITE_EXPORT int32_t Qor9100_Read(const char*, void* buffer, DWORD* size, QOR9100_CALLBACK,
                                  UINT_PTR) {
    const DWORD n = g_state.readLength < *size ? g_state.readLength : *size;
    if (n)
        std::memcpy(buffer, g_state.readData, n);
    // Compared before *size is overwritten. With readLength 10, a size of 4 gives 4 bytes and
    // result 1, while a size of 16 gives 10 bytes and 0.
    const bool full = n == *size;
    *size = n;
    return full ? 1 : 0;
}

SUITE_EXPORT int32_t Qor9100_ReadFile(const char*, const char*, int32_t, QOR9100_CALLBACK,
                                      UINT_PTR) {
    return -9;
}

SUITE_EXPORT int32_t Qor9100_Progress(const char*) {
    return g_state.progress;
}

SUITE_EXPORT int32_t Qor9100_Cancel(const char*) {
    ++g_state.cancelCalls;
    g_cancel = true;
    joinWorker();
    return 0;
}

SUITE_EXPORT int32_t ZuvOzuri_OpenPort(int32_t kind, int32_t) {
    return kind == 1 ? 5 : 0;
}

SUITE_EXPORT int32_t ZuvOzuri_PostSnmpMessage(int32_t, const SNMP_MESSAGE* message) {
    ++g_state.snmpPosts;
    std::snprintf(g_state.snmpAddress, sizeof g_state.snmpAddress, "%s",
                  message->address ? message->address : "");
    if (!g_state.snmpAnswer) {
        message->callback(message->context, nullptr);
        return 0;
    }
    const char* value = g_state.snmpValue;
    // The reply names the requested object unless snmpOid overrides it, and a null snmpValue
    // answers that the object does not exist.
    SNMP_VARBIND binding{g_state.snmpOid ? g_state.snmpOid : message->bindings[0].oid,
                         value ? SNMP_TYPE_OCTET_STRING : SNMP_TYPE_NO_SUCH_OBJECT,
                         value ? static_cast<int32_t>(std::strlen(value)) : 0,
                         const_cast<char*>(value)};
    SNMP_MESSAGE reply = *message;
    reply.errorStatus = g_state.snmpErrorStatus;
    // The binding lives on this stack frame, so the reply is valid only during the callback.
    reply.bindings = &binding;
    message->callback(message->context, &reply);
    return 0;
}

SUITE_EXPORT int32_t ZuvOzuri_ClosePort(int32_t) {
    return 1;
}

} // extern "C"
