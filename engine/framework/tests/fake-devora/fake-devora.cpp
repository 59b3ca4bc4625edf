// A fake device library for the engines' tests, placed as "Devora.dll" into their temp suite
// folders. One device holds every list an engine reads: the scan profiles (the 25-column list),
// the e-mail and fax address books (groups and entries) and the PIN job accounts. It answers the
// echo check, the country query, the job-account check, connections and the password; a list
// read runs synchronously or on a worker thread that a test can hold; a write is stored as the
// device's list, or answered without being taken, and reports what the test set. FakeDevora_*
// exports (fake-devora.h wraps them) let a test set the device and read what the engine sent.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "devora/devora.h"

namespace {

constexpr const char* kProfileHeader =
    "EntryNumber,Name,Protocol,TargetURL,PortNumber,FTPPassiveMode,UserID,Password,FTPCodeType,"
    "CIFSCodeType,EncipherMode,FileName,Subfolder,ColorFileFormat,ColorCompression Rate,"
    "ColorResolution,GrayFileFormat,GrayCompression Rate,GrayResolution,BwFileFormat,"
    "BwCompression Rate,BwResolution,Density,DocumentSize,Grayscale\r\n";
constexpr const char* kGroupHeader = "EntryNumber,Name,Members\r\n";

struct Book {
    std::string groups;  // rows after the group header
    std::string entries; // rows after the entry header
};

struct Account {
    std::string id;
    std::map<std::string, bool> granted; // permission name -> ON
};

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    // The device's checks.
    bool echo = true;
    bool countryAnswers = true;
    std::string country;
    bool pinSetting = true;
    std::string password = "access";
    // What a write does: stored as the device's list or not, and what the call reports.
    bool storeWrites = true;
    int writeResult = 1;
    // The read worker.
    bool holdReads = false;
    int readsRunning = 0;
    // The lists.
    std::string profiles = kProfileHeader;
    Book books[2]; // 0 e-mail, 1 fax
    int maxUsers = 100;
    std::vector<std::string> permissions;
    std::vector<Account> accounts;
    // Called (on the calling thread, without the lock) as each job reaches the device.
    std::atomic<void (*)(const char*)> exchangeHook{nullptr};
    // What the engine sent.
    std::map<std::string, int> calls;
    std::string writeOrder; // address-book writes: "I" entries, "G" groups, in the order written
    std::vector<PIN_ITEM_RECORD> lastPinRecords;
};

State& state() {
    static State s;
    return s;
}

void count(const std::string& name) {
    std::lock_guard lock(state().mutex);
    ++state().calls[name];
}

template <size_t N> std::string text(const char (&field)[N]) {
    return std::string(field, ::strnlen(field, N));
}

bool hasPort(const char* port) {
    return port && *port;
}

// Copies text with its end into a caller's buffer; the count of characters it holds.
int copyOut(const std::string& text, char* out, int size) {
    if (out && size > 0) {
        std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
    }
    return static_cast<int>(text.size());
}

// Answers a list read: with a callback on a worker thread (held while the test holds reads),
// else into the caller's buffer, which must hold the reply and its end. reply builds the text
// with the state's lock held.
BOOL answerRead(const char* name, const char* port, DataReceiveProc callback, char* buffer,
                int32_t bufferSize, int32_t* replyLength,
                std::function<std::string(const State&)> reply) {
    count(std::string(name) + (callback ? "Async" : ""));
    if (!hasPort(port)) {
        return 0;
    }
    State& s = state();
    if (callback) {
        {
            std::lock_guard lock(s.mutex);
            ++s.readsRunning;
        }
        std::thread([callback, reply = std::move(reply)] {
            State& st = state();
            std::string text;
            {
                std::unique_lock lock(st.mutex);
                st.changed.wait(lock, [&] { return !st.holdReads; });
                text = reply(st);
            }
            callback(text.c_str(), static_cast<int32_t>(text.size()));
            std::lock_guard lock(st.mutex);
            --st.readsRunning;
            st.changed.notify_all();
        }).detach();
        return 1;
    }
    std::lock_guard lock(s.mutex);
    const std::string text = reply(s);
    if (!buffer || bufferSize <= 0 || text.size() + 1 > static_cast<size_t>(bufferSize)) {
        return 0; // the reply does not fit the caller's buffer
    }
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    std::memcpy(buffer, text.data(), text.size());
    if (replyLength) {
        *replyLength = static_cast<int32_t>(text.size());
    }
    return 1;
}

void waitIdle(State& s, std::unique_lock<std::mutex>& lock) {
    s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.readsRunning == 0; });
}

// ---- Address books ------------------------------------------------------------------------------

std::string bookText(const State& s, int book) {
    const Book& b = s.books[book];
    return std::string(kGroupHeader) + b.groups + "\f" +
           (book == 0 ? "EntryNumber,Name,EmailAddress\r\n" : "EntryNumber,Name,FaxNumber\r\n") +
           b.entries + "\f";
}

template <typename Record>
BOOL writeBook(const char* name, int book, bool groups, const Record* records, int32_t n) {
    count(name);
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.writeOrder += groups ? "G" : "I";
    if (n < 0) {
        return 0;
    }
    if (s.storeWrites) {
        std::string rows;
        for (int32_t i = 0; i < n; ++i) {
            const Record& r = records[i];
            rows += text(r.EntryNumber) + "," + text(r.Name) + ",";
            if constexpr (std::is_same_v<Record, RESOURCE_GROUP_RECORD>) {
                rows += text(r.Members);
            } else {
                rows += text(r.Value);
            }
            rows += "\r\n";
        }
        (groups ? s.books[book].groups : s.books[book].entries) = rows;
    }
    return s.writeResult;
}

// ---- Job accounts -------------------------------------------------------------------------------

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

// The device list text of the accounts, as Devora builds it.
std::string accountText(const State& s) {
    std::string text = "ID=0-999999999(" + std::to_string(s.maxUsers) + ")";
    if (!s.accounts.empty()) {
        for (const std::string& p : s.permissions) {
            text += "," + p;
        }
    }
    text += "\r\n";
    for (const Account& a : s.accounts) {
        text += "#" + a.id;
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

Account* findAccount(State& s, const std::string& id) {
    auto it = std::find_if(s.accounts.begin(), s.accounts.end(),
                           [&](const Account& a) { return a.id == id; });
    return it == s.accounts.end() ? nullptr : &*it;
}

// Applies a PIN write as the device does: deletions first, then registrations and changes.
void storeAccounts(State& s, const PIN_ITEM_RECORD* records, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const PIN_ITEM_RECORD& r = records[i];
        const std::string id = text(r.Id).substr(1);
        if (r.Delete) {
            s.accounts.erase(std::remove_if(s.accounts.begin(), s.accounts.end(),
                                            [&](const Account& a) { return a.id == id; }),
                             s.accounts.end());
        }
    }
    static const char* const kNames[] = {"PRINT",        "COLOR", "SCANTOEMAIL",
                                         "SCANTOSERVER", "FAX",   "SCANTOUSBMEMORY"};
    for (int32_t i = 0; i < n; ++i) {
        const PIN_ITEM_RECORD& r = records[i];
        const std::string id = text(r.Id).substr(1);
        if (r.Registration && !findAccount(s, id)) {
            Account a{id, {}};
            for (const std::string& p : s.permissions) {
                a.granted[p] = true;
            }
            s.accounts.push_back(a);
        }
        Account* a = findAccount(s, id);
        if (!a || (!r.Registration && !r.Modify)) {
            continue;
        }
        const std::string values[] = {text(r.Print),        text(r.Color), text(r.ScanToEmail),
                                      text(r.ScanToServer), text(r.Fax),   text(r.ScanToUsbMemory)};
        for (int k = 0; k < 6; ++k) {
            if (!values[k].empty() && a->granted.count(kNames[k])) {
                a->granted[kNames[k]] = values[k] == "Enable";
            }
        }
    }
}

} // namespace

// ---- The device library's exports --------------------------------------------------------------

SUITE_API BOOL Devora_DataSendReceive(const char* port, const char* job, int32_t jobLength, BOOL,
                                      DataReceiveProc, char* receive, UINT receiveSize,
                                      UINT* replyLength, int32_t, int32_t, int32_t, BOOL) {
    if (replyLength) {
        *replyLength = 0;
    }
    if (receive && receiveSize) {
        std::memset(receive, 0, receiveSize);
    }
    if (!job) {
        count("DrainRead"); // reads away what a local port still holds
        return hasPort(port) ? 1 : 0;
    }
    const std::string request(job, static_cast<size_t>(std::max(jobLength, 0)));
    const bool echo = request.find("@PJL ECHO") != std::string::npos;
    const bool country = request.find("@PJL DINQUIRE QORCOUNTRYCODE\r\n") != std::string::npos;
    count("DataSendReceive");
    count(echo ? "Echo" : country ? "CountryQuery" : "OtherJob");
    if (void (*hook)(const char*) = state().exchangeHook.load()) {
        hook(echo ? "Echo" : country ? "CountryQuery" : "OtherJob");
    }
    if (!hasPort(port)) {
        return 0;
    }
    std::string answer;
    {
        std::lock_guard lock(state().mutex);
        if (echo && state().echo) {
            answer = "@PJL ECHO Arvel\r\n";
        } else if (country && state().countryAnswers) {
            answer = state().country + "\r\n\f";
        }
    }
    if (answer.empty()) {
        return 1;
    }
    if (!receive || answer.size() >= receiveSize) {
        return 0;
    }
    std::memcpy(receive, answer.data(), answer.size());
    if (replyLength) {
        *replyLength = static_cast<UINT>(answer.size());
    }
    return 1;
}

SUITE_API BOOL Devora_OpenDevice(const char*, const char* port) {
    count("OpenDevice");
    return hasPort(port);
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

SUITE_API BOOL Devora_WorkerIsRunning(void) {
    std::lock_guard lock(state().mutex);
    return state().readsRunning > 0 ? 1 : 0;
}

SUITE_API BOOL Devora_GetProfileItem(const char* port, DataReceiveProc callback, char* buffer,
                                     int32_t bufferSize, int32_t* replyLength, int32_t, int32_t,
                                     int32_t) {
    return answerRead("GetProfileItem", port, callback, buffer, bufferSize, replyLength,
                      [](const State& s) { return s.profiles; });
}

SUITE_API BOOL Devora_SetProfileItemVer2(const char*, const SERVER_PROFILE_RECORD_VER2* records,
                                         int32_t n, int32_t, int32_t, int32_t) {
    count("SetProfileItemVer2");
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.storeWrites) {
        std::string csv = kProfileHeader;
        for (int32_t i = 0; i < n; ++i) {
            const SERVER_PROFILE_RECORD_VER2& r = records[i];
            const std::string fields[] = {text(r.EntryNumber),
                                          text(r.Name),
                                          text(r.Protocol),
                                          text(r.TargetURL),
                                          text(r.PortNumber),
                                          text(r.FTPPassiveMode),
                                          text(r.UserID),
                                          text(r.Password),
                                          text(r.FTPCodeType),
                                          text(r.CIFSCodeType),
                                          text(r.EncipherMode),
                                          text(r.FileName),
                                          text(r.Subfolder),
                                          text(r.ColorFileFormat),
                                          text(r.ColorCompressionRate),
                                          text(r.ColorResolution),
                                          text(r.GrayFileFormat),
                                          text(r.GrayCompressionRate),
                                          text(r.GrayResolution),
                                          text(r.BwFileFormat),
                                          text(r.BwCompressionRate),
                                          text(r.BwResolution),
                                          text(r.Density),
                                          text(r.DocumentSize),
                                          text(r.Grayscale)};
            for (size_t f = 0; f < std::size(fields); ++f) {
                csv += (f ? "," : "") + fields[f];
            }
            csv += "\r\n";
        }
        s.profiles = csv;
    }
    return s.writeResult;
}

SUITE_API BOOL Devora_GetEMailGroupAndItem(const char* port, DataReceiveProc callback, char* buffer,
                                           int32_t bufferSize, int32_t* replyLength, int32_t,
                                           int32_t, int32_t) {
    return answerRead("GetEMailGroupAndItem", port, callback, buffer, bufferSize, replyLength,
                      [](const State& s) { return bookText(s, 0); });
}

SUITE_API BOOL Devora_GetFaxGroupAndItem(const char* port, DataReceiveProc callback, char* buffer,
                                         int32_t bufferSize, int32_t* replyLength, int32_t, int32_t,
                                         int32_t) {
    return answerRead("GetFaxGroupAndItem", port, callback, buffer, bufferSize, replyLength,
                      [](const State& s) { return bookText(s, 1); });
}

SUITE_API BOOL Devora_SetEMailGroup(const char*, const RESOURCE_GROUP_RECORD* records, int32_t n,
                                    int32_t, int32_t, int32_t) {
    return writeBook("SetEMailGroup", 0, true, records, n);
}

SUITE_API BOOL Devora_SetEMailItem(const char*, const RESOURCE_ITEM_RECORD* records, int32_t n,
                                   int32_t, int32_t, int32_t) {
    return writeBook("SetEMailItem", 0, false, records, n);
}

SUITE_API BOOL Devora_SetFaxGroup(const char*, const RESOURCE_GROUP_RECORD* records, int32_t n,
                                  int32_t, int32_t, int32_t) {
    return writeBook("SetFaxGroup", 1, true, records, n);
}

SUITE_API BOOL Devora_SetFaxItem(const char*, const RESOURCE_ITEM_RECORD* records, int32_t n,
                                 int32_t, int32_t, int32_t) {
    return writeBook("SetFaxItem", 1, false, records, n);
}

SUITE_API BOOL Devora_GetPinItem(const char* port, DataReceiveProc callback, char* buffer,
                                 int32_t bufferSize, int32_t* replyLength, int32_t, int32_t,
                                 int32_t) {
    return answerRead("GetPinItem", port, callback, buffer, bufferSize, replyLength, accountText);
}

SUITE_API BOOL Devora_SetPinItem(const char*, const PIN_ITEM_RECORD* records, int32_t n, int32_t,
                                 int32_t, int32_t) {
    count("SetPinItem");
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.lastPinRecords.assign(records, records + (records && n > 0 ? n : 0));
    if (!records || n <= 0) {
        return 0; // a write of no accounts is refused
    }
    if (s.storeWrites) {
        storeAccounts(s, records, n);
    }
    return s.writeResult;
}

// ---- Control of the fake ------------------------------------------------------------------------

// Releases held reads, waits (boundedly) for running ones, and gives back the device of a new
// test: every check answers, writes are stored and succeed, every list is empty.
SUITE_API void FakeDevora_Reset(void) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.holdReads = false;
    s.changed.notify_all();
    waitIdle(s, lock);
    s.echo = true;
    s.countryAnswers = true;
    s.country.clear();
    s.pinSetting = true;
    s.storeWrites = true;
    s.writeResult = 1;
    s.profiles = kProfileHeader;
    s.books[0] = s.books[1] = Book{};
    s.maxUsers = 100;
    s.permissions.clear();
    s.accounts.clear();
    s.calls.clear();
    s.exchangeHook.store(nullptr);
    s.writeOrder.clear();
    s.lastPinRecords.clear();
}

SUITE_API void FakeDevora_SetEcho(int answers) {
    std::lock_guard lock(state().mutex);
    state().echo = answers != 0;
}

// answers 0: the country query gets no answer; else the device answers with that country code.
SUITE_API void FakeDevora_SetCountry(int answers, const char* country) {
    std::lock_guard lock(state().mutex);
    state().countryAnswers = answers != 0;
    state().country = country ? country : "";
}

// Whether the device's job accounts are open to the suite.
SUITE_API void FakeDevora_SetPinSetting(int enabled) {
    std::lock_guard lock(state().mutex);
    state().pinSetting = enabled != 0;
}

// storeWrites 0: a device that answers the write without taking it; result: what the write
// call reports.
SUITE_API void FakeDevora_SetWrites(int storeWrites, int result) {
    std::lock_guard lock(state().mutex);
    state().storeWrites = storeWrites != 0;
    state().writeResult = result;
}

// Runs hook (null: none) with the kind of each job ("Echo", "CountryQuery", "OtherJob") as it
// reaches the device, on the thread that sends it: a test sees when the device is first asked,
// and may hold the exchange there.
SUITE_API void FakeDevora_SetExchangeHook(void (*hook)(const char* kind)) {
    state().exchangeHook.store(hook);
}

// Holds asynchronous reads until released (hold 0), so a test can act while the worker runs.
SUITE_API void FakeDevora_HoldReads(int hold) {
    std::lock_guard lock(state().mutex);
    state().holdReads = hold != 0;
    state().changed.notify_all();
}

// Waits (boundedly) until every read's worker has returned from the engine's callback.
SUITE_API void FakeDevora_WaitIdle(void) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    waitIdle(s, lock);
}

// How often the engine called an export since the last reset: the export's name without
// "Devora_" ("Async" appended for a read on the worker); for the jobs sent, "DataSendReceive"
// counts each and "Echo", "CountryQuery" and "OtherJob" each kind, "DrainRead" the reads away.
SUITE_API int FakeDevora_Calls(const char* name) {
    std::lock_guard lock(state().mutex);
    auto found = state().calls.find(name ? name : "");
    return found == state().calls.end() ? 0 : found->second;
}

// The scan profiles: CSV rows after the 25-column header (each ending with CR LF).
SUITE_API void FakeDevora_SetProfileRows(const char* rows) {
    std::lock_guard lock(state().mutex);
    state().profiles = std::string(kProfileHeader) + (rows ? rows : "");
}

// The profile list the device holds, header included.
SUITE_API int FakeDevora_GetProfiles(char* out, int size) {
    std::lock_guard lock(state().mutex);
    return copyOut(state().profiles, out, size);
}

// An address book (0 e-mail, 1 fax): group rows and entry rows, each ended by CR LF.
SUITE_API void FakeDevora_SetBook(int book, const char* groups, const char* entries) {
    std::lock_guard lock(state().mutex);
    state().books[book & 1] = Book{groups ? groups : "", entries ? entries : ""};
}

// The rows an address book holds: part 0 groups, 1 entries.
SUITE_API int FakeDevora_GetBook(int book, int part, char* out, int size) {
    std::lock_guard lock(state().mutex);
    const Book& b = state().books[book & 1];
    return copyOut(part == 0 ? b.groups : b.entries, out, size);
}

// The order of the address-book writes since the last reset: "I" entries, "G" groups.
SUITE_API int FakeDevora_WriteOrder(char* out, int size) {
    std::lock_guard lock(state().mutex);
    return copyOut(state().writeOrder, out, size);
}

// The job accounts, as the device list text (the header's count and permissions, then one row
// per account).
SUITE_API void FakeDevora_SetAccounts(const char* list) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.permissions.clear();
    s.accounts.clear();
    std::string all = list ? list : "";
    size_t pos = 0;
    bool first = true;
    while (pos < all.size()) {
        size_t end = all.find("\r\n", pos);
        std::string line = all.substr(pos, end == std::string::npos ? end : end - pos);
        pos = end == std::string::npos ? all.size() : end + 2;
        std::vector<std::string> fields = split(line);
        if (first) {
            first = false;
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
            a.granted[p] = k < fields.size() && fields[k++] == "Enable";
        }
        s.accounts.push_back(a);
    }
}

SUITE_API int FakeDevora_GetAccounts(char* out, int size) {
    std::lock_guard lock(state().mutex);
    return copyOut(accountText(state()), out, size);
}

// The records of the last Devora_SetPinItem call: their count, up to max copied into out.
SUITE_API int FakeDevora_LastPinRecords(PIN_ITEM_RECORD* out, int max) {
    std::lock_guard lock(state().mutex);
    const auto& records = state().lastPinRecords;
    for (int i = 0; out && i < max && i < static_cast<int>(records.size()); ++i) {
        out[i] = records[static_cast<size_t>(i)];
    }
    return static_cast<int>(records.size());
}
