// The transfer layer both back ends share: chunked supervised writes, polled reads, the
// background transfer and the status cache.
#pragma once

#include "usb-handle.h"

namespace usbport {

// A write of length bytes in requests of TransferBlockSize; fromWorker skips the printer-class
// status check made once per caller's write.
uint32_t writeData(UsbHandle& h, const uint8_t* data, DWORD length, DWORD* written, DWORD timeoutMs,
                   bool fromWorker);
uint32_t readData(UsbHandle& h, uint8_t* buffer, DWORD size, DWORD* read, DWORD timeoutMs);
uint32_t startTransfer(UsbHandle& h, HANDLE block, DWORD offset, DWORD length, DWORD timeoutMs);
uint32_t checkTransfer(UsbHandle& h, DWORD* state, DWORD* done);
uint32_t cancelTransfer(UsbHandle& h);
uint32_t readStatus(UsbHandle& h, BYTE* status, DWORD option);
// Stops a running transfer and waits for its worker (the handle is being closed).
void stopTransfer(UsbHandle& h);

} // namespace usbport
