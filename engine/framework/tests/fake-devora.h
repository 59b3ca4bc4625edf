// The engine tests' control of the fake device library (fake-devora/fake-devora.cpp), loaded as
// "Devora.dll" from the test's temp suite folder: the device's checks, what its writes do, its
// read worker, the calls the engine made, and each list it holds (scan profiles, the two
// address books, the PIN job accounts).
#pragma once

#include <string>
#include <vector>

#include "devora/devora.h"
#include "platform/os/loader.h"

namespace enginetest {

class FakeDevora {
public:
    FakeDevora() : m_module("Devora.dll") {}
    template <typename Fn> Fn fn(const char* name) const { return m_module.symbol<Fn>(name); }
    explicit operator bool() const { return static_cast<bool>(m_module); }

    // The device of a new test: every check answers, writes are stored and succeed, every list
    // is empty (held reads are released and awaited first).
    void reset() const { fn<void (*)()>("FakeDevora_Reset")(); }

    // The device's checks: the echo, the country query (and the code it answers), whether its
    // job accounts are open to the suite.
    void setEcho(bool answers) const { fn<void (*)(int)>("FakeDevora_SetEcho")(answers ? 1 : 0); }
    void setCountry(bool answers, const std::string& country = "") const {
        fn<void (*)(int, const char*)>("FakeDevora_SetCountry")(answers ? 1 : 0, country.c_str());
    }
    void setPinSetting(bool enabled) const {
        fn<void (*)(int)>("FakeDevora_SetPinSetting")(enabled ? 1 : 0);
    }
    // store false: a device that answers a write without taking it; result: what the write
    // call reports.
    void setWrites(bool store, int result) const {
        fn<void (*)(int, int)>("FakeDevora_SetWrites")(store ? 1 : 0, result);
    }

    // The read worker: held reads wait until released; waitIdle waits (boundedly) until every
    // worker has returned from the engine's callback; running: a worker has not returned yet
    // (it may still be delivering its last messages).
    void holdReads(bool hold) const { fn<void (*)(int)>("FakeDevora_HoldReads")(hold ? 1 : 0); }
    void waitIdle() const { fn<void (*)()>("FakeDevora_WaitIdle")(); }
    bool running() const { return fn<BOOL (*)()>("Devora_WorkerIsRunning")() != 0; }

    // How often the engine called an export since the reset (its name without "Devora_").
    int calls(const char* name) const { return fn<int (*)(const char*)>("FakeDevora_Calls")(name); }

    // The scan profiles: CSV rows after the 25-column header; the list held, header included.
    void setRows(const std::string& rows) const {
        fn<void (*)(const char*)>("FakeDevora_SetProfileRows")(rows.c_str());
    }
    std::string profiles() const { return text("FakeDevora_GetProfiles"); }

    // An address book (0 e-mail, 1 fax): group and entry rows; the rows held (part 0 groups, 1
    // entries); the order of the writes ("I" entries, "G" groups).
    void setBook(int book, const std::string& groups, const std::string& entries) const {
        fn<void (*)(int, const char*, const char*)>("FakeDevora_SetBook")(book, groups.c_str(),
                                                                          entries.c_str());
    }
    std::string bookRows(int book, int part) const {
        auto get = fn<int (*)(int, int, char*, int)>("FakeDevora_GetBook");
        std::string out(static_cast<size_t>(get(book, part, nullptr, 0)) + 1, '\0');
        get(book, part, out.data(), static_cast<int>(out.size()));
        out.resize(out.size() - 1);
        return out;
    }
    std::string writeOrder() const { return text("FakeDevora_WriteOrder"); }

    // The PIN job accounts, as the device list text; the records of the last write.
    void setAccounts(const std::string& list) const {
        fn<void (*)(const char*)>("FakeDevora_SetAccounts")(list.c_str());
    }
    std::string accounts() const { return text("FakeDevora_GetAccounts"); }
    std::vector<PIN_ITEM_RECORD> lastPinRecords() const {
        auto get = fn<int (*)(PIN_ITEM_RECORD*, int)>("FakeDevora_LastPinRecords");
        std::vector<PIN_ITEM_RECORD> out(static_cast<size_t>(get(nullptr, 0)));
        get(out.data(), static_cast<int>(out.size()));
        return out;
    }

private:
    // A text export: asked for its length first, then copied whole.
    std::string text(const char* name) const {
        auto get = fn<int (*)(char*, int)>(name);
        std::string out(static_cast<size_t>(get(nullptr, 0)) + 1, '\0');
        get(out.data(), static_cast<int>(out.size()));
        out.resize(out.size() - 1);
        return out;
    }

    platform::os::Module m_module;
};

} // namespace enginetest
