// The fixed-width scalar types the suite's exported C interfaces are written in. Their sizes are
// those of the original 32-bit interfaces; pointers and handles are native (64-bit) here.
#pragma once

#include <stdint.h>

typedef int32_t BOOL; // 1 success / true, 0 failure / false
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef void* HANDLE;  // an opaque handle owned by the library that returned it
typedef void* HMODULE; // a loaded suite module (see platform/os/loader.h)
typedef void* HWND;    // an opaque window handle supplied by the host program
typedef uintptr_t UINT_PTR;
