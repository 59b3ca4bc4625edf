// The legacy USB kind library's devices: usblp printer-class nodes (/dev/usb/lp<N> for the port
// USB<N+1>), opened without sharing, driven with poll() time-outs and the usblp ioctls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/wintypes.h"

namespace vqusb {

struct UsbDevice {
    int fd = -1;
    std::mutex lock;
    DWORD transferred = 0; // bytes of the last transfer
    ~UsbDevice();
};

// The node of a port name: "USB<n>" (n from 1) or the node path itself.
std::optional<std::string> nodeForPort(const char* port);

// Opens the port's node for reading and writing; a node another opener holds is refused (32).
// 0 or a Win32-style code.
LONG openDevice(const char* port, int* fd);

// Writes every byte, waiting at most timeoutMs for the device to take more (0: no limit). A
// time-out with bytes left is a failure (1460) with the count written so far.
LONG writeAll(int fd, const uint8_t* data, std::size_t length, uint32_t timeoutMs, DWORD* written);
// Waits at most timeoutMs for data and reads what has arrived; none in time is no failure.
LONG readSome(int fd, uint8_t* buffer, std::size_t size, uint32_t timeoutMs, DWORD* read);
// The IEEE-1284 device identifier without its length word.
LONG deviceId(int fd, char* buffer, std::size_t size, DWORD* length);
LONG softReset(int fd);
LONG portStatus(int fd, BYTE* status);

} // namespace vqusb
