// The two USB back ends behind one set of operations; each dispatches on the handle's kind.
// Results are Win32-style codes unless stated.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "usb-handle.h"

namespace usbport {

// Opens the port on the back end of the given kind and fills a new handle.
uint32_t openBackend(int kind, const char* printer, const std::string& port,
                     std::shared_ptr<UsbHandle>& out);
void closeBackend(UsbHandle& h);
// Opens the back end's devices again after an error; true when the write device is open.
bool reopenBackend(UsbHandle& h);

// The device the transfer layer writes to and reads from (class device, or the maker's pipes).
Channel* writeChannel(UsbHandle& h);
Channel* readChannel(UsbHandle& h);
// Stops a request that did not complete (class: drop its I/O; maker: the abort request).
void cancelRequest(UsbHandle& h, Channel& channel);

// Whether data waits to be read; nothing when the query failed.
std::optional<bool> dataAvailable(UsbHandle& h);
// Reads the port status byte from the device. The maker's driver first takes timeoutMs as its
// request time-out. Not cached here.
uint32_t readPortStatus(UsbHandle& h, DWORD timeoutMs, uint8_t* status);

uint32_t readDeviceId(UsbHandle& h, char* buffer, DWORD size, DWORD* length, DWORD timeoutMs);
uint32_t softReset(UsbHandle& h, DWORD option);
uint32_t readDescriptor(UsbHandle& h, uint8_t* buffer, DWORD size, DWORD* length, DWORD timeoutMs,
                        DWORD selector);
BOOL vendorSet(UsbHandle& h, const void* request, DWORD requestLength);
BOOL vendorGet(UsbHandle& h, const void* request, DWORD requestLength, void* buffer, DWORD size,
               DWORD* returned);

// Sends one request with the one recovery: on failure other than 0, 31 or 997 the back end is
// reopened and the request sent once more. channel picks the device from the handle each time.
IoResult withRecovery(UsbHandle& h, const std::function<Channel*(UsbHandle&)>& channel,
                      const std::function<IoResult(Channel&)>& request);
// True for the errors after which a request is given up at once, without reopening.
bool givesUpAtOnce(uint32_t error);

// Copies a configuration descriptor of which `arrived` bytes are at hand: the whole of it when
// the buffer holds it, else its first 9 bytes, else nothing. The total length word is clamped to
// what arrived. Returns false, with *length the total, when nothing could be copied.
bool copyConfiguration(const uint8_t* config, size_t arrived, uint8_t* buffer, DWORD size,
                       DWORD* length);

// Back-end specifics.
uint32_t openClass(const char* printer, const std::string& port, std::shared_ptr<UsbHandle>& out);
uint32_t openMaker(const char* printer, const std::string& port, std::shared_ptr<UsbHandle>& out);
bool reopenClass(UsbHandle& h);
bool reopenMaker(UsbHandle& h);
uint32_t classDescriptor(UsbHandle& h, uint8_t* buffer, DWORD size, DWORD* length, DWORD selector);
uint32_t makerDescriptor(UsbHandle& h, uint8_t* buffer, DWORD size, DWORD* length, DWORD timeoutMs,
                         DWORD selector);
// The maker's driver: sets the request time-out of its control device.
uint32_t makerSetTimeout(UsbHandle& h, DWORD ms);

} // namespace usbport
