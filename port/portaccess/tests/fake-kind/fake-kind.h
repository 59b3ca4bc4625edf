// A stand-in kind library for the dispatcher tests (libportaccessfakekind.so): it offers the
// USB, TCP 9100 and standard entries, records every call and answers as the test sets.
#pragma once

#include "platform/os/wintypes.h"

struct FakeKindCall {
    char entry; // 'U' USB, 'T' TCP 9100, 'S' standard
    DWORD code;
    HANDLE handle;
    UINT_PTR slots[5];
    int slotCount; // slots the entry received (0 for a null array)
};

struct FakeKindState {
    DWORD openResult;
    HANDLE openHandle; // written to the open's handle slot
    DWORD statusResult;
    BYTE statusByte;
    const char* deviceId; // the identifier each device-ID call answers
    DWORD deviceIdLength;
    DWORD transferState;     // what a transfer check reports
    bool lockTransferMemory; // a transfer keeps its memory locked until a check ends it
    HANDLE lockedMemory;
    char settings[260]; // the path of the last kind code 100
    int callCount;
    FakeKindCall calls[256];
};

typedef FakeKindState* (*PFN_FakeKind_State)();
