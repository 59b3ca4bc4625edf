// dvlink: the legacy port dispatcher, built per driver series as dvlink102 (100 series),
// dvlink112 (110 series) and dvlink061 (060 series). Its one export DeviceIO_IF opens a printer
// port, moves data and closes it; it types the port with the baselib of its series, chooses a
// port kind and drives the kind's library (kind-libraries.h) loaded from the suite folder.
//
// Results are DVLINK_RESULT values: 0 success, a negative DVLINK_* code, or a kind library's own
// non-zero code passed through. Slots are pointer-sized (UINT_PTR): texts and pointers go in them
// as addresses, numbers as values; a slot marked required below gives DVLINK_BAD_ARGUMENT when 0.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of DeviceIO_IF and their slots */
#define DVLINK_CODE_OPEN                                                                           \
    1                       /* mode in the handle argument; {printer or 0, port or 0, HGLOBAL* out \
                               (required), transfer-parameter block or 0, standard-kind option,    \
                               void** copy out, DWORD* copy innerOffset, DWORD* copy innerSize} */
#define DVLINK_CODE_CLOSE 2 /* none */
#define DVLINK_CODE_MEMORY_ALLOC 3   /* {HGLOBAL* (required), bytes (required), DWORD* size} */
#define DVLINK_CODE_MEMORY_REALLOC 4 /* {HGLOBAL* (required), bytes (required), DWORD* size} */
#define DVLINK_CODE_MEMORY_FREE 5    /* {HGLOBAL*, DWORD* bytes to give back or 0} */
#define DVLINK_CODE_WRITE_MEMORY                                                                   \
    6 /* {memory, offset, source or 0, length, DWORD* written, option} */
#define DVLINK_CODE_READ_MEMORY 7 /* {memory, offset, destination, length, DWORD* read} */
#define DVLINK_CODE_WRITE_DATA 8  /* {data, length, DWORD* written (all required), time-out ms} */
#define DVLINK_CODE_READ_DATA 9   /* {buffer, size, DWORD* read (all required), time-out ms} */
#define DVLINK_CODE_TRANSFER_DATA                                                                  \
    10                                /* {memory or data, offset, length (required), rate, option} \
                                       */
#define DVLINK_CODE_TRANSFER_CHECK 11 /* {memory, DWORD* state, expected bytes, DWORD* done} */
#define DVLINK_CODE_GET_TRANSFER_CAPS 12 /* {DWORD* caps} */
#define DVLINK_CODE_GET_DEVICE_ID 13     /* {buffer, size, DWORD* length, time-out ms} */
#define DVLINK_CODE_RESET_DEVICE 14      /* {option (parallel kind: ms)} */
#define DVLINK_CODE_READ_STATUS 15       /* {BYTE* status} */
#define DVLINK_CODE_GET_PORT_STATE                                                                 \
    16 /* {BYTE* status in/out, DWORD* state, flags, BYTE* changed} */
#define DVLINK_CODE_LPT_REQUEST_23 17       /* {argument} */
#define DVLINK_CODE_LPT_REQUEST_24 18       /* none */
#define DVLINK_CODE_RESTORE_HANDLE_STATE 19 /* {saved block, value with the top bit set, flag} */
#define DVLINK_CODE_SAVE_HANDLE_STATE 20 /* {void** copy, DWORD* innerOffset, DWORD* innerSize} */
#define DVLINK_CODE_EXTEND 30000         /* the slot array goes to the kind library */

/* Open modes (DEVIO_MODE), passed in the handle argument of DVLINK_CODE_OPEN */
#define DVLINK_MODE_AUTO 1
#define DVLINK_MODE_PARALLEL 2
#define DVLINK_MODE_USB 3
#define DVLINK_MODE_MFP_KIT 4 /* 4 and 6 to 10 */
#define DVLINK_MODE_USB_MFP_KIT 5
#define DVLINK_MODE_USB_TO_PARALLEL 100
#define DVLINK_MODE_SNMP 101
#define DVLINK_MODE_STANDARD 1000

/* DVLINK_RESULT */
#define DVLINK_OK 0
#define DVLINK_BAD_ARGUMENT (-101)
#define DVLINK_NO_PORT_NAME (-102)
#define DVLINK_BAD_HANDLE (-103)
#define DVLINK_MEMORY_FAILED (-104)
#define DVLINK_LIBRARY_MISSING (-120)
#define DVLINK_CONNECT_REFUSED (-130)
#define DVLINK_PORT_CLAIMED (-131)
#define DVLINK_DRIVER_TIMEOUT (-132)
#define DVLINK_NO_MEMORY (-140)
#define DVLINK_MEMORY_BUSY (-141)
#define DVLINK_ACCESS_DENIED (-142)
#define DVLINK_DRIVER_BUSY (-150)
#define DVLINK_TRANSFER_SHORT (-151)
#define DVLINK_NOT_CONNECTED (-160)
#define DVLINK_STATUS_FAILED (-180)

/* Transfer parameters of the parallel-port and MFP-kit kinds, read from the printer's
   PrinterDriverData values when no block gives them. */
typedef struct DEVIO_TRANSFER_PARAMS {
    DWORD transferMode;            /* low byte: transfer method; upper bytes: flags */
    DWORD jobTimeOut;              /* ms */
    DWORD busyTimeOut;             /* ms */
    DWORD busyConnectCheckTimeOut; /* ms */
    DWORD receiveBufBlkSize;       /* bytes */
    DWORD ustatusTimeOut;
    DWORD goWaitBlockSize;
    DWORD transferRate;
} DEVIO_TRANSFER_PARAMS;

/* Transfer-parameter blocks (slot 3 of the open), told apart by their size word, which keeps the
   value of the original layout */
#define DEVIO_PARAMS_PARALLEL 36  /* DEVIO_PARALLEL_PARAMS */
#define DEVIO_PARAMS_MFP 44       /* DEVIO_MFP_PARAMS */
#define DEVIO_PARAMS_MFP_SHORT 12 /* DEVIO_MFP_SHORT_PARAMS */

typedef struct DEVIO_PARALLEL_PARAMS {
    DWORD size; /* DEVIO_PARAMS_PARALLEL */
    DEVIO_TRANSFER_PARAMS params;
} DEVIO_PARALLEL_PARAMS;

typedef struct DEVIO_MFP_PARAMS {
    DWORD size; /* DEVIO_PARAMS_MFP */
    DWORD deviceCode;
    const char* languageId; /* the printer language identifier */
    DEVIO_TRANSFER_PARAMS params;
} DEVIO_MFP_PARAMS;

typedef struct DEVIO_MFP_SHORT_PARAMS {
    DWORD size; /* DEVIO_PARAMS_MFP_SHORT; the parameters come from the driver data */
    DWORD deviceCode;
    const char* languageId;
} DEVIO_MFP_SHORT_PARAMS;

/* The one entry. For DVLINK_CODE_OPEN the handle argument carries the open mode; for every other
   code it is the handle the open stored. Codes not listed above return 0. */
SUITE_API LONG DeviceIO_IF(DWORD code, HANDLE handle, UINT_PTR* slots);

typedef LONG (*PFN_DVLINK_DeviceIO_IF)(DWORD, HANDLE, UINT_PTR*);

#ifdef __cplusplus
}
#endif
