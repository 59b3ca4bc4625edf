// What the legacy dispatcher requires of its kind libraries: one entry per library, called with
// an operation code first, and the records each operation takes. Records are arrays of UINT_PTR
// slots unless noted. Every entry returns 0 for success except where the SNMP entry says
// otherwise; the parallel-port entry answers the driver codes below, the others their own
// non-zero codes, which the dispatcher passes through.
//
// Library files per driver series (module names, resolved in the suite folder):
//   kind               100 series      110 series      060 series      entry
//   standard (spooler) VQDFA102.DLL    VQDFA112.DLL    VQDFA061.DLL    DEFPR_IO_IF
//   parallel port      VQLPT102.DLL    VQLPT112.DLL    VQLPT060.DLL    Vtarlpt_IO_IF
//   USB                VQUSB100.DLL    VQUSB110.DLL    VQUSB060.DLL    USB_IO_IF
//   MFP kit            mfpio100.DLL    mfpio110.DLL    mfpio060.DLL    MFPI_IO_IF
//   USB-to-parallel    VQULT100.DLL    VQULT110.DLL    VQULT060.DLL    USBtoLPT_IO_IF
//   SNMP               snmplegacy.dll (every series)                   Snmplegacy_IO_IF
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Standard library (DEFPR_IO_IF), and the operations the MFP-kit, USB and USB-to-parallel
   libraries share with it */
#define LEGACY_KIND_OPEN                                                                           \
    1                            /* handle: address of the UINT_PTR that receives the library's    \
                                    handle; standard {printer, port, option}; USB {printer, port,  \
                                    1}; USB-to-parallel {port, 1}; MFP kit (handle 1): see below */
#define LEGACY_KIND_CLOSE 2      /* none */
#define LEGACY_KIND_WRITE 3      /* {data, length, DWORD* written, time-out ms} */
#define LEGACY_KIND_READ 4       /* {buffer, size, DWORD* read, time-out ms} */
#define LEGACY_KIND_TRANSFER 5   /* {memory block or data, offset, length, option} */
#define LEGACY_KIND_CHECK 6      /* {DWORD* state (non-zero: finished), DWORD* done} */
#define LEGACY_KIND_DEVICE_ID 10 /* {buffer, size, DWORD* length, time-out ms} */
#define LEGACY_KIND_RESET 11     /* none (USB: {100}) */
#define LEGACY_KIND_STATUS 12    /* {BYTE* status} (USB: {BYTE* status, 100}) */
#define LEGACY_KIND_EXTEND 30000 /* the caller's slot array (MFP kit) */
#define LEGACY_USB_EXTEND 3000   /* the caller's slot array (USB) */

/* MFP-kit library (MFPI_IO_IF): open {printer, port, address of the dispatcher's inner area (the
   library's handle goes in its first slot), transfer kind (1 or 2), device code, printer language
   identifier, DEVIO_TRANSFER_PARAMS*}; write {data, length, DWORD* written, 1024, time-out,
   flag}; transfer {memory, offset, length, 1024, option, flag, DEVIO_TRANSFER_PARAMS*}. */
#define LEGACY_MFP_BLOCK 1024
#define LEGACY_MFP_FLAG_KIND4 0x20001

/* USB-to-parallel library (USBtoLPT_IO_IF): 1 open, 2 close, 3 write {data, length, DWORD*},
   4 read {buffer, size, DWORD*}, 5 transfer and 6 check as the standard library, and: */
#define LEGACY_ULT_CAPS 7      /* {DWORD* caps} */
#define LEGACY_ULT_DEVICE_ID 8 /* {buffer, size, DWORD* length, time-out ms} */
#define LEGACY_ULT_RESET 9     /* {option} */
#define LEGACY_ULT_STATUS 10   /* {BYTE* status} */

/* SNMP library (Snmplegacy_IO_IF): the open returns the library's handle (0: refused), the
   status read the status value itself (0: no answer), the close non-zero for success. */
#define LEGACY_SNMP_OPEN 1   /* handle 0, record: SNMPLEGACY_OPEN_RECORD* */
#define LEGACY_SNMP_STATUS 2 /* no record */
#define LEGACY_SNMP_CLOSE 3  /* no record */
#define LEGACY_SNMP_STANDARD_PORT 161

typedef struct SNMPLEGACY_OPEN_RECORD {
    WORD kind;           /* 1 */
    WORD reserved;       /* 0 */
    const char* address; /* the printer's dotted IPv4 address */
    WORD port;           /* LEGACY_SNMP_STANDARD_PORT */
} SNMPLEGACY_OPEN_RECORD;

/* Parallel-port library (Vtarlpt_IO_IF), called with (operation, handle, port number, record);
   the handle is the library's own, except for the connect */
#define LEGACY_LPT_CONNECT                                                                         \
    2                                /* handle: address of the UINT_PTR that receives the          \
                                        driver's handle; {printer, port, DEVIO_TRANSFER_PARAMS*} */
#define LEGACY_LPT_DISCONNECT 3      /* none */
#define LEGACY_LPT_TRANSFER_STATE 4  /* {DWORD* state, DWORD* done} */
#define LEGACY_LPT_MEMORY_ALLOC 5    /* {pages of 4096 bytes, HGLOBAL* block} */
#define LEGACY_LPT_MEMORY_COPY_IN 6  /* {memory, source, length, DWORD* written} */
#define LEGACY_LPT_MEMORY_COPY_OUT 7 /* {memory, destination, length, DWORD* read} */
#define LEGACY_LPT_MEMORY_ACCESS 8   /* {memory, offset, option or 0} */
#define LEGACY_LPT_MEMORY_RESIZE 9   /* {memory, pages} */
#define LEGACY_LPT_MEMORY_FREE 10    /* {memory} */
#define LEGACY_LPT_START_TRANSFER 12 /* {memory or 0, offset or data address, length} */
#define LEGACY_LPT_WRITE_READ                                                                      \
    13                            /* {data, length, DWORD* done, buffer, size, DWORD* read}; a     \
                                     write passes 0 in the last three, a read in the first */
#define LEGACY_LPT_READ_STATUS 14 /* {BYTE* status} */
#define LEGACY_LPT_RESET_STEP 15  /* none */
#define LEGACY_LPT_DEVICE_ID 16   /* {buffer, size, DWORD* length} */
#define LEGACY_LPT_CAPS 20        /* {DWORD* caps} */
#define LEGACY_LPT_SET_PARAMS 21  /* {DEVIO_TRANSFER_PARAMS*} */
#define LEGACY_LPT_REVERSE 23     /* {value}: open the reverse channel (the open passes 16) */
#define LEGACY_LPT_REQUEST_24 24  /* none */
#define LEGACY_LPT_EPP 25         /* {DEVIO_TRANSFER_PARAMS*}: switch to EPP */

/* Parallel-port driver answers the dispatcher tells apart */
#define LEGACY_LPT_FAILED (-1)
#define LEGACY_LPT_NO_ACCESS_OPEN (-4)
#define LEGACY_LPT_BUSY (-7)
#define LEGACY_LPT_NOT_CONNECTED (-9)
#define LEGACY_LPT_MEMORY_BUSY (-14)
#define LEGACY_LPT_NO_ACCESS (-15)
#define LEGACY_LPT_STATUS_FAILED (-17)
#define LEGACY_LPT_TIMEOUT (-19)

typedef LONG (*PFN_LEGACY_KIND_IO_IF)(DWORD operation, UINT_PTR handle, UINT_PTR* record);
typedef LONG (*PFN_LEGACY_LPT_IO_IF)(DWORD operation, UINT_PTR handle, LONG portNumber,
                                     UINT_PTR* record);

SUITE_API LONG DEFPR_IO_IF(DWORD operation, UINT_PTR handle, UINT_PTR* record);
SUITE_API LONG Vtarlpt_IO_IF(DWORD operation, UINT_PTR handle, LONG portNumber, UINT_PTR* record);
SUITE_API LONG USB_IO_IF(DWORD operation, UINT_PTR handle, UINT_PTR* record);
SUITE_API LONG MFPI_IO_IF(DWORD operation, UINT_PTR handle, UINT_PTR* record);
SUITE_API LONG USBtoLPT_IO_IF(DWORD operation, UINT_PTR handle, UINT_PTR* record);
SUITE_API LONG Snmplegacy_IO_IF(DWORD operation, UINT_PTR handle, UINT_PTR* record);

#ifdef __cplusplus
}
#endif
