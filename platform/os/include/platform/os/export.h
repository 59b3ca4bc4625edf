// Symbol visibility for the suite's shared libraries: everything is hidden unless marked.
#pragma once

#define SUITE_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define SUITE_EXTERN_C extern "C"
#else
#define SUITE_EXTERN_C
#endif

// Marks an exported C function of a suite library: `SUITE_API BOOL SomeExport(...)`.
#define SUITE_API SUITE_EXTERN_C SUITE_EXPORT

// Marks a C++ entity of a platform library that other suite libraries link against.
#define PLATFORM_API SUITE_EXPORT
