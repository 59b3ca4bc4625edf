// RUVUZEVA: the parallel-port library the port dispatcher drives for LPT ports, on Linux ppdev
// (/dev/parport<N> for the port LPT<N+1>). One entry, Vzublpt_IO_IF, carries every operation;
// each passes an argument block, an array of slots (values and pointers) laid out per operation.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

enum VZUBLPT_OPERATION {
    VZUBLPT_TRANSFER_STATE = 4,  // {DWORD* state, DWORD* done}
    VZUBLPT_OPEN = 2,            // {printer, port, DWORD* driver out, DWORD* transfer mode}
    VZUBLPT_CLOSE = 3,           // none
    VZUBLPT_MEMORY_ALLOC = 5,    // {page count, HANDLE* memory out}
    VZUBLPT_MEMORY_COPY_IN = 6,  // {memory, source, length, DWORD* written}
    VZUBLPT_MEMORY_COPY_OUT = 7, // {memory, destination, length, DWORD* read}
    VZUBLPT_MEMORY_COMMIT = 8,   // {memory, offset, option}
    VZUBLPT_MEMORY_RESIZE = 9,   // {memory, page count}
    VZUBLPT_MEMORY_FREE = 10,    // {memory}
    VZUBLPT_TRANSFER = 12,       // {memory or 0, offset in it or address of the data, length}
    VZUBLPT_WRITE_READ = 13,     // {data, length, DWORD* written, buffer, size, DWORD* read}
    VZUBLPT_STATUS = 14,         // {BYTE* status}
    VZUBLPT_RESET = 15,          // none
    VZUBLPT_DEVICE_ID = 16,      // {buffer, size, DWORD* length}
    VZUBLPT_CAPS = 20,           // {DWORD* capabilities}
    VZUBLPT_SET_PARAMS = 21,     // {DWORD* transfer parameters: mode and the seven words after it}
    VZUBLPT_REVERSE = 23,        // {wait in ms}: open the reverse channel (transfer mode 2)
    VZUBLPT_EPP = 25,            // {DWORD* transfer mode}: switch to EPP (transfer mode 7)
    VZUBLPT_SETTINGS = 100,      // {path of the port-library settings file}
};

// Driver results: 0 success, negative on failure.
enum VZUBLPT_RESULT {
    VZUBLPT_OK = 0,
    VZUBLPT_FAILED = -1,
    VZUBLPT_NO_ACCESS_OPEN = -4, // the port is held by another user
    VZUBLPT_BUSY = -7,
    VZUBLPT_NOT_CONNECTED = -9,
    VZUBLPT_MEMORY_BUSY = -14,
    VZUBLPT_NO_ACCESS = -15,
    VZUBLPT_STATUS_BUSY = -17,
    VZUBLPT_TIMEOUT = -19,
};

// One operation on the driver handle (0 for open and settings) and port number the open gave.
SUITE_API int Vzublpt_IO_IF(DWORD operation, DWORD driver, DWORD portNumber, UINT_PTR* block);
