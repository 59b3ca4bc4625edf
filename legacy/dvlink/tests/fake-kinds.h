// The scripted kind libraries' controls, taken from the loaded fake.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "fake-kind/fake-kind.h"
#include "legacy-suite.h"
#include "platform/os/loader.h"

namespace legacytest {

// Gives tests typed access to the fake's controls by looking up its exported functions in the
// loaded module. Construction loads the module, fills the pointers and resets the fake's state, so
// each new object starts from the defaults. The fixture below pairs it with a dispatcher, whose
// calls the test then scripts and inspects through these pointers.
class FakeKinds {
public:
    // Loads the fake through one of the kind library names it stands for; the controls then
    // reach the one object every kind library name gives.
    FakeKinds() : m_module("VQDFA102.DLL") {
        // Each pointer's type comes from the header declaration, but the export is found by its
        // text name, so renaming a control means changing the string too.
        reset = m_module.symbol<decltype(reset)>("FakeKind_Reset");
        queue = m_module.symbol<decltype(queue)>("FakeKind_Queue");
        calls = m_module.symbol<decltype(calls)>("FakeKind_Calls");
        log = m_module.symbol<decltype(log)>("FakeKind_Log");
        lastHandle = m_module.symbol<decltype(lastHandle)>("FakeKind_LastHandle");
        lastSlot = m_module.symbol<decltype(lastSlot)>("FakeKind_LastSlot");
        connectMode = m_module.symbol<decltype(connectMode)>("FakeKind_ConnectMode");
        mfpLanguageIdOf = m_module.symbol<decltype(mfpLanguageIdOf)>("FakeKind_MfpLanguageId");
        setWriteChunk = m_module.symbol<decltype(setWriteChunk)>("FakeKind_SetWriteChunk");
        setCallMs = m_module.symbol<decltype(setCallMs)>("FakeKind_SetCallMs");
        setReadData = m_module.symbol<decltype(setReadData)>("FakeKind_SetReadData");
        setStatus = m_module.symbol<decltype(setStatus)>("FakeKind_SetStatus");
        setDeviceId = m_module.symbol<decltype(setDeviceId)>("FakeKind_SetDeviceId");
        setTransfer = m_module.symbol<decltype(setTransfer)>("FakeKind_SetTransfer");
        setSnmpStatus = m_module.symbol<decltype(setSnmpStatus)>("FakeKind_SetSnmpStatus");
        written = m_module.symbol<decltype(written)>("FakeKind_Written");
        if (reset)
            reset();
    }
    // Looks at the first and the last control fetched, not at those between.
    explicit operator bool() const { return reset && written; }

    std::string writtenBytes() const {
        char buffer[4096];
        const DWORD n = written(buffer, sizeof buffer);
        // The fake returns the total written, which can exceed the buffer, so the length is
        // capped: after 5000 bytes the string holds the first 4096. Building it by length keeps
        // zero bytes.
        return std::string(buffer, n < sizeof buffer ? n : sizeof buffer);
    }

    std::string mfpLanguageId() const {
        char buffer[64];
        // The fake terminates the text within the buffer, so an identifier longer than 63
        // characters comes back cut.
        mfpLanguageIdOf(buffer, sizeof buffer);
        return buffer;
    }

    // decltype only takes the declared type and never uses the function, so tests need not link
    // against the fake.
    decltype(&FakeKind_Reset) reset = nullptr;
    decltype(&FakeKind_Queue) queue = nullptr;
    decltype(&FakeKind_Calls) calls = nullptr;
    decltype(&FakeKind_Log) log = nullptr;
    decltype(&FakeKind_LastHandle) lastHandle = nullptr;
    decltype(&FakeKind_LastSlot) lastSlot = nullptr;
    decltype(&FakeKind_ConnectMode) connectMode = nullptr;
    decltype(&FakeKind_MfpLanguageId) mfpLanguageIdOf = nullptr;
    decltype(&FakeKind_SetWriteChunk) setWriteChunk = nullptr;
    decltype(&FakeKind_SetCallMs) setCallMs = nullptr;
    decltype(&FakeKind_SetReadData) setReadData = nullptr;
    decltype(&FakeKind_SetStatus) setStatus = nullptr;
    decltype(&FakeKind_SetDeviceId) setDeviceId = nullptr;
    decltype(&FakeKind_SetTransfer) setTransfer = nullptr;
    decltype(&FakeKind_SetSnmpStatus) setSnmpStatus = nullptr;
    decltype(&FakeKind_Written) written = nullptr;

private:
    platform::os::Module m_module;
};

// A test of one dispatcher build against the scripted kind libraries.
class FakeKindsTest : public ::testing::Test {
protected:
    explicit FakeKindsTest(const char* dispatcher) : dvlink(dispatcher) {}
    void SetUp() override {
        // A fatal failure here keeps the test body from running with null controls or without a
        // dispatcher.
        ASSERT_TRUE(fake);
        ASSERT_TRUE(dvlink);
    }

    // Members are built in this order and destroyed in reverse: the fake is loaded and reset
    // before the dispatcher is constructed, and outlives it.
    LegacySuite legacy;
    FakeKinds fake;
    Dispatcher dvlink;
};

} // namespace legacytest
