// Printer, driver and port look-up: the kind of a device text (an address, a USB or parallel
// port name), and the local printer queue that serves a device.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// PORT_KIND
#define PORT_KIND_OTHER 0
#define PORT_KIND_IP 1
#define PORT_KIND_USB 2
#define PORT_KIND_LPT 3

// The kind of a text: 2 when "USB" (any case) stands anywhere in it, 3 for "LPT", the first of
// them from the left deciding; 1 for a dotted IPv4 address of parts below 255 (an empty part
// counts as 0, and a text that ends with "." after one to three parts counts too); else 0.
SUITE_API int GetPortKind(const char* text);

// The queue that serves a device given by address or port name, and that queue's port. For an
// address, a queue whose port names that address is taken first; then each queue's driver is
// asked through its capability files (capabilityPattern, "*.cap" when empty, in the driver's
// folder) for an IP look-up plug-in whose GetIPAddress names exactly that address. For any other
// text, a queue whose port name equals the text is taken first, then the first whose port name
// contains it. 1 found, with both names copied (NUL-terminated); 0 otherwise, also when a name
// does not fit its buffer. Both outputs are zero-filled first.
SUITE_API BOOL GetLogicalPrinterAndPortName(const char* addressOrPortText,
                                            const char* capabilityPattern, const char* supportCode,
                                            char* printerOut, DWORD printerOutSize, char* portOut,
                                            DWORD portOutSize);

// 1 when GetLogicalPrinterAndPortName finds a queue for the text.
SUITE_API BOOL DeviceDriverIsExist(const char* addressOrPortText, const char* capabilityPattern,
                                   const char* supportCode);

#ifdef __cplusplus
}
#endif
