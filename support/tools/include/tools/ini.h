// The suite's own INI dialect and the whole-file helpers it rests on.
//
// INI text: lines end with CR LF, LF or CR (a form feed right after a line end is skipped);
// lines are compared in their first 255 characters. Empty lines and lines that begin with "//"
// are skipped. A line beginning with "[section]" (any case; anything may follow the "]") opens
// the section for reading, any other "[" line closes it. A key line is key=value with nothing
// trimmed; keys compare without case; a line without "=" is a key with an empty value. A section
// may appear several times: reading takes the first matching key of all its occurrences in file
// order; writing changes only the first occurrence whose header line is exactly "[section]".
// Numbers are decimal digits, or hexadecimal after "0x"; "DEFAULT" means "not set".
//
// GetFileValue* and WriteFileValue* take a bare file name in the suite folder (GetFilePath);
// the *Ex forms take a full path. A file of the suite folder is read where the user's copy or a
// machine default overrides it, and written as the user's copy (platform/os settingsReadPath
// and settingsWritePath). INI calls fail (default, 0) while the lock table is off.
// Writes never create a file or a section: the suite's INI files are shipped and must exist.
// Every write replaces the file atomically (temp file and rename) under an update lock, and
// copies every line it does not change byte for byte.
#pragma once

#include "tools/types.h"

// The longest line, and so the longest entry, the dialect stores and reads whole.
#define INI_LINE_MAX 255

// The value, or def when the key is missing, empty, "DEFAULT" or not a number (a sign or other
// characters make it "not a number"). def also for a NULL fileName.
SUITE_API int GetFileValueInt(const char* fileName, const char* section, const char* key, int def);

// Copies the key's value into out (zero-filled over outSize first; a value is cut to
// outSize - 1 characters). key NULL lists the section's keys, each NUL-terminated, with a final
// NUL (keys that do not fit are left out). Returns the value's length, or the list's length
// minus one; 0 when the default was used (def is copied when it is shorter than outSize).
SUITE_API int GetFileValueString(const char* fileName, const char* section, const char* key,
                                 const char* def, char* out, DWORD outSize);

// As GetFileValueString for one key, without a default, but the value is read to the end of its
// line however long the line is. Copies what fits into out (zero-filled over outSize first, cut
// to outSize - 1 characters) and returns the value's whole length: a result of outSize or more
// tells that out holds only its start. 0 when the key is missing or empty, for a NULL name, or
// while the lock table is off.
SUITE_API int GetFileValueStringWhole(const char* fileName, const char* section, const char* key,
                                      char* out, DWORD outSize);

// Writes key=value ("%d") into the first "[section]" of the file. 1 written; 0 for a NULL
// fileName, a missing or empty file, a missing section, an entry longer than INI_LINE_MAX, a line
// end in a name or the value, a key that would not read back as one (holding "=", "[" or "]",
// or starting with ";" or "//"), or a failed write (the file is then unchanged).
SUITE_API BOOL WriteFileValueInt(const char* fileName, const char* section, const char* key,
                                 int value);

// As WriteFileValueInt with a text; value NULL writes the bare key.
SUITE_API BOOL WriteFileValueString(const char* fileName, const char* section, const char* key,
                                    const char* value);

// As WriteFileValueString, but only when the key's present value equals expected (NULL: the key
// has no line in the file); the comparison and the write are one step under the file's update
// lock, so a caller that read a value, changed part of it and writes it back loses no other
// writer's change. 1 written (or already equal); 0 when the value differs or as
// WriteFileValueString fails.
SUITE_API BOOL WriteFileValueStringIf(const char* fileName, const char* section, const char* key,
                                      const char* expected, const char* value);

// The path forms of the calls above.
SUITE_API int GetPrivateProfileIntEx(const char* section, const char* key, int def,
                                     const char* path);
SUITE_API int GetPrivateProfileStrEx(const char* section, const char* key, const char* def,
                                     char* out, DWORD outSize, const char* path);
// hex non-zero writes the value as "%08x".
SUITE_API BOOL WritePrivateProfileIntEx(const char* section, const char* key, int value,
                                        const char* path, BOOL hex);
SUITE_API BOOL WritePrivateProfileStrEx(const char* section, const char* key, const char* value,
                                        const char* path);

// The suite folder, "/" and name into out (the folder alone for a NULL name). out is zero-filled
// and stays empty when the path does not fit.
SUITE_API void GetFilePath(const char* name, char* out, DWORD outSize);

// The per-user temporary folder, with a trailing "/". 1 when it fitted in outSize.
SUITE_API BOOL GetTempDirPath(char* out, DWORD outSize);

// The first file that matches path (wildcards "*" and "?" in its last part); its find record is
// copied to out when out is given. 1 when a file matches.
SUITE_API BOOL FindAndGetInformationOfFile(const char* pattern, WIN32_FIND_DATAA* out);

// The file's FILE_ATTRIBUTE_* bits; 0x80000000 when there is no such file.
#define FILE_ATTRIBUTES_NONE 0x80000000u
SUITE_API DWORD FileAttributesGet(const char* path);
// Sets or clears FILE_ATTRIBUTE_READONLY (the owner's write permission); other bits are ignored.
SUITE_API BOOL FileAttributesSet(const char* path, DWORD attributes);

// The file's times; 0 when there is no such file or an argument is NULL.
SUITE_API BOOL CreateFileTimeGet(const char* path, FILETIME* out);
SUITE_API BOOL LastAccessFileTimeGet(const char* path, FILETIME* out);
SUITE_API BOOL LastWriteFileTimeGet(const char* path, FILETIME* out);

// The file's size (low 32 bits); 0 when missing, unreadable or not a regular file (a FIFO or a
// device is refused without being opened).
SUITE_API DWORD FileSizeGet(const char* path);

// Reads the whole file into buffer. Bytes read; 0 when the file is missing, unreadable, not a
// regular file (a FIFO or a device is refused, never waited on) or larger than bufferSize. The
// buffer is not zero-filled.
SUITE_API DWORD FileRead(const char* path, void* buffer, DWORD bufferSize);

// Copies line lineNo (from 1) of a CR LF text of textLen bytes into out (zero-filled, cut to
// outSize - 1). Lines are split at CR only (an LF after the CR, and a form feed after that, are
// skipped), so a field holding a bare LF stays inside its line. 1 when the line exists (an empty
// line gives an empty out), 0 past the end or for bad arguments.
SUITE_API BOOL GetFileOneLine(const char* text, DWORD textLen, DWORD lineNo, char* out,
                              DWORD outSize);

// Replaces (or creates) the file with len bytes through a temp file and rename, so the old file
// stays whole until the new one is complete. A new file is created 0666 less the umask; an
// existing one keeps its mode; through a symbolic link the file it names is replaced. Bytes
// written; 0 on failure.
SUITE_API DWORD FileWrite(const char* path, const void* data, DWORD len);

// Deletes the file.
SUITE_API BOOL FileDelete(const char* path);

// Moves a file. An existing empty target makes the move fail; a non-empty one is replaced.
SUITE_API BOOL FileMove(const char* from, const char* to);

// Result codes of PreFileWrite.
#define PREFILEWRITE_DONE 0
#define PREFILEWRITE_NULL_PATH 1
#define PREFILEWRITE_NO_FILE 2
#define PREFILEWRITE_BAD_ATTRIBUTES 3
#define PREFILEWRITE_FIXED 4
#define PREFILEWRITE_CDROM 5
#define PREFILEWRITE_REMOVABLE 6
#define PREFILEWRITE_RAMDISK 7
#define PREFILEWRITE_REMOTE 8
#define PREFILEWRITE_OTHER 9

// Checks that a file can be rewritten and rewrites it with its own contents, clearing a
// read-only attribute first. PREFILEWRITE_DONE, or the code that tells why not (the drive kind
// of the file's file system when the rewrite failed or the file is empty).
SUITE_API int PreFileWrite(const char* path);
