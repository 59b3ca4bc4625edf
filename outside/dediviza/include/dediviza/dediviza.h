// dediviza: the network discovery library the discovery library loads by name. A search asks
// each target address (a broadcast address included) over SNMP for the device's IEEE-1284 device
// ID and its system description, finds its MAC address in the neighbour table (else asks the
// device for its interface address), and reports each device that answers once, through the
// caller's callback on the search's own thread. A search ends by itself, with one finish notice
// (a null hit), or with QorDiscovery_Close, after whose return no callback runs.
//
// It speaks SNMP on net-snmp directly (its single-session interface, one session per address
// asked), not through the SNMP client ZUVOZURI: a broadcast request has as many answers as there
// are devices, and each request is kept open for all of them, while a ZUVOZURI message takes one
// reply. A search sends its gets in three rounds a second apart to the addresses that have not
// answered yet (to broadcast addresses every round), waits a second after the last, and ends at
// once when every address asked directly has answered; repeats of an answer are dropped.
//
// Settings: dediviza.ini [SNMP] in the suite folder: Community (default "public"), Port (the
// agents' UDP port, default 161; the environment variable VERIRID_SNMP_PORT overrides it) and
// Version (1 or 2 for SNMPv1 or v2c, default 1).
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// The first argument of the search calls: an SNMP search of the target list.
#define QOR_DISCOVERY_SNMP 2

// One device found. Texts are NUL-terminated; a null text means empty. Valid during the
// callback only.
typedef struct QOR_DISCOVERY_HIT {
    const char* address;      // dotted IPv4 address the device answered from
    const char* extra;        // its MAC address "00:80:92:4A:1C:2E", or null when unknown
    const char* model;        // MDL / MODEL of its device ID
    const char* description;  // DES / DESCRIPTION of its device ID, else its system description
    const char* manufacturer; // MFG / MANUFACTURER of its device ID
    int32_t maker;            // 0 when the manufacturer is the suite's device maker, else -1
} QOR_DISCOVERY_HIT;

// Receives each hit, and null once when the search has ended by itself.
typedef void (*QOR_DISCOVERY_CALLBACK)(const QOR_DISCOVERY_HIT* hit, void* context);

// Starts a search of targets (dotted IPv4 addresses separated by NULs, ending with an empty one;
// "255.255.255.255" stands for the broadcast address of every local network; entries that are
// not addresses are skipped). params: 32-bit values ending with 0, the first being the longest
// time in ms the search may take (0 or none: 60000). kind must be QOR_DISCOVERY_SNMP. Non-zero
// when the search runs; 0 with the last error 87 (bad arguments, no usable target), 170 (a search
// runs already) or the thread-creation error.
SUITE_API BOOL QorDiscovery_IP(int32_t kind, const char* targets, QOR_DISCOVERY_CALLBACK callback,
                               void* context, const DWORD* params);

// IPX has no form on this system: a search that finds nothing. Its finish notice follows at once
// on the search's thread.
SUITE_API BOOL QorDiscovery_IPX(int32_t kind, const char* targets, QOR_DISCOVERY_CALLBACK callback,
                                void* context, const DWORD* params);

// Ends the search (an unfinished one sends no finish notice) and waits for its thread; no
// callback runs once it has returned. May be called from the callback. 0 with the last error
// 1444 when no search was started.
SUITE_API BOOL QorDiscovery_Close(void);

typedef BOOL (*PFN_QorDiscovery_Start)(int32_t, const char*, QOR_DISCOVERY_CALLBACK, void*,
                                       const DWORD*);
typedef BOOL (*PFN_QorDiscovery_Close)(void);

#ifdef __cplusplus
}
#endif
