// The USB port handle, its settings and the process lock shared by the transfer layer and the
// two back ends.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device-io.h"
#include "platform/os/wintypes.h"

namespace usbport {

inline constexpr int kKindMaker = 1; // the maker's own driver: control device and two pipes
inline constexpr int kKindClass = 2; // the printer-class driver

inline constexpr uint8_t kStatusReady = 0x18; // selected, no error: the only byte written with

// Handle and transfer-record flag bits.
inline constexpr uint32_t kFlagRunning = 0x01;
inline constexpr uint32_t kFlagCancel = 0x02;

inline constexpr uint32_t kErrorInvalidHandle = 6;
inline constexpr uint32_t kErrorNotEnoughMemory = 8;
inline constexpr uint32_t kErrorNotReady = 21;
inline constexpr uint32_t kErrorWriteFault = 29;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorOpenFailed = 110;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorDeviceNotConnected = 1167;
inline constexpr uint32_t kErrorDllNotFound = 1157;
inline constexpr uint32_t kErrorTimeout = 1460;

// The per-printer settings (DWORD registry values), with each back end's defaults.
struct Settings {
    DWORD pipeDirection = 0;
    DWORD transferBlockSize = 0;
    DWORD writeRetryTimeout = 0;
    DWORD readRetryTimeout = 0;
    DWORD readIntervalTimeout = 0;
    DWORD deviceIdReadTimeout = 0;
    DWORD statusCheckTimeout = 0;
    DWORD descriptorReadTimeout = 0;
    DWORD busyCheck = 0;
};

// Reads the settings of the printer (its driver's key, or "Common" without a printer).
Settings readSettings(const char* printer, int kind, bool windowsXp);
// The registry key they are read from ("" when the printer's driver name is unknown).
std::string settingsKey(const char* printer);

struct UsbTransfer {
    std::atomic<uint32_t> flags{0};
    std::thread worker;
    std::atomic<bool> ended{false}; // the worker has returned
    HANDLE block = nullptr;
    DWORD offset = 0;
    DWORD remaining = 0; // under the process lock
    DWORD done = 0;      // under the process lock
    DWORD timeoutMs = 0;
    int32_t exitCode = 0;
};

struct UsbHandle {
    uint32_t size = sizeof(UsbHandle);
    std::atomic<uint32_t> flags{0};
    std::unique_ptr<Channel> device;    // class device, or the maker's control device
    std::unique_ptr<Channel> writePipe; // maker's driver only
    std::unique_ptr<Channel> readPipe;  // maker's driver only
    Settings settings;
    std::string portName;
    std::string deviceName;    // maker: control device name; class: the device path
    std::string writePipeName; // maker only
    std::string readPipeName;  // maker only
    std::string driverKey;     // class: names the USB device for descriptor reads
    std::unique_ptr<UsbTransfer> transfer;
    uint8_t status = 0; // the last port status byte read, under the process lock
    int kind = 0;
    bool windowsXp = false;
    std::atomic<bool> closing{false}; // a close waits for the worker: stop supervised loops
    uint32_t reopens = 0; // times the devices were replaced (a request begun before lost them)
};

// The process lock over transfer records and cached status bytes. It always exists, so no
// machine-wide mutex is needed to create and delete it as transfers come and go; it is
// recursive because the maker's writes hold it around status reads that take it again.
std::recursive_mutex& processLock();

// Live handles: a handle is the address of its record, valid from open to close.
HANDLE registerHandle(std::shared_ptr<UsbHandle> handle);
std::shared_ptr<UsbHandle> findHandle(HANDLE handle);
std::shared_ptr<UsbHandle> unregisterHandle(HANDLE handle);

} // namespace usbport
