// Record lists and tracked memory blocks, shared between the modules of a process: every block
// comes from the process heap and every operation goes through Tools.
//
// A record list is a singly linked list of byte records, each a copy of the caller's bytes. The
// owner keeps one HEAPMNGR_HEAD* (NULL = no list); the first append creates the head and the
// removal of the last record frees it and sets the owner's pointer back to NULL. All list
// operations of all processes are serialised by the lock HEAP_SEMAPHORE_CONTROL; an operation
// that cannot take it within 60 tries returns its failure result with nothing changed.
//
// A tracked block (GLOBAL_AREA) is a heap block registered under the "%08x" text of its address
// and guarded by a lock of that name, private to the process, so one thread can hold the block
// (GlobalAreaEntry/GlobalAreaLeave) while another waits to free it.
#pragma once

#include "tools/types.h"

// Signature of a list head and link mark of a record (no NUL; compared ignoring case).
#define HEAPMNGR_SIGNATURE "HEAPMNGR"
#define HEAPMNGR_LINK_MARK "NEXTADDR"

typedef struct _HEAPMNGR_ITEM HEAPMNGR_ITEM;

// The head of a record list: a zero-filled heap block.
typedef struct _HEAPMNGR_HEAD {
    char signature[8];    // "HEAPMNGR"
    DWORD count;          // number of records
    HEAPMNGR_ITEM* first; // the first record
} HEAPMNGR_HEAD;

// One record: a zero-filled heap block of len + 12 + sizeof(void*) bytes holding, in order, the
// length, the data bytes, the link mark "NEXTADDR" and the (unaligned) pointer to the next record,
// NULL in the last.
struct _HEAPMNGR_ITEM {
    DWORD len; // number of data bytes, never 0; the data follow
};

// A tracked block as GlobalAllocEx returns it.
typedef void* GLOBAL_AREA;

// Flag of GlobalAllocEx: zero-fill the block.
#ifndef GMEM_ZEROINIT
#define GMEM_ZEROINIT 0x0040u
#endif

#ifdef __cplusplus
static_assert(sizeof(HEAPMNGR_HEAD) == 8 + 4 + 4 + sizeof(void*), "HEAPMNGR_HEAD layout");
#endif

// Appends a copy of len bytes to the list at *list, creating the list when *list is NULL.
// 1 appended; 0 for NULL data or len 0, no memory, a broken list or the lock not taken.
SUITE_API BOOL AllocHeapAreaAndSetData(HEAPMNGR_HEAD** list, const void* data, DWORD len);

// Reads the record at a cursor (a HEAPMNGR_HEAD* variable the caller set to the list pointer)
// into out and moves the cursor to the next record; the list is not changed. out is zero-filled
// over outSize. Returns the bytes copied; 0 at the end of the list, on failure, or when the
// record is larger than outSize (the cursor then stays on that record).
SUITE_API DWORD FetchHeapData(HEAPMNGR_HEAD** cursor, void* out, DWORD outSize);

// Removes the first record into out. Bytes copied; 0 on failure or when it does not fit (then
// nothing is removed). An empty list is freed and *list set to NULL.
SUITE_API DWORD FetchAndFreeHeapData(HEAPMNGR_HEAD** list, void* out, DWORD outSize);

// Copies the last record into out without changing the list. Bytes copied, 0 on failure.
SUITE_API DWORD FetchHeapLastData(HEAPMNGR_HEAD** list, void* out, DWORD outSize);

// Removes the last record into out. Bytes copied; 0 on failure or when it does not fit.
SUITE_API DWORD FetchAndFreeHeapLastData(HEAPMNGR_HEAD** list, void* out, DWORD outSize);

// Removes the first record whose first keyLen bytes equal key (a record shorter than the key
// never matches). When out is given and holds the record, the record is copied there and its
// length returned; otherwise the result is 0 and the record is removed all the same.
SUITE_API DWORD SearchAndFreeHeapData(HEAPMNGR_HEAD** list, const void* key, DWORD keyLen,
                                      void* out, DWORD outSize);

// Frees the whole list and sets *list to NULL. Always 0.
SUITE_API int FreeHeapArea(HEAPMNGR_HEAD** list);

// 1 when pointer points at a list head (its first 8 bytes read "HEAPMNGR", any case).
SUITE_API BOOL IsHeapAddress(const void* pointer);

// Allocates a tracked block of bytes (zero-filled with GMEM_ZEROINIT; other flags are ignored)
// and registers its lock. NULL for 0 bytes, no memory, or while the lock table is off.
SUITE_API GLOBAL_AREA GlobalAllocEx(UINT flags, DWORD bytes);
// The same function under a second name.
SUITE_API GLOBAL_AREA HeapAllocExEx(UINT flags, DWORD bytes);

// Frees a tracked block once its lock can be taken (60 tries, about 30 seconds; a block still
// held then is left allocated and tracked). A pointer that is not a tracked block is left alone.
// Always NULL.
SUITE_API GLOBAL_AREA GlobalFreeEx(GLOBAL_AREA block);

// As GlobalFreeEx, after first waiting (boundedly, 200 ms steps) while a thread of this process
// has the block entered. Always NULL.
SUITE_API GLOBAL_AREA GlobalFreeExEx(GLOBAL_AREA block);

// GlobalFreeExEx under another name. Always 1.
SUITE_API BOOL HeapFreeExEx(GLOBAL_AREA block);

// Takes the block's lock (60 tries). 0 for NULL or when not taken; 1 when taken, and without
// locking while the process has no tracked block at all.
SUITE_API BOOL GlobalAreaEntry(GLOBAL_AREA block);

// Gives the block's lock back.
SUITE_API void GlobalAreaLeave(GLOBAL_AREA block);

// 1 while a thread of this process holds the block's lock.
SUITE_API BOOL GlobalAreaIsEntry(GLOBAL_AREA block);

// The number of tracked blocks alive in the process (a caller checks that it freed what it
// allocated).
SUITE_API DWORD GlobalAreaCount(void);

// Frees every tracked block still alive (the host programs call it at exit). Always 1.
SUITE_API BOOL GlobalAreaLumpFree(void);
