// The standard-kind device handle: an open printer device node, or a queue of the spooler without
// a local device node, its time-outs, its port type and at most one background transfer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/os/wintypes.h"
#include "platform/spooler/spooler.h"

namespace spoolport {

inline constexpr uint32_t kPortUsb = 0x20000000;

inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorWriteFault = 29;
inline constexpr uint32_t kErrorNotSupported = 50;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorBusy = 170;
inline constexpr uint32_t kErrorDllNotFound = 1157;
inline constexpr uint32_t kErrorTimeout = 1460;

// Background-transfer flag bits.
inline constexpr uint32_t kTransferRunning = 0x01;
inline constexpr uint32_t kTransferCancel = 0x02;

struct Transfer {
    std::atomic<uint32_t> flags{0};
    HANDLE memory = nullptr;
    const uint8_t* data = nullptr; // locked block address + offset
    DWORD remaining = 0;
    DWORD done = 0; // guarded by transferLock()
    DWORD idleLimitMs = 0;
    uint32_t result = 0; // the worker's own result, kept for the log
    std::thread worker;
};

struct StdDevice {
    int fd = -1;
    // A queue without a local device node (a remote, IPP, LPD, DNS-SD or shared printer): what is
    // written goes to it as a raw job of the spooler, started at the first write and submitted at
    // the close. Nothing can be read from such a queue.
    std::string queue;
    std::unique_ptr<platform::spooler::RawJob> job;
    DWORD transmissionRetryMs = 45000; // idle limit of a background transfer
    DWORD deviceNotSelectedMs = 15000;
    DWORD portType = 0;
    DWORD portSubtype = 0;
    std::unique_ptr<Transfer> transfer;
    std::string portName;
    ~StdDevice();
};

// The one process-wide lock over transfer records' counts and flags.
std::mutex& transferLock();

// Live handles: a handle is the address of its device, valid from open to close.
HANDLE registerDevice(std::shared_ptr<StdDevice> device);
std::shared_ptr<StdDevice> findDevice(HANDLE handle);
std::shared_ptr<StdDevice> unregisterDevice(HANDLE handle);

// Operations behind the exports; each takes a live device.
uint32_t openDevice(HANDLE* out, const char* printer, const char* port);
uint32_t closeDevice(StdDevice& device);
uint32_t writeData(StdDevice& device, const void* data, DWORD length, DWORD* written);
uint32_t readData(StdDevice& device, void* buffer, DWORD size, DWORD* read);
// The queue's raw job: written at each write, submitted at the close (0, or why it was not).
uint32_t writeToQueue(StdDevice& device, const void* data, DWORD length, DWORD* written);
uint32_t finishJob(StdDevice& device);
uint32_t startTransfer(StdDevice& device, HANDLE memory, DWORD offset, DWORD length);
uint32_t checkTransfer(StdDevice& device, DWORD* state, DWORD* done);
uint32_t readDeviceId(StdDevice& device, char* buffer, DWORD size, DWORD* length);
uint32_t resetDevice(StdDevice& device);

// The device node a spooler port name stands for: "LPT<n>[:]" is the n-th line printer,
// "USB<n>" the n-th USB printer, or the node's own path; nothing for any other name.
std::optional<std::string> nodeForPort(const std::string& port);

// The queue a port without a device node is written to: the printer, when it names a queue; else
// the first queue whose port is that port (any spelling of it). Nothing when there is none.
std::optional<std::string> queueForPort(const char* printer, const std::string& port);

} // namespace spoolport
