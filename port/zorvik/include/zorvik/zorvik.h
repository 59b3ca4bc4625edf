// The direct-IP connection library: raw TCP connections to port 9100 of network devices, one per
// device address text, and the transfers over them. A transfer call without a callback makes
// one short step on the calling thread and returns its state; with a callback it starts a
// worker that reports progress and the end through the callback.
//
// Connects are non-blocking and end within the time-out of Zorvik.ini [Connection]
// ConnectTimeOut (ms, default 20000); a send waits at most [Connection] SendTimeOut (ms, default
// 30000) for the device to take data. A connect that fails forgets its connection, so the
// address can be opened again at once.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// The record handed to every callback; valid only during the call.
typedef struct QOR9100_RESULT {
    int32_t status;  // QOR9100_STATUS_* or a negative QOR9100_ERROR_*
    int32_t detail;  // the socket error (errno) of a failure; 1 when a buffer receive is full
    int32_t bytes;   // bytes moved so far (0 in the connect report)
    int32_t* cancel; // progress reports only: set non-zero to end the transfer as cancelled
} QOR9100_RESULT;

// userData is the value given with the call, pointer-sized here.
typedef void (*QOR9100_CALLBACK)(const QOR9100_RESULT* result, UINT_PTR userData);

// Statuses of a transfer and of the connect report.
#define QOR9100_STATUS_RUNNING 0   // progress report
#define QOR9100_STATUS_RECEIVED 1  // a receive has its bytes
#define QOR9100_STATUS_SENT 2      // a send has sent everything
#define QOR9100_STATUS_CONNECTED 3 // connect report
#define QOR9100_STATUS_CANCELLED 4
#define QOR9100_ERROR_NO_MEMORY (-3)
#define QOR9100_ERROR_SOCKET (-4)
#define QOR9100_ERROR_ADDRESS (-6) // not a dotted IPv4 address
#define QOR9100_ERROR_SEND (-7)
#define QOR9100_ERROR_RECEIVE (-8) // also a connection closed by the device
#define QOR9100_ERROR_FILE_OPEN (-9)
#define QOR9100_ERROR_FILE_WRITE (-10)
#define QOR9100_ERROR_FILE_READ (-11)
#define QOR9100_ERROR_CONNECT (-12) // refused, unreachable or timed out

// Results of the exports.
#define QOR9100_OK 0
#define QOR9100_ALREADY_OPEN (-1)
#define QOR9100_NO_CONNECTION (-2)
#define QOR9100_NO_MEMORY (-3)
#define QOR9100_NO_THREAD (-4)
#define QOR9100_BUSY (-5) // another transfer is attached to the connection
#define QOR9100_FILE_SEND_SETUP_FAILED 10055

// Creates the connection of an address and starts its connect; the outcome (3, -4, -6 or -12)
// arrives through callback (may be null). 0, -1 when the address has a connection, -3, -4.
SUITE_API int32_t Qor9100_Open(const char* address, QOR9100_CALLBACK callback, UINT_PTR userData);
// Waits for the connect and any worker to end, drains what the device still sends and closes
// the connection. 0 or -2.
SUITE_API int32_t Qor9100_Close(const char* address);
// Sends *length bytes (copied at once). Synchronous: *length receives the bytes sent.
SUITE_API int32_t Qor9100_Write(const char* address, const void* data, DWORD* length,
                                QOR9100_CALLBACK callback, UINT_PTR userData);
// Sends a file. 10055 when the file cannot be opened or read, or memory runs out.
SUITE_API int32_t Qor9100_WriteFile(const char* address, const char* path,
                                    QOR9100_CALLBACK callback, UINT_PTR userData);
// Receives into buffer (*size its capacity; it must stay valid until the transfer ends).
// Synchronous: *size receives the bytes received.
SUITE_API int32_t Qor9100_Read(const char* address, void* buffer, DWORD* size,
                               QOR9100_CALLBACK callback, UINT_PTR userData);
// Receives about size bytes into a file (up to one receive more).
SUITE_API int32_t Qor9100_ReadFile(const char* address, const char* path, int32_t size,
                                   QOR9100_CALLBACK callback, UINT_PTR userData);
// Bytes moved so far by the attached transfer; 0 when none; -2.
SUITE_API int32_t Qor9100_Progress(const char* address);
// Cancels the running worker and waits for it to end; later asynchronous transfers of the
// connection end cancelled at once. 0 or -2.
SUITE_API int32_t Qor9100_Cancel(const char* address);

// Entry-point types for callers that bind the exports by name.
typedef int32_t (*QOR9100_OPEN)(const char*, QOR9100_CALLBACK, UINT_PTR);
typedef int32_t (*QOR9100_CLOSE)(const char*);
typedef int32_t (*QOR9100_WRITE)(const char*, const void*, DWORD*, QOR9100_CALLBACK, UINT_PTR);
typedef int32_t (*QOR9100_WRITE_FILE)(const char*, const char*, QOR9100_CALLBACK, UINT_PTR);
typedef int32_t (*QOR9100_READ)(const char*, void*, DWORD*, QOR9100_CALLBACK, UINT_PTR);
typedef int32_t (*QOR9100_READ_FILE)(const char*, const char*, int32_t, QOR9100_CALLBACK, UINT_PTR);
typedef int32_t (*QOR9100_PROGRESS)(const char*);
typedef int32_t (*QOR9100_CANCEL)(const char*);
