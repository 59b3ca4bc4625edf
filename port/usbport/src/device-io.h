// The device layer under both USB back ends: an open device file (a printer-class device, or
// the maker's control device and pipes) and the system that finds and opens them. The Linux
// implementation sits on sysfs and the usblp driver; tests install a scripted one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace usbport {

// Result of one device call: a Win32-style error (0 success; kErrorIoPending when the device
// cannot move anything yet) and the bytes moved or returned.
struct IoResult {
    uint32_t error = 0;
    size_t count = 0;
};

inline constexpr uint32_t kErrorIoPending = 997;
inline constexpr uint32_t kErrorNotSupported = 50;

// Control requests of the printer-class back end.
inline constexpr uint32_t kClassGetLptStatus = 0x220030;
inline constexpr uint32_t kClassQueryDeviceId = 0x16000C;
inline constexpr uint32_t kClassSoftReset = 0x220040;
inline constexpr uint32_t kClassVendorSet = 0x220038;
inline constexpr uint32_t kClassVendorGet = 0x22003C;

// Control requests of the maker's driver, sent to its control device.
inline constexpr uint32_t kMakerAbort = 0x220000;
inline constexpr uint32_t kMakerDeviceId = 0x22000C;
inline constexpr uint32_t kMakerSoftReset = 0x220010;
inline constexpr uint32_t kMakerPortStatus = 0x220014;
inline constexpr uint32_t kMakerConfigDescriptor = 0x220018;
inline constexpr uint32_t kMakerDeviceDescriptor = 0x22001C;
inline constexpr uint32_t kMakerSetTimeout = 0x220020;
inline constexpr uint32_t kMakerDataAvailable = 0x220024;
inline constexpr uint32_t kMakerVendorSet = 0x220028;
inline constexpr uint32_t kMakerVendorGet = 0x22002C;

// The vendor-get request bytes with which the printer-class back end asks whether data waits.
inline constexpr uint8_t kDataAvailableRequest[7] = {0, 0, 0, 0, 0, 0, 1};

// The device ID request of either back end answers the identifier as the device sends it: a
// two-byte big-endian length that counts itself, then the text; count is the bytes returned.

class Channel {
public:
    virtual ~Channel() = default;
    // Moves what the device takes now, without blocking; kErrorIoPending when it takes nothing.
    virtual IoResult write(const uint8_t* data, size_t length) = 0;
    // Reads what has arrived, without blocking; kErrorIoPending when nothing has.
    virtual IoResult read(uint8_t* buffer, size_t size) = 0;
    // One control request; count is the bytes returned into out.
    virtual IoResult control(uint32_t request, const void* in, size_t inLength, void* out,
                             size_t outSize) = 0;
    // Drops any transfer in flight.
    virtual void cancel() = 0;
    // Waits, at most limitMs, for what was written to leave the driver: closing the device drops
    // a transfer still in flight.
    virtual void drain(uint32_t limitMs) = 0;
};

enum class Access { Read, Write, ReadWrite };

// A printer-class device as the system lists it.
struct ClassDevice {
    std::string portName;   // "USB001" for the first printer
    std::string devicePath; // the device file to open
    std::string driverKey;  // names the USB device the printer is part of
};

class DeviceSystem {
public:
    virtual ~DeviceSystem() = default;
    // The printer-class devices that are present.
    virtual std::vector<ClassDevice> classDevices() = 0;
    // Opens a device file (a class device path, or a maker's control device or pipe name).
    // Null with *error set when it does not open.
    virtual std::unique_ptr<Channel> open(const std::string& name, Access access,
                                          uint32_t* error) = 0;
    // The raw descriptors of the USB device a driver key names: the device descriptor followed
    // by its configuration descriptors, as far as they could be read.
    virtual std::optional<std::string> descriptors(const std::string& driverKey) = 0;
};

// The system in use: the Linux one unless a test installed another (null: back to Linux).
// Returns the system installed before.
DeviceSystem& deviceSystem();
DeviceSystem* installDeviceSystemForTesting(DeviceSystem* system);

// Where the Linux system looks: the sysfs root ("/sys") and the device-file root ("/dev").
void setLinuxRoots(const std::string& sysfsRoot, const std::string& devRoot);

} // namespace usbport
