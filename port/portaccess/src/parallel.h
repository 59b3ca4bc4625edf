// The parallel-port kind of the dispatcher: its kind area and transfer parameters, which the
// parallel-port library reads and writes through pointers, and the parameter read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/wintypes.h"

namespace portaccess::parallel {

// The transfer parameters, read from the printer's PrinterDriverData values at open.
struct TransferParams {
    DWORD transferMode = 768;       // TransferMode | TransferModeFlag; the low byte is negotiated
    DWORD jobTimeout = 180000;      // JobTimeOut, ms
    DWORD busyTimeout = 45000;      // BusyTimeOut, ms
    DWORD busyConnectCheck = 30000; // BusyConeectChkTO, ms
    DWORD receiveBlockSize = 2048;  // ReceiveBufBlkSize, in 512-byte units
    DWORD statusTimeout = 300;      // UstatusTimeOut
    DWORD goWaitBlockSize = 1;      // GoWaitBlockSize
    DWORD transferRate = 150;       // TransferRate; replaced at each background transfer
};

// The kind area: eleven consecutive 32-bit words.
struct Area {
    DWORD driver = 0;        // the library's driver handle, written at open
    int32_t portNumber = -1; // the first digit 1 to 9 of the port name, -1 when none
    DWORD driverMemory = 0;  // transfer memory lives in the driver when not 0
    TransferParams params;
};
static_assert(sizeof(Area) == 44 && offsetof(Area, params) == 12);

// The kind area in the handle block: the library's eleven words, then what only the dispatcher
// reads.
struct KindArea {
    Area area;
    HANDLE lockedMemory = nullptr; // the global block a running transfer sends from, locked
};
static_assert(offsetof(KindArea, area) == 0);

// Reads the parameters of a printer; "" or null keeps every default.
TransferParams readTransferParams(const char* printer);
// A 4-byte PrinterDriverData value of the printer, when it can be read.
bool readDriverValue(const char* printer, const char* name, DWORD* value);
// The transfer-rate word of a background transfer from the rate asked for and the printer's
// TransfarSpeedAdjust percentage (100 when missing or above 1000; 0 stops the rate).
DWORD adjustedRate(const char* printer, DWORD rate);

} // namespace portaccess::parallel
