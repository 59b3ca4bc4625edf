// The parallel-port driver table: each open port is a ppdev device claimed for the caller,
// known to the dispatcher by a small driver number; driver memory is held per driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/wintypes.h"

namespace ruvuzeva {

struct Transfer {
    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<DWORD> done{0};
    std::atomic<bool> stop{false}; // a close asks the worker to end after its current chunk
};

struct Driver {
    int fd = -1;
    DWORD mode = 0;                                  // the negotiated transfer mode
    DWORD busyTimeoutMs = 45000;                     // write inactivity limit
    std::map<UINT_PTR, std::vector<uint8_t>> memory; // driver memory by handle
    std::vector<uint8_t> staged;                     // copied in, waiting for the commit
    UINT_PTR nextMemory = 1;
    std::unique_ptr<Transfer> transfer;
    std::mutex lock;
    ~Driver();
};

// The port's ppdev node for "LPT<n>[:]"; "" for any other name.
std::string nodeForPort(const char* port);

int openDriver(const char* port, DWORD* driverOut, DWORD* mode);
int closeDriver(DWORD driver);
std::shared_ptr<Driver> findDriver(DWORD driver);

// ppdev operations on an open driver; results are the library's codes.
int writeBytes(Driver& d, const uint8_t* data, DWORD length, DWORD* written);
int readBytes(Driver& d, uint8_t* buffer, DWORD size, DWORD* read);
int readStatus(Driver& d, BYTE* status);
int readDeviceId(Driver& d, char* buffer, DWORD size, DWORD* length);
int resetPrinter(Driver& d);
int capabilities(Driver& d, DWORD* caps);
int openReverseChannel(Driver& d);
int switchToEpp(Driver& d);

// Driver memory.
int memoryAlloc(Driver& d, DWORD pages, HANDLE* out);
int memoryResize(Driver& d, UINT_PTR memory, DWORD pages);
int memoryFree(Driver& d, UINT_PTR memory);
int memoryCopyIn(Driver& d, UINT_PTR memory, const void* source, DWORD length, DWORD* written);
int memoryCommit(Driver& d, UINT_PTR memory, DWORD offset);
int memoryCopyOut(Driver& d, UINT_PTR memory, void* destination, DWORD length, DWORD* read);

// The background transfer.
int startTransfer(const std::shared_ptr<Driver>& d, UINT_PTR memory, UINT_PTR where, DWORD length);
int transferState(Driver& d, DWORD* state, DWORD* done);
// Ends a running transfer after the chunk it is writing and waits for its worker, so nothing
// reads the transfer's data any more once it returns. The close of a driver does this first.
void stopTransfer(Driver& d);

} // namespace ruvuzeva
