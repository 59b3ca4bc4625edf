// A fake device library for the framework's tests, loaded by the engines as "Devora.dll" from a
// temp suite folder: the echo check, the profile list read (synchronous, or on a worker thread
// that a test can hold), the profile write (stored, or answered without storing as a device
// that refuses it), password certification and connections. FakeDevora_* exports let the test
// set the device's list and read what the engine sent.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "devora/devora.h"

namespace {

constexpr const char* kHeader25 =
    "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,FTPCodeType,"
    "CIFSCodeType,EncipherMode,FileName,Subfolder,ColorFileFormat,ColorCompression Rate,"
    "ColorResolution,GrayFileFormat,GrayCompression Rate,GrayResolution,BwFileFormat,"
    "BwCompression Rate,BwResolution,Density,DocumentSize,Grayscale";

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::string profiles = std::string(kHeader25) + "\r\n";
    bool storeWrites = true;
    int writeResult = 1;
    bool echo = true;
    bool holdReads = false;
    int readsRunning = 0;
    std::string password = "access";
    std::map<std::string, int> calls;
    std::string lastAddress;
};

State& state() {
    static State s;
    return s;
}

void count(const char* name, const char* address) {
    std::lock_guard lock(state().mutex);
    ++state().calls[name];
    state().lastAddress = address ? address : "";
}

std::string text(const char* field, size_t size) {
    return std::string(field, ::strnlen(field, size));
}

} // namespace

SUITE_API BOOL Devora_DataSendReceive(const char* port, const char* job, int32_t jobLength, BOOL,
                                      DataReceiveProc, char* receive, UINT receiveSize,
                                      UINT* replyLength, int32_t, int32_t, int32_t, BOOL) {
    count(job ? "DataSendReceive" : "DrainRead", port);
    if (replyLength) {
        *replyLength = 0;
    }
    if (receive && receiveSize) {
        std::memset(receive, 0, receiveSize);
    }
    std::string request(job ? job : "", job ? static_cast<size_t>(jobLength) : 0);
    std::lock_guard lock(state().mutex);
    if (request.find("@PJL ECHO") != std::string::npos && state().echo && receive) {
        const char answer[] = "@PJL ECHO Arvel\r\n";
        std::memcpy(receive, answer, std::min<size_t>(sizeof answer - 1, receiveSize - 1));
        if (replyLength) {
            *replyLength = sizeof answer - 1;
        }
    }
    return 1;
}

SUITE_API BOOL Devora_OpenDevice(const char*, const char* port) {
    count("OpenDevice", port);
    return port && *port;
}

SUITE_API BOOL Devora_CloseDevice(void) {
    count("CloseDevice", nullptr);
    return 1;
}

SUITE_API BOOL Devora_GetProfileItem(const char* port, DataReceiveProc callback, char* buffer,
                                     int32_t bufferSize, int32_t* replyLength, int32_t, int32_t,
                                     int32_t) {
    count(callback ? "GetProfileItemAsync" : "GetProfileItem", port);
    State& s = state();
    if (callback) {
        {
            std::lock_guard lock(s.mutex);
            ++s.readsRunning;
        }
        std::thread([callback] {
            State& st = state();
            std::string reply;
            {
                std::unique_lock lock(st.mutex);
                st.changed.wait(lock, [&] { return !st.holdReads; });
                reply = st.profiles;
            }
            callback(reply.c_str(), static_cast<int32_t>(reply.size()));
            std::lock_guard lock(st.mutex);
            --st.readsRunning;
            st.changed.notify_all();
        }).detach();
        return 1;
    }
    std::lock_guard lock(s.mutex);
    if (!buffer || bufferSize <= 0) {
        return 0;
    }
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    if (s.profiles.size() + 1 > static_cast<size_t>(bufferSize)) {
        return 0; // the reply does not fit the caller's buffer
    }
    std::memcpy(buffer, s.profiles.data(), s.profiles.size());
    if (replyLength) {
        *replyLength = static_cast<int32_t>(s.profiles.size());
    }
    return 1;
}

SUITE_API BOOL Devora_SetProfileItemVer2(const char* port,
                                         const SERVER_PROFILE_RECORD_VER2* records, int32_t count,
                                         int32_t, int32_t, int32_t) {
    ::count("SetProfileItemVer2", port);
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.storeWrites) {
        std::string csv = std::string(kHeader25) + "\r\n";
        for (int32_t i = 0; i < count; ++i) {
            const SERVER_PROFILE_RECORD_VER2& r = records[i];
            const std::string fields[] = {text(r.EntryNumber, 16),
                                          text(r.Name, 256),
                                          text(r.Protocol, 16),
                                          text(r.TargetURL, 256),
                                          text(r.PortNumber, 16),
                                          text(r.FTPPassiveMode, 16),
                                          text(r.UserID, 256),
                                          text(r.Password, 256),
                                          text(r.FTPCodeType, 16),
                                          text(r.CIFSCodeType, 16),
                                          text(r.EncipherMode, 16),
                                          text(r.FileName, 256),
                                          text(r.Subfolder, 16),
                                          text(r.ColorFileFormat, 16),
                                          text(r.ColorCompressionRate, 16),
                                          text(r.ColorResolution, 16),
                                          text(r.GrayFileFormat, 16),
                                          text(r.GrayCompressionRate, 16),
                                          text(r.GrayResolution, 16),
                                          text(r.BwFileFormat, 16),
                                          text(r.BwCompressionRate, 16),
                                          text(r.BwResolution, 16),
                                          text(r.Density, 16),
                                          text(r.DocumentSize, 16),
                                          text(r.Grayscale, 16)};
            for (size_t f = 0; f < 25; ++f) {
                csv += (f ? "," : "") + fields[f];
            }
            csv += "\r\n";
        }
        s.profiles = csv;
    }
    return s.writeResult;
}

SUITE_API BOOL Devora_PasswordCertification(const char* port, const char* password, int32_t,
                                            int32_t, int32_t) {
    count("PasswordCertification", port);
    std::lock_guard lock(state().mutex);
    return password && state().password == password;
}

SUITE_API BOOL Devora_PinIDSettingIsEnable(const char* port, int32_t, int32_t, int32_t) {
    count("PinIDSettingIsEnable", port);
    return 1;
}

SUITE_API BOOL Devora_WorkerIsRunning(void) {
    std::lock_guard lock(state().mutex);
    return state().readsRunning > 0 ? 1 : 0;
}

// ---- Control of the fake ------------------------------------------------------------------------

SUITE_API void FakeDevora_Reset(void) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.holdReads = false;
    s.changed.notify_all();
    s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.readsRunning == 0; });
    s.profiles = std::string(kHeader25) + "\r\n";
    s.storeWrites = true;
    s.writeResult = 1;
    s.echo = true;
    s.calls.clear();
    s.lastAddress.clear();
}

// The device's list: CSV rows after the 25-column header (each ending with CR LF).
SUITE_API void FakeDevora_SetProfileRows(const char* rows) {
    std::lock_guard lock(state().mutex);
    state().profiles = std::string(kHeader25) + "\r\n" + (rows ? rows : "");
}

SUITE_API int FakeDevora_GetProfiles(char* out, int size) {
    std::lock_guard lock(state().mutex);
    if (!out || size <= 0) {
        return static_cast<int>(state().profiles.size());
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", state().profiles.c_str());
    return static_cast<int>(state().profiles.size());
}

// storeWrites 0: a device that answers the write without taking it; result: what the write
// call reports.
SUITE_API void FakeDevora_SetWrites(int storeWrites, int result) {
    std::lock_guard lock(state().mutex);
    state().storeWrites = storeWrites != 0;
    state().writeResult = result;
}

SUITE_API void FakeDevora_SetEcho(int answers) {
    std::lock_guard lock(state().mutex);
    state().echo = answers != 0;
}

// Holds asynchronous reads until released (hold 0), so a test can act while the worker runs.
SUITE_API void FakeDevora_HoldReads(int hold) {
    std::lock_guard lock(state().mutex);
    state().holdReads = hold != 0;
    state().changed.notify_all();
}

SUITE_API int FakeDevora_ReadsRunning(void) {
    std::lock_guard lock(state().mutex);
    return state().readsRunning;
}

SUITE_API void FakeDevora_WaitIdle(void) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.readsRunning == 0; });
}

SUITE_API int FakeDevora_Calls(const char* name) {
    std::lock_guard lock(state().mutex);
    auto found = state().calls.find(name ? name : "");
    return found == state().calls.end() ? 0 : found->second;
}
