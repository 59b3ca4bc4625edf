// Self-contained helpers: the trace file, error texts, hexadecimal dumps, module versions,
// integer sorting and searching, and the 16-bit CRC.
#pragma once

#include "tools/types.h"

// The trace file's name; it lies in the per-user runtime folder (mode 0600) and is always
// TRACE_FILE_SIZE bytes: up to 161 lines of TRACE_LINE_LENGTH bytes, then zero bytes.
#define TRACE_FILE_NAME "trace.txt"
#define TRACE_FILE_SIZE 20480
#define TRACE_LINE_LENGTH 127

// Adds a line: text (cut or padded to 86 columns; NULL gives blanks), " : ", value as "%08x" and
// the local time "<<yyyy/mm/dd hh:mm:ss:mmm>>", CR LF. The file restarts empty when the line
// would not fit. Non-zero when written, -1 when the file could not be written.
SUITE_API int Trace(const char* text, DWORD value);

// The text of an error code into out (zero-filled, cut to outSize - 1). Its length, or outSize
// when it was cut; 0 for NULL out or outSize 0.
SUITE_API int GetLastErrorString(DWORD errorCode, char* out, int outSize);
// The same for the calling thread's last error.
SUITE_API int GetLastErrorStringEx(char* out, int outSize);

// The bytes to give CreateBinDataDumpFile: (3 * bytesPerRow + 8) * (2 + rows), or more where the
// dump text and its terminating NUL need more (full last rows, long offsets); 0 for bytesPerRow 0.
SUITE_API DWORD GetSizeOfBinDataDumpFile(DWORD dataLen, DWORD bytesPerRow);
// The dump text: "Addr +" and the column numbers, a rule of dashes, and one row "%04x :" with
// " %02x" per byte for each bytesPerRow bytes, every line ending with CR LF. Its length; 0 for
// bad arguments or outSize below GetSizeOfBinDataDumpFile.
SUITE_API int CreateBinDataDumpFile(const void* data, DWORD dataLen, char* out, DWORD outSize,
                                    DWORD bytesPerRow);

// The file version of a module beside the programs. The suite's modules carry no version
// information, so the result is 1 (no version information) with out untouched; 0 for NULL out.
SUITE_API int GetModuleVersion(const char* fileName, char* out);

// Sorts count values in place, ascending or (ascending 0) descending.
SUITE_API void QuickSort(int* values, int count, BOOL ascending);
// The index of value in an ascending (BinarySearch) or descending (BinarySearchDSC) array, or -1.
SUITE_API int BinarySearch(const int* values, int count, int value);
SUITE_API int BinarySearchDSC(const int* values, int count, int value);

// The 16-bit CRC of the polynomial 0x1021 over the bit-reversed bytes, starting at 0, with no
// final XOR ("123456789" gives 0xFE0A). 0 for NULL data.
SUITE_API int CalculateCRC(const void* data, DWORD len);
