// The process's table of named locks: binary semaphores shared by every process of the user's
// desktop, registered once by name and then entered and left by the same name.
//
// A lock is named by a text, or, when the text is NULL or empty, by a value (in practice an
// address) written as at least eight lower-case hexadecimal digits ("%08x"; a value of 0x1A2B is
// "00001a2b"). Names are compared exactly and hold at most 63 characters; a longer name is
// refused. The table must be switched on with SemaphoreControlBegin before any of the calls
// below, or of the record lists, tracked blocks and INI files, succeeds.
#pragma once

#include "tools/types.h"

// Lock names the library uses itself.
#define HEAP_SEMAPHORE_CONTROL "HEAP_SEMAPHORE_CONTROL"         // every record-list operation
#define VALUE_OP_SEMAPHORE_CONTROL "VALUE_OP_SEMAPHORE_CONTROL" // the value operations below

// The table holds this many locks at most.
#define SEMAPHORE_TABLE_SLOTS 102400
// Longest lock name, in characters.
#define SEMAPHORE_NAME_MAX 63

// One entry of the table, in its original field order: a free slot has an empty name.
typedef struct _SEMAPHORE_SLOT {
    char name[64];    // NUL-terminated lock name; "" marks a free slot
    HANDLE semaphore; // the lock object; NULL while the slot is free
    BOOL entered;     // a thread of this process has entered the lock and not left it
} SEMAPHORE_SLOT;

// Switches the table on (a second call keeps the registered locks).
SUITE_API void SemaphoreControlBegin(void);

// Switches the table off and closes every registered lock, waiting for a holder to leave for a
// bounded time (about 30 seconds in all). 0 when the table was off, else 1.
SUITE_API int SemaphoreControlEnd(void);

// Registers the lock of the name (creating the desktop-wide object when no process has it yet).
// 1 when registered or already registered; 0 while the table is off, for an empty or too long
// name, when the table is full or the object cannot be created.
SUITE_API BOOL SemaphoreCreate(const char* text, UINT_PTR value);

// Unregisters the lock, after waiting (boundedly) until it can be taken. Nothing for an unknown
// name or while the table is off. The library's own locks cannot be unregistered this way.
SUITE_API void SemaphoreRelease(const char* text, UINT_PTR value);

// Takes the lock. tries 0 waits without limit; tries n makes at most n waits of 1 ms with a
// 500 ms pause after each but the last. 1 when taken, and also (without locking anything) for
// a name this process never registered; 0 when not taken, while the table is off or for an
// empty name. Not recursive: a thread that enters a lock it holds waits like any other.
SUITE_API BOOL SemaphoreEntry(const char* text, UINT_PTR value, UINT tries);

// Gives the lock back (from any thread of the process). Leaving a lock that is not taken has
// no effect, so it never lets two holders in.
SUITE_API void SemaphoreLeave(const char* text, UINT_PTR value);

// 1 while some thread of this process has entered the lock (nothing about other processes).
SUITE_API BOOL SemaphoreIsEntry(const char* text, UINT_PTR value);

// 1 when the name is registered in this process's table.
SUITE_API BOOL SemaphoreIsExist(const char* text, UINT_PTR value);

// Value helpers serialised by VALUE_OP_SEMAPHORE_CONTROL: each takes and leaves the lock and
// returns its result computed from the argument alone (the caller stores it); 0 when the lock
// cannot be registered or taken. target is not read or written.
SUITE_API int IncrementValue(int value);
SUITE_API int DecrementValue(int value);
SUITE_API int SetValue(int* target, int value);
SUITE_API int ResetValue(int* target);
