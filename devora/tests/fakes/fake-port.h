// A scripted port dispatcher for Devora's tests: a library exporting DeviceIO_IF that records
// every call and answers reads from a queue the test fills (directly, or from a responder that
// sees each written job). The test links it and Devora loads the same copy by name.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace devora_test {

struct PortCall {
    DWORD code = 0;
    std::string port;    // open: the port name
    UINT_PTR mode = 0;   // open: the open mode
    std::string data;    // write: the bytes offered
    size_t size = 0;     // read: the chunk size
    DWORD timeoutMs = 0; // write and read
};

struct ReadStep {
    std::string bytes; // the chunk (empty: the device sends nothing)
    DWORD result = 0;  // a non-zero port error instead
};

class SUITE_EXPORT FakePort {
public:
    // Everything below is guarded by mutex; the test takes it through the helpers.
    std::mutex mutex;
    DWORD openResult = 0;
    bool openGivesHandle = true;
    DWORD writeResult = 0;
    size_t writeLimit = SIZE_MAX; // bytes accepted per write call
    std::deque<ReadStep> reads;   // one step per read call; none left: 0 bytes
    BYTE status = 0;
    DWORD statusResult = 0;
    // Called (without the mutex) with every written block; may queue reads.
    std::function<void(FakePort&, const std::string&)> onWrite;

    std::vector<PortCall> calls;
    std::string written; // every byte written since the last reset
    int opens = 0;
    int closes = 0;
    bool isOpen = false;

    void reset();
    void queueRead(std::string bytes, DWORD result = 0);
    std::vector<PortCall> callsOf(DWORD code);
    std::string allWritten();
    int openCount();
    int closeCount();
    bool open();
};

} // namespace devora_test

extern "C" SUITE_EXPORT devora_test::FakePort* DevoraFakePort();
