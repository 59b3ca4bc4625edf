// Stand-ins for the direct-IP library and the SNMP client in the rawport tests
// (librawportfakepeers.so): they play scripted reports and replies and record what they were
// asked.
#pragma once

#include <cstdint>

#include "platform/os/wintypes.h"

struct FakeReport {
    int32_t status;
    int32_t bytes;
    bool withCancel; // a progress report carries a cancel word, a completion report none
};

struct FakePeersState {
    // Direct-IP library.
    int32_t connectStatus; // reported right after the open; 0: no report at all
    int openCalls, closeCalls, cancelCalls;
    FakeReport reports[8]; // played one every 10 ms by an asynchronous write
    int reportCount;
    int32_t cancelWords[8];  // what the report routine left in each cancel word
    bool holdAfterReports;   // the worker then waits for a cancel
    int asyncWriteDelayMs;   // an asynchronous write returns only after this long
    int32_t progress;        // Qor9100_Progress
    int32_t syncWriteResult; // a synchronous write's result (2 sent)
    const char* readData;    // what a synchronous read receives
    DWORD readLength;
    // SNMP client.
    bool snmpAnswer;       // false: the reply routine gets no reply (null)
    const char* snmpOid;   // the object the reply carries (null: the requested one)
    const char* snmpValue; // its value (null: the binding has no value)
    int32_t snmpErrorStatus;
    int snmpPosts;
    // The addresses the last open and the last SNMP message named.
    char openAddress[64];
    char snmpAddress[64];
};

typedef FakePeersState* (*PFN_FakePeers_State)();
