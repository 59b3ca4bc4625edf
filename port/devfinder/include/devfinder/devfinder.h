// devfinder: the discovery library. One discovery at a time per process runs on a thread of its
// own: first the local phase (the USB and parallel ports of the spooler, asked for their
// IEEE-1284 device ID through the port dispatcher), then the network phase (the outside network
// discovery library searches the given addresses). Each device found reaches the caller as a
// DISCOVERY_RECORD, then one end notice (a null record) follows. Every export returns BOOL with
// the thread's last error.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* DISCOVERY_FLAGS */
#define DISCOVERY_LOCAL_USB 0x01
#define DISCOVERY_LOCAL_LPT 0x02
#define DISCOVERY_NETWORK_IP 0x10
#define DISCOVERY_NETWORK_IPX 0x20 /* used only when DISCOVERY_NETWORK_IP is not set */

/* One device found: a single zero-filled global memory block (portsupport/global-memory.h)
   holding this header and, behind it, the texts in the order address, extra, model,
   description, manufacturer, each NUL-terminated (an absent text is empty). Valid only during
   the callback; devfinder frees it when the callback returns. */
typedef struct DISCOVERY_RECORD {
    DWORD size;               /* bytes of the whole block */
    DWORD type;               /* PORT_USB / PORT_LPT (local), PORT_NETWORK (network) */
    DWORD subtype;            /* the port's subtype (local), PORT_DIRECT_IP or PORT_IPXSPX */
    int32_t makerFlag;        /* local: 0 for the device maker's manufacturer text, else -1;
                                 network: the network library's maker value */
    const char* address;      /* the port name (local) or the network address */
    const char* model;        /* MODEL / MDL of the device ID, or the network library's */
    const char* manufacturer; /* MANUFACTURER / MANUFACTURE / MFG, or the network library's */
    const char* extra;        /* empty (local); the network library's extra text (MAC address) */
    const char* description;  /* DESCRIPTION / DES, or the network library's */
} DISCOVERY_RECORD;

/* Called once per device with its record, and once at the end with null; from the discovery
   thread (local hits, the end) and from the network library's thread (network hits). */
typedef void (*DISCOVERY_CALLBACK)(const DISCOVERY_RECORD* record, DWORD userData);

/* The most bytes of a target list DeviceDiscovery takes, its NULs counted; it reads no further. */
#define DISCOVERY_TARGETS_MAX 65536

/* Starts a discovery. targets: NUL-separated address texts ending with an empty one; params:
   32-bit values ending with 0, handed to the network library (the first is its time limit in
   ms). With a network flag both must hold a first entry. 0 with the last error 1157
   (portsupport not bound), 87 (arguments), 170 (a discovery is started and not yet ended) or the
   thread-creation error; 1 with the last error 0. */
SUITE_API BOOL DeviceDiscovery(DWORD flags, DISCOVERY_CALLBACK callback, const char* targets,
                               DWORD userData, const DWORD* params);

/* Stops a started discovery (the local phase before its next port, the network wait at once),
   waits for its thread (the end notice comes before it returns) and releases its state; no
   callback runs once it has returned. 0 with the last error 1444 when none was started. */
SUITE_API BOOL EndDiscovery(void);

/* The settings-file path of the portsupport binding; 1 when portsupport is bound afterwards. */
SUITE_API BOOL PRSUP_SetDevIniFileName(const char* path);

typedef BOOL (*PFN_DeviceDiscovery)(DWORD, DISCOVERY_CALLBACK, const char*, DWORD, const DWORD*);
typedef BOOL (*PFN_EndDiscovery)(void);

#ifdef __cplusplus
}
#endif
