// The SNMP client the port libraries load by name: a port is opened, SNMP messages are posted to
// it, and each reply comes back on the port's own thread through the message's callback.
//
// Settings: zuvozuri.ini [SNMP] in the suite folder: Community (default "public"), Port (the
// agent's UDP port, default 161; the environment variable VERIRID_SNMP_PORT overrides it),
// Version (1 or 2 for SNMPv1 or v2c, default 1).
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// PDU types.
#define SNMP_PDU_GET 160
#define SNMP_PDU_GET_NEXT 161
#define SNMP_PDU_SET 163

// Value types (ASN.1 tags).
#define SNMP_TYPE_INTEGER 0x02
#define SNMP_TYPE_OCTET_STRING 0x04
#define SNMP_TYPE_NULL 0x05
#define SNMP_TYPE_OBJECT_ID 0x06
#define SNMP_TYPE_IP_ADDRESS 0x40
#define SNMP_TYPE_COUNTER32 0x41
#define SNMP_TYPE_GAUGE32 0x42
#define SNMP_TYPE_TIMETICKS 0x43
#define SNMP_TYPE_OPAQUE 0x44
#define SNMP_TYPE_COUNTER64 0x46
#define SNMP_TYPE_NO_SUCH_OBJECT 0x80
#define SNMP_TYPE_NO_SUCH_INSTANCE 0x81
#define SNMP_TYPE_END_OF_MIB_VIEW 0x82

// One variable binding. Values travel as bytes: octet strings and opaque values as they are;
// integers, counters, gauges and time ticks as decimal text; object IDs and IP addresses as
// dotted text. In a reply a NUL follows every value (not counted in length). Reads carry type
// SNMP_TYPE_NULL and no value.
typedef struct SNMP_VARBIND {
    const char* oid; // dotted decimal text ("1.3.6.1.2.1.1.1.0", a leading "." allowed)
    int32_t type;    // SNMP_TYPE_*
    int32_t length;  // bytes of value
    void* value;
} SNMP_VARBIND;

struct SNMP_MESSAGE;
// Receives the reply, or null when none came within the message's time-outs. Runs on the
// port's thread; the reply and everything it points to are valid during the call only.
typedef void (*SNMP_REPLY_CALLBACK)(void* context, struct SNMP_MESSAGE* reply);

// A request, and the layout of its reply.
typedef struct SNMP_MESSAGE {
    const char* address; // the agent's dotted IPv4 address
    uint16_t remotePort; // the agent's UDP port; 0: the configured port
    uint16_t reserved0;
    int32_t pduType; // SNMP_PDU_*
    int32_t reserved1;
    int32_t reserved2;
    int32_t totalTimeoutMs; // longest time the request may take in all (callers: 5000)
    int32_t firstWaitMs;    // wait for the answer to the first send (callers: 3000)
    int32_t retryWaitMs;    // wait for the answer to each resend (callers: 1000)
    int32_t reserved3;
    int32_t errorStatus; // reply: the agent's SNMP error-status (0 no error)
    int32_t errorIndex;  // reply: the agent's error-index
    int32_t reserved4;
    int32_t bindingCount; // at least 1
    SNMP_VARBIND* bindings;
    SNMP_REPLY_CALLBACK callback;
    void* context; // handed to callback
} SNMP_MESSAGE;

// Results of ZuvOzuri_PostSnmpMessage below 0: the message was not posted.
#define ZUVOZURI_POST_BUSY (-1)     // too many requests wait on the port
#define ZUVOZURI_POST_BAD_PORT (-2) // no such open port
#define ZUVOZURI_POST_NO_MEMORY (-3)
#define ZUVOZURI_POST_BAD_MESSAGE (-5) // null message, no callback or an unknown PDU type
#define ZUVOZURI_POST_BAD_ADDRESS (-6) // not a dotted IPv4 address
#define ZUVOZURI_POST_BAD_BINDING (-7) // no binding, a bad OID, or a set value of no known type

// Opens a port: kind 1 (SNMP over UDP/IPv4) and reserved 0. A port number above 0, or 0.
SUITE_API int32_t ZuvOzuri_OpenPort(int32_t kind, int32_t reserved);
// Queues a copy of the message (the caller may free its own at once); the reply arrives through
// its callback. 0, or a ZUVOZURI_POST_* code.
SUITE_API int32_t ZuvOzuri_PostSnmpMessage(int32_t port, const SNMP_MESSAGE* message);
// Ends the port's thread (an exchange under way is given up) and drops what is queued; no
// callback runs once it has returned. Non-zero when the port was open.
SUITE_API int32_t ZuvOzuri_ClosePort(int32_t port);

typedef int32_t (*ZUVOZURI_OPEN_PORT)(int32_t, int32_t);
typedef int32_t (*ZUVOZURI_POST_SNMP_MESSAGE)(int32_t, const SNMP_MESSAGE*);
typedef int32_t (*ZUVOZURI_CLOSE_PORT)(int32_t);
