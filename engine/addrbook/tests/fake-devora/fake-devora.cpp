// A fake device library for the address-book engines' tests, placed as "Devora.dll" into their
// temp suite folders: the echo check, the country query, the e-mail and fax group-and-entry read
// (synchronous, or on a worker thread) and the four record writes, which store what the engine
// sent as the device's lists (or are refused). FakeAddrDevora_* exports let a test set the
// device's address books and read what the engine wrote.
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "devora/devora.h"

namespace {

// Answers device calls from lists held in memory, so a test can set a book, run the engine and
// compare what came back. Reads turn a book's stored rows into the device's text form, and writes
// replace those rows, so a later read returns what was last written. One shared state behind one
// mutex serves the calling thread, the read workers and the control exports. Resetting between
// tests first waits for running workers, because a late one would otherwise read the next test's
// book.
constexpr const char* kGroupHeader = "EntryNumber,Name,Members\r\n";

struct Book {
    std::string groups;  // rows after the group header
    std::string entries; // rows after the entry header
};

struct State {
    std::mutex mutex;
    std::condition_variable changed;
    Book books[2]; // 0 e-mail, 1 fax
    bool echo = true;
    bool countryAnswers = true;
    std::string country;
    int writeResult = 1;
    // Raised before a worker starts and lowered after its callback has returned, so zero means
    // that no callback is still in progress.
    int readsRunning = 0;
    std::string password = "access";
    // Keys are the names passed to count(), not the full export names: both book reads share
    // "Read" or "ReadAsync", for example.
    std::map<std::string, int> calls;
    std::string writeOrder; // "I" entries, "G" groups, in the order written
};

State& state() {
    static State s;
    return s;
}

// Takes the mutex itself, and that mutex is not recursive, so callers must call this before
// locking or after unlocking.
void count(const char* name) {
    std::lock_guard lock(state().mutex);
    ++state().calls[name];
}

// A record field that fills its whole array has no terminating NUL, so the length is capped at the
// array's size.
std::string text(const char* field, size_t size) {
    return std::string(field, ::strnlen(field, size));
}

// The caller must hold the mutex. Each of the two sections ends with a form feed, and an empty
// book still yields both headers.
std::string reply(int book) {
    const Book& b = state().books[book];
    return std::string(kGroupHeader) + b.groups + "\f" +
           (book == 0 ? "EntryNumber,Name,EmailAddress\r\n" : "EntryNumber,Name,FaxNumber\r\n") +
           b.entries + "\f";
}

BOOL read(int book, const char* port, DataReceiveProc callback, char* buffer, int32_t bufferSize,
          int32_t* replyLength) {
    // Counted before the port check, so a read refused for a missing port is counted too.
    count(callback ? "ReadAsync" : "Read");
    if (!port || !*port) {
        return 0;
    }
    State& s = state();
    if (callback) {
        {
            std::lock_guard lock(s.mutex);
            // Raised here rather than in the thread, so a caller that asks right after this
            // returns already sees the read as running.
            ++s.readsRunning;
        }
        std::thread([callback, book] {
            State& st = state();
            std::string text;
            {
                std::lock_guard lock(st.mutex);
                // The reply is copied under the lock, but the callback runs without it; a callback
                // that calls back into this library would otherwise deadlock.
                text = reply(book);
            }
            callback(text.c_str(), static_cast<int32_t>(text.size()));
            std::lock_guard lock(st.mutex);
            --st.readsRunning;
            st.changed.notify_all();
        }).detach();
        return 1;
    }
    std::lock_guard lock(s.mutex);
    const std::string text = reply(book);
    // The extra byte is for the terminator: a 100-byte reply needs a buffer of at least 101. When
    // it does not fit, neither the buffer nor the reply length is touched.
    if (!buffer || bufferSize <= 0 || text.size() + 1 > static_cast<size_t>(bufferSize)) {
        return 0;
    }
    std::memset(buffer, 0, static_cast<size_t>(bufferSize));
    std::memcpy(buffer, text.data(), text.size());
    if (replyLength) {
        *replyLength = static_cast<int32_t>(text.size());
    }
    return 1;
}

// Replaces the whole list instead of merging, so n = 0 empties it. Fields are joined as they
// stand, with no quoting added: number #01, name Ann and value 0123 become "#01,Ann,0123" and CR
// LF.
template <typename Record>
BOOL write(const char* name, int book, bool groups, const Record* records, int32_t n) {
    count(name);
    std::lock_guard lock(state().mutex);
    // Noted before the refusal check, so refused writes also show in the order.
    state().writeOrder += groups ? "G" : "I";
    if (!state().writeResult || n < 0) {
        return 0;
    }
    std::string rows;
    for (int32_t i = 0; i < n; ++i) {
        const Record& r = records[i];
        rows += text(r.EntryNumber, sizeof r.EntryNumber) + "," + text(r.Name, sizeof r.Name) + ",";
        // The record type is recognised by its size, so the group and item records must keep
        // different sizes.
        if constexpr (sizeof(Record) == sizeof(RESOURCE_GROUP_RECORD)) {
            rows += text(r.Members, sizeof r.Members);
        } else {
            rows += text(r.Value, sizeof r.Value);
        }
        rows += "\r\n";
    }
    (groups ? state().books[book].groups : state().books[book].entries) = rows;
    return 1;
}

} // namespace

SUITE_API BOOL Devora_DataSendReceive(const char* port, const char* job, int32_t jobLength, BOOL,
                                      DataReceiveProc, char* receive, UINT receiveSize,
                                      UINT* replyLength, int32_t, int32_t, int32_t, BOOL) {
    if (replyLength) {
        *replyLength = 0;
    }
    if (receive && receiveSize) {
        std::memset(receive, 0, receiveSize);
    }
    if (!port || !*port || !job) {
        return 0;
    }
    const std::string request(job, static_cast<size_t>(jobLength));
    std::string answer;
    {
        std::lock_guard lock(state().mutex);
        if (request.find("@PJL ECHO") != std::string::npos && state().echo) {
            answer = "@PJL ECHO Arvel\r\n";
        } else if (request.find("@PJL DINQUIRE QORCOUNTRYCODE\r\n") != std::string::npos &&
                   state().countryAnswers) {
            answer = state().country + "\r\n\f";
        }
    }
    // Runs after the locked block has closed, since count() locks again. Any request that does not
    // mention the country code counts as "Echo".
    count(request.find("QORCOUNTRYCODE") != std::string::npos ? "CountryQuery" : "Echo");
    if (answer.empty() || !receive || answer.size() >= receiveSize) {
        // A device that stays silent is still a successful call with length 0; an answer that has
        // no room, terminator included, is a failure.
        return answer.empty() ? 1 : 0;
    }
    std::memcpy(receive, answer.data(), answer.size());
    if (replyLength) {
        *replyLength = static_cast<UINT>(answer.size());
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

SUITE_API BOOL Devora_GetEMailGroupAndItem(const char* port, DataReceiveProc callback, char* buffer,
                                           int32_t bufferSize, int32_t* replyLength, int32_t,
                                           int32_t, int32_t) {
    return read(0, port, callback, buffer, bufferSize, replyLength);
}

SUITE_API BOOL Devora_GetFaxGroupAndItem(const char* port, DataReceiveProc callback, char* buffer,
                                         int32_t bufferSize, int32_t* replyLength, int32_t, int32_t,
                                         int32_t) {
    return read(1, port, callback, buffer, bufferSize, replyLength);
}

SUITE_API BOOL Devora_SetEMailGroup(const char*, const RESOURCE_GROUP_RECORD* records, int32_t n,
                                    int32_t, int32_t, int32_t) {
    return write("SetEMailGroup", 0, true, records, n);
}

SUITE_API BOOL Devora_SetEMailItem(const char*, const RESOURCE_ITEM_RECORD* records, int32_t n,
                                   int32_t, int32_t, int32_t) {
    return write("SetEMailItem", 0, false, records, n);
}

SUITE_API BOOL Devora_SetFaxGroup(const char*, const RESOURCE_GROUP_RECORD* records, int32_t n,
                                  int32_t, int32_t, int32_t) {
    return write("SetFaxGroup", 1, true, records, n);
}

SUITE_API BOOL Devora_SetFaxItem(const char*, const RESOURCE_ITEM_RECORD* records, int32_t n,
                                 int32_t, int32_t, int32_t) {
    return write("SetFaxItem", 1, false, records, n);
}

SUITE_API BOOL Devora_PasswordCertification(const char*, const char* password, int32_t, int32_t,
                                            int32_t) {
    count("PasswordCertification");
    std::lock_guard lock(state().mutex);
    return password && state().password == password;
}

SUITE_API BOOL Devora_WorkerIsRunning(void) {
    std::lock_guard lock(state().mutex);
    return state().readsRunning > 0 ? 1 : 0;
}

// ---- Control of the fake ------------------------------------------------------------------------

SUITE_API void FakeAddrDevora_Reset(void) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    // The wait releases the mutex, which the workers need in order to finish. After 20 seconds the
    // reset goes ahead anyway; readsRunning is not cleared, because a remaining worker will still
    // lower it.
    s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.readsRunning == 0; });
    s.books[0] = s.books[1] = Book{};
    s.echo = true;
    s.countryAnswers = true;
    s.country.clear();
    s.writeResult = 1;
    s.calls.clear();
    s.writeOrder.clear();
}

// The device's address book (0 e-mail, 1 fax): group rows and entry rows, each ended by CR LF.
SUITE_API void FakeAddrDevora_SetBook(int book, const char* groups, const char* entries) {
    std::lock_guard lock(state().mutex);
    // Only the lowest bit of the index counts, which keeps it within the two books: 2 selects book
    // 0 and 3 selects book 1.
    state().books[book & 1] = Book{groups ? groups : "", entries ? entries : ""};
}

// The rows the device holds: part 0 groups, 1 entries.
SUITE_API int FakeAddrDevora_GetBook(int book, int part, char* out, int size) {
    std::lock_guard lock(state().mutex);
    const Book& b = state().books[book & 1];
    const std::string& rows = part == 0 ? b.groups : b.entries;
    if (out && size > 0) {
        std::snprintf(out, static_cast<size_t>(size), "%s", rows.c_str());
    }
    // This is the full length even when the copy was cut short, so a caller can pass a null buffer
    // to learn the size and then allocate one byte more.
    return static_cast<int>(rows.size());
}

SUITE_API void FakeAddrDevora_SetDevice(int echo, int countryAnswers, const char* country) {
    std::lock_guard lock(state().mutex);
    state().echo = echo != 0;
    state().countryAnswers = countryAnswers != 0;
    state().country = country ? country : "";
}

// Zero makes later record writes fail and leave the books unchanged; any other value lets them
// succeed with 1.
SUITE_API void FakeAddrDevora_SetWriteResult(int result) {
    std::lock_guard lock(state().mutex);
    state().writeResult = result;
}

// A group write followed by an entry write gives "GI"; the result is the full length, even if the
// text was truncated.
SUITE_API int FakeAddrDevora_WriteOrder(char* out, int size) {
    std::lock_guard lock(state().mutex);
    std::snprintf(out, static_cast<size_t>(size), "%s", state().writeOrder.c_str());
    return static_cast<int>(state().writeOrder.size());
}

// Returns after 20 seconds at the latest, without telling whether the workers finished.
SUITE_API void FakeAddrDevora_WaitIdle(void) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return s.readsRunning == 0; });
}

SUITE_API int FakeAddrDevora_Calls(const char* name) {
    std::lock_guard lock(state().mutex);
    // Looked up with find, so asking about a name that was never counted gives 0 without adding it
    // to the map.
    auto found = state().calls.find(name ? name : "");
    return found == state().calls.end() ? 0 : found->second;
}
