// A fake device library for the PIN engine's tests, placed as "Devora.dll" into the tests' temp
// suite folders: a device with job accounts (read as the PIN device list text, synchronously or on
// a worker thread a test can hold; changed by Devora_SetPinItem as a device would, or answered
// without being taken), the echo, country and job-account checks, connections and the password.
// FakePin_* exports let a test set the device and see what the engine sent.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devora/devora.h"

namespace {

// The id is kept without the "#" of the list text. The map must hold an entry for every permission
// of the device, because the list text looks each one up with at(), which throws when it is
// missing. Both places that create accounts fill in all of them.
struct Account {
    std::string id;
    std::map<std::string, bool> granted; // permission name -> ON
};

// Everything here is guarded by the one mutex, since reads can run on worker threads. The
// condition variable serves two waits: workers wait for holdReads to fall, and the test's side
// waits for readsRunning to reach zero. A new field that a test can change also has to be put back
// in FakePin_Reset.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int maxUsers = 100;
    std::vector<std::string> permissions;
    std::vector<Account> accounts;
    bool echo = true;
    bool country = true;
    bool pinSetting = true;
    bool storeWrites = true;
    int writeResult = 1;
    bool holdReads = false;
    int readsRunning = 0;
    std::string password = "access";
    std::map<std::string, int> calls;
    std::vector<PIN_ITEM_RECORD> lastRecords;
};

// The single state is created on first use, which the language makes safe even when two threads
// arrive together. The worker threads reach it through this function too, so they need no pointer
// passed to them.
State& state() {
    static State s;
    return s;
}

// It takes the mutex itself, and that mutex cannot be locked twice by one thread. The exports
// therefore call it before they take their own lock.
void count(const char* name) {
    std::lock_guard lock(state().mutex);
    ++state().calls[name];
}

// Empty fields are kept, so "a,,b" gives three parts, and an empty line gives one empty part. The
// result always has a first element, which FakePin_SetList relies on.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        size_t comma = line.find(',', pos);
        out.push_back(line.substr(pos, comma == std::string::npos ? comma : comma - pos));
        if (comma == std::string::npos) {
            return out;
        }
        pos = comma + 1;
    }
}

// The device list text, as Devora builds it (the state's lock held).
std::string listText(const State& s) {
    std::string text = "ID=0-999999999(" + std::to_string(s.maxUsers) + ")";
    // A device without accounts lists no permissions in its header either, just the range and the
    // limit, such as "ID=0-999999999(100)".
    if (!s.accounts.empty()) {
        for (const std::string& p : s.permissions) {
            text += "," + p;
        }
    }
    text += "\r\n";
    for (const Account& a : s.accounts) {
        text += "#" + a.id;
        // These two ids carry an extra field before their values, so the first permission of
        // "#0,ORDER_ID,Enable" is the third field and not the second. FakePin_SetList skips the
        // same field when it reads a list.
        if (a.id == "0" || a.id == "1879048192") {
            text += ",ORDER_ID";
        }
        for (const std::string& p : s.permissions) {
            text += a.granted.at(p) ? ",Enable" : ",Disable";
        }
        text += "\r\n";
    }
    return text;
}

std::string text(const char* field) {
    return std::string(field, ::strnlen(field, 16));
}

// The caller holds the lock. The pointer goes into the vector, so it is valid only until an
// account is added or erased; Devora_SetPinItem looks the account up again after adding one.
Account* find(State& s, const std::string& id) {
    auto it = std::find_if(s.accounts.begin(), s.accounts.end(),
                           [&](const Account& a) { return a.id == id; });
    return it == s.accounts.end() ? nullptr : &*it;
}

} // namespace

// The call returns 1 whether or not the device answers. A silent device shows only in a reply
// length of 0 and a buffer full of zeros, and the callback is never used.
SUITE_API BOOL Devora_DataSendReceive(const char*, const char* job, int32_t jobLength, BOOL,
                                      DataReceiveProc, char* receive, UINT receiveSize,
                                      UINT* replyLength, int32_t, int32_t, int32_t, BOOL) {
    const std::string request(job ? job : "", job ? static_cast<size_t>(jobLength) : 0);
    const bool echo = request.find("@PJL ECHO") != std::string::npos;
    count(echo                                                  ? "Echo"
          : request.find("QORCOUNTRYCODE") != std::string::npos ? "Country"
                                                                : "DataSendReceive");
    if (replyLength) {
        *replyLength = 0;
    }
    if (receive && receiveSize) {
        std::memset(receive, 0, receiveSize);
    }
    std::lock_guard lock(state().mutex);
    const char* answer = nullptr;
    if (echo && state().echo) {
        answer = "@PJL ECHO Arvel\r\n";
    } else if (!echo && state().country && request.find("QORCOUNTRYCODE") != std::string::npos) {
        answer = "FRE\r\n";
    }
    // The buffer must be larger than the answer, so that at least one of the zeros written above
    // is left to end the text: "FRE\r\n" has five characters and needs six bytes. With a smaller
    // buffer the caller gets the same result as from a silent device.
    if (answer && receive && receiveSize > std::strlen(answer)) {
        std::memcpy(receive, answer, std::strlen(answer));
        if (replyLength) {
            *replyLength = static_cast<UINT>(std::strlen(answer));
        }
    }
    return 1;
}

SUITE_API BOOL Devora_OpenDevice(const char*, const char* port) {
    count("OpenDevice");
    return port && *port;
}

SUITE_API BOOL Devora_CloseDevice(void) {
    count("CloseDevice");
    return 1;
}

SUITE_API BOOL Devora_PasswordCertification(const char*, const char* password, int32_t, int32_t,
                                            int32_t) {
    count("PasswordCertification");
    std::lock_guard lock(state().mutex);
    return password && state().password == password;
}

SUITE_API BOOL Devora_PinIDSettingIsEnable(const char*, int32_t, int32_t, int32_t) {
    count("PinIDSettingIsEnable");
    std::lock_guard lock(state().mutex);
    return state().pinSetting ? 1 : 0;
}

// With a callback the read runs on a worker and the call returns 1 at once, leaving the buffer and
// the reply length untouched. Without one the list goes into the buffer before the call returns,
// and holdReads has no effect. A missing or empty port fails in both forms.
SUITE_API BOOL Devora_GetPinItem(const char* port, DataReceiveProc callback, char* buffer,
                                 int32_t bufferSize, int32_t* replyLength, int32_t, int32_t,
                                 int32_t) {
    count(callback ? "GetPinItemAsync" : "GetPinItem");
    State& s = state();
    if (!port || !*port) {
        return 0;
    }
    if (callback) {
        {
            std::lock_guard lock(s.mutex);
            // The read is counted before its thread exists. Otherwise a caller asking right after
            // this call could find no read running although one is about to start.
            ++s.readsRunning;
        }
        std::thread([callback] {
            State& st = state();
            std::string reply;
            {
                std::unique_lock lock(st.mutex);
                // Waiting gives up the mutex, so a test can change the device while the read is
                // held. The text is built only after the release and shows the accounts as they
                // are then.
                st.changed.wait(lock, [&] { return !st.holdReads; });
                reply = listText(st);
            }
            // The lock is released before the callback runs. The exports lock the same mutex, so a
            // callback that called one of them would otherwise block forever.
            callback(reply.c_str(), static_cast<int32_t>(reply.size()));
            std::lock_guard lock(st.mutex);
            // The count drops only after the callback has returned, so once no read is running, no
            // callback is still at work either.
            --st.readsRunning;
            st.changed.notify_all();
        }).detach();
        return 1;
    }
    std::lock_guard lock(s.mutex);
    const std::string reply = listText(s);
    // The length is set even when the buffer is missing or too small and the call returns 0, so
    // the caller can learn the size it needs.
    if (replyLength) {
        *replyLength = static_cast<int32_t>(reply.size());
    }
    if (!buffer || bufferSize <= 0 || reply.size() > static_cast<size_t>(bufferSize)) {
        return 0;
    }
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    std::memcpy(buffer, reply.data(), reply.size());
    return 1;
}

// The records are kept for the test before anything is decided, so a write that is not stored can
// be looked at too. Deletions are applied first, in a pass of their own, and registrations and
// changes after them; an id that is both deleted and registered in one call is on the device at
// the end.
SUITE_API BOOL Devora_SetPinItem(const char*, const PIN_ITEM_RECORD* records, int32_t count,
                                 int32_t, int32_t, int32_t) {
    ::count("SetPinItem");
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.lastRecords.assign(records, records + (count > 0 ? count : 0));
    if (!records || count <= 0) {
        return 0;
    }
    if (s.storeWrites) {
        for (int32_t i = 0; i < count; ++i) {
            const PIN_ITEM_RECORD& r = records[i];
            // The id in a record begins with "#", which is cut off here to match the stored form.
            // The field must not be empty, as substr(1) throws on an empty string.
            const std::string id = text(r.Id).substr(1);
            if (r.Delete) {
                s.accounts.erase(std::remove_if(s.accounts.begin(), s.accounts.end(),
                                                [&](const Account& a) { return a.id == id; }),
                                 s.accounts.end());
            }
        }
        static const char* const kNames[] = {"PRINT",        "COLOR", "SCANTOEMAIL",
                                             "SCANTOSERVER", "FAX",   "SCANTOUSBMEMORY"};
        for (int32_t i = 0; i < count; ++i) {
            const PIN_ITEM_RECORD& r = records[i];
            const std::string id = text(r.Id).substr(1);
            // Registering an id the device already has adds no second account; its values are then
            // applied as for a change. A new account starts with everything granted, so a
            // permission the record leaves empty stays on.
            if (r.Registration && !find(s, id)) {
                Account a{id, {}};
                for (const std::string& p : s.permissions) {
                    a.granted[p] = true;
                }
                s.accounts.push_back(a);
            }
            Account* a = find(s, id);
            // A deleted account is no longer found, and a record without marks has nothing to
            // apply, so both are passed over here.
            if (!a || (!r.Registration && !r.Modify)) {
                continue;
            }
            // The values stand in the same order as kNames, and the loop pairs them by index: a
            // seventh function needs an entry in both and a higher bound.
            const char* values[] = {r.Print,        r.Color, r.ScanToEmail,
                                    r.ScanToServer, r.Fax,   r.ScanToUsbMemory};
            for (int k = 0; k < 6; ++k) {
                const std::string value = text(values[k]);
                // An empty value leaves the permission as it is, and one the device does not have
                // is ignored, so the map never gains a name that is missing from the device's
                // permissions. A text other than "Enable" denies.
                if (!value.empty() && a->granted.count(kNames[k])) {
                    a->granted[kNames[k]] = value == "Enable";
                }
            }
        }
    }
    return s.writeResult;
}

SUITE_API BOOL Devora_WorkerIsRunning(void) {
    std::lock_guard lock(state().mutex);
    return state().readsRunning > 0 ? 1 : 0;
}

// ---- Control of the fake ------------------------------------------------------------------------

SUITE_API void FakePin_Reset(void) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.holdReads = false;
    s.changed.notify_all();
    // Held reads are released and given up to 20 seconds to finish before the state is cleared,
    // because a worker still builds its text from these fields. The wait gives up the mutex,
    // without which no worker could finish.
    s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.readsRunning == 0; });
    s.maxUsers = 100;
    s.permissions.clear();
    s.accounts.clear();
    s.echo = s.country = s.pinSetting = true;
    s.storeWrites = true;
    s.writeResult = 1;
    s.calls.clear();
    s.lastRecords.clear();
}

// The device: its list as the device list text (the header's count and permissions, then one
// row per account).
SUITE_API void FakePin_SetList(const char* list) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.permissions.clear();
    s.accounts.clear();
    std::string all = list ? list : "";
    size_t pos = 0;
    bool first = true;
    while (pos < all.size()) {
        // The last line may lack its line end: it then runs to the end of the text, and pos is set
        // there to stop the loop.
        size_t end = all.find("\r\n", pos);
        std::string line = all.substr(pos, end == std::string::npos ? end : end - pos);
        pos = end == std::string::npos ? all.size() : end + 2;
        std::vector<std::string> fields = split(line);
        if (first) {
            first = false;
            // The number is read from behind the bracket and stops at the first character that is
            // no digit, so "100),PRINT" gives 100. A null or empty list never gets here and leaves
            // the limit unchanged.
            s.maxUsers = std::stoi(line.substr(line.find('(') + 1));
            s.permissions.assign(fields.begin() + 1, fields.end());
            continue;
        }
        Account a{fields[0].substr(1), {}};
        size_t k = 1;
        if (k < fields.size() && fields[k] == "ORDER_ID") {
            ++k;
        }
        for (const std::string& p : s.permissions) {
            // The position moves on only while there are fields left, so a row shorter than the
            // header has its remaining permissions denied and still gets an entry for each.
            a.granted[p] = k < fields.size() && fields[k++] == "Enable";
        }
        s.accounts.push_back(a);
    }
}

SUITE_API int FakePin_GetList(char* out, int size) {
    std::lock_guard lock(state().mutex);
    const std::string list = listText(state());
    if (out && size > 0) {
        std::snprintf(out, static_cast<size_t>(size), "%s", list.c_str());
    }
    // This is the full length without the closing zero, even when the text was cut to fit. A
    // caller can pass no buffer to learn the length, then call again with one byte more than that.
    return static_cast<int>(list.size());
}

SUITE_API void FakePin_SetChecks(int echo, int country, int pinSetting) {
    std::lock_guard lock(state().mutex);
    state().echo = echo != 0;
    state().country = country != 0;
    state().pinSetting = pinSetting != 0;
}

// storeWrites 0: a device that answers the write without taking it; result: what the write
// call reports.
SUITE_API void FakePin_SetWrites(int storeWrites, int result) {
    std::lock_guard lock(state().mutex);
    state().storeWrites = storeWrites != 0;
    state().writeResult = result;
}

SUITE_API void FakePin_HoldReads(int hold) {
    std::lock_guard lock(state().mutex);
    state().holdReads = hold != 0;
    state().changed.notify_all();
}

SUITE_API void FakePin_WaitIdle(void) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    // The wait also ends after 20 seconds, without telling the caller. While reads are held and
    // one is running, it lasts that long, so they have to be released first.
    s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.readsRunning == 0; });
}

SUITE_API int FakePin_Calls(const char* name) {
    std::lock_guard lock(state().mutex);
    // A name that was never counted gives 0. Looking it up with find adds no entry to the map, as
    // the index operator would.
    auto found = state().calls.find(name ? name : "");
    return found == state().calls.end() ? 0 : found->second;
}

// The records of the last Devora_SetPinItem call: their count, up to max copied into out.
SUITE_API int FakePin_LastRecords(PIN_ITEM_RECORD* out, int max) {
    std::lock_guard lock(state().mutex);
    const auto& records = state().lastRecords;
    // Without an output array the loop does not run and just the count is returned. That count can
    // be larger than max, so it is not the number of records copied.
    for (int i = 0; out && i < max && i < static_cast<int>(records.size()); ++i) {
        out[i] = records[static_cast<size_t>(i)];
    }
    return static_cast<int>(records.size());
}
