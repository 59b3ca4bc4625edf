// A stand-in port dispatcher for the discovery tests. FAKE_DEVIO_IDS holds "PORT=DEVICE ID"
// entries separated by '|': those ports open and answer their ID, any other port does not open
// (110). FAKE_DEVIO_DELAY_MS delays each ID request; FAKE_DEVIO_LOG names a file that gets one
// line per call ("ini <path>", "open <port>", "id <port>", "close <port>").
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace {

// One open port. DevIO_OpenDevice allocates it and hands its address out as the HANDLE,
// DevIO_GetDeviceID answers from it, and DevIO_CloseDevice deletes it. The ID is copied at open,
// so a later change of FAKE_DEVIO_IDS does not reach a handle that is already open.
struct Device {
    std::string port;
    std::string id;
};

std::string env(const char* name) {
    // An unset variable gives null, which std::string must not be built from, so it reads as empty
    // text.
    const char* v = std::getenv(name);
    return v ? v : "";
}

void log(const std::string& line) {
    static std::mutex lock;
    const std::string file = env("FAKE_DEVIO_LOG");
    if (file.empty())
        return;
    // Keeps lines from concurrent calls whole. The stream is a temporary, so the line is written
    // out and the file closed before the lock is released.
    std::lock_guard<std::mutex> guard(lock);
    std::ofstream(file, std::ios::app) << line << "\n";
}

bool findId(const std::string& port, std::string& id) {
    const std::string all = env("FAKE_DEVIO_IDS");
    std::size_t pos = 0;
    // With "A=1|B=2" and port B, the first entry ends at 3, the next starts at 4 and runs to 7,
    // giving ID "2". An empty list makes one pass over an empty entry, which has no '='.
    while (pos <= all.size()) {
        std::size_t end = all.find('|', pos);
        if (end == std::string::npos)
            end = all.size();
        const std::string entry = all.substr(pos, end - pos);
        const std::size_t eq = entry.find('=');
        // Only the first '=' splits, so an ID may itself contain '='. With duplicate ports the
        // first entry wins.
        if (eq != std::string::npos && entry.substr(0, eq) == port) {
            id = entry.substr(eq + 1);
            return true;
        }
        pos = end + 1;
    }
    return false;
}

} // namespace

SUITE_API DWORD DevIO_SetDevIniFileName(const char* path) {
    log(std::string("ini ") + (path ? path : "(null)"));
    return 0;
}

SUITE_API DWORD DevIO_OpenDevice(DWORD mode, const char* printer, const char* port,
                                 HANDLE* handle) {
    log(std::string("open ") + (port ? port : "(null)") + " mode " + std::to_string(mode) +
        (printer ? " printer" : ""));
    std::string id;
    if (!port || !handle || !findId(port, id))
        return 110;
    *handle = new Device{port, id};
    return 0;
}

SUITE_API DWORD DevIO_CloseDevice(HANDLE handle) {
    auto* d = static_cast<Device*>(handle);
    log("close " + d->port);
    delete d;
    return 0;
}

SUITE_API DWORD DevIO_WriteData(HANDLE, const void*, DWORD, DWORD* written, DWORD) {
    if (written)
        *written = 0;
    return 87;
}

SUITE_API DWORD DevIO_ReadData(HANDLE, void*, DWORD, DWORD* read, DWORD) {
    if (read)
        *read = 0;
    return 87;
}

SUITE_API DWORD DevIO_GetDeviceID(HANDLE handle, char* buffer, DWORD size, DWORD* length,
                                  DWORD timeoutMs) {
    auto* d = static_cast<Device*>(handle);
    log("id " + d->port + " timeout " + std::to_string(timeoutMs));
    const int delay = std::atoi(env("FAKE_DEVIO_DELAY_MS").c_str());
    // Unset or non-numeric text converts to 0, meaning no delay. The sleep ignores timeoutMs, so a
    // request can outlast the timeout its caller gave.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::memset(buffer, 0, size);
    *length = 0;
    // One byte stays free for the terminator that the memset has already put there: an ID of 4
    // characters needs a size of 5, yet *length reports 4.
    if (d->id.size() >= size)
        return 122;
    std::memcpy(buffer, d->id.data(), d->id.size());
    *length = static_cast<DWORD>(d->id.size());
    return 0;
}
