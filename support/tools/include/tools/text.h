// Text, number and code-page conversions. Conventions of every routine: texts are NUL-terminated
// unless a length is passed; output buffers are zero-filled before they are written, and every
// text result is terminated within the capacity the caller gives; a NULL pointer or a zero size
// among the arguments gives the failure result (0 or NULL) and leaves the output alone. Case
// folding concerns the ASCII letters only. The ANSI code page is UTF-8; UTF-16 text is char16_t.
#pragma once

#include "tools/types.h"

#ifndef __cplusplus
#include <uchar.h>
#endif

// Code-page conversions. A length of -1 means "up to and with the NUL" (for ChangeAnsiToUnicode
// a length of 0 means the whole text without its NUL). Sizes count units of the output (bytes,
// or UTF-16 units). The result is the number of units written, including a NUL that the input
// carried, and 0 when the input is not valid text or the result (with its terminator) does not
// fit; the output is then empty.
SUITE_API int ChangeUnicodeToAnsi(const char16_t* wide, int wideLen, char* out, int outSize);
SUITE_API int ChangeAnsiToUnicode(const char* text, int len, char16_t* wideOut, int wideOutSize);
SUITE_API int ChangeUTF16ToUTF8(const char16_t* wide, int wideLen, char* out, int outSize);
SUITE_API int ChangeUTF8ToUTF16(const char* utf8, int len, char16_t* wideOut, int wideOutSize);
SUITE_API int ChangeUTF8ToAnsi(const char* utf8, int len, char* out, int outSize);
SUITE_API int ChangeAnsiToUTF8(const char* text, int len, char* out, int outSize);

// Decimal digits (no sign) among the first len characters or up to the NUL; 0 for any other
// character or a value above 2,147,483,647.
SUITE_API int ChangeAsciiToBin(const char* text, int len);
// The same with a result: 1 and the value in *out, or 0.
SUITE_API BOOL ChangeAsciiToBinEx(const char* text, int len, int* out);
// Hexadecimal digits (either case) among the first len characters; bits beyond 32 are shifted
// out; 0 for any other character.
SUITE_API int ChangeAsciiToHex(const char* text, int len);
// The same with a result; *out holds the value read so far when a bad character stops it.
SUITE_API BOOL ChangeAsciiToHexEx(const char* text, int len, int* out);
// A digits-wide hexadecimal field read as a signed number ("FF" with 2 digits is -1).
SUITE_API int ChangeAsciiToHexEx2(const char* text, int digits);
// Digits with an optional decimal point ("12.5" is 12.5); 0 for a sign or another character.
SUITE_API float ChangeAsciiToFloat(const char* text, int len);
// Hexadecimal text read as an address (the name of a tracked block); NULL on a bad character.
SUITE_API void* ChangeAsciiToPtr(const char* text, int len);
// 1 when every character is a hexadecimal digit (also for an empty text).
SUITE_API BOOL NumericCheck(const char* text);

// The width lowest decimal digits of value into out, which holds width + 1 bytes; with zeroPad
// all of them, else without leading zeros (at least one digit). Always 0.
SUITE_API int ChangeBinToAscii(DWORD value, char* out, int width, BOOL zeroPad);
// The same with upper-case hexadecimal digits.
SUITE_API int ChangeHexToAscii(DWORD value, char* out, int width, BOOL zeroPad);
// value with decimals digits after a decimal point (5 with 2 gives "0.05", -123 with 1 gives
// "-12.3"). 0 for outSize below 12, decimals above 9, or a text that does not fit.
SUITE_API BOOL ChangeBinToAsciiWithDecimalPoint(int value, char* out, int outSize, int decimals);
// Leading zeros of a number text: strip removes them ("-0042" becomes "-42", "000" becomes "0");
// otherwise zeros are put in front up to width digits (0 when the digits are already that wide
// or the result would not fit in textSize).
SUITE_API BOOL ZeroSuppressProc(char* text, int textSize, int width, BOOL strip);

// The low byteCount (1 to 4) bytes of value in reverse order; the other bytes of the result are
// 0. byteCount outside 1 to 4 returns value unchanged.
SUITE_API DWORD ChangeBigEndian(DWORD value, int byteCount);
SUITE_API DWORD ChangeLittleEndian(DWORD value, int byteCount);
// Reverses len bytes in place; len outside 1 to 256 is ignored.
SUITE_API void ChangeEndian(void* buffer, int len);

// 1 when both are NULL or the texts are equal, case counting.
SUITE_API BOOL CompareCase(const char* a, const char* b);
// 1 when the first n characters are equal ignoring case (n 0 gives 1); despite its name this
// ignores case, as callers comparing device replies expect.
SUITE_API BOOL CompareCaseN(const char* a, const char* b, int n);
// 1 when equal ignoring case.
SUITE_API BOOL CompareNoCase(const char* a, const char* b);
// 1 when the first n characters are equal ignoring case.
SUITE_API BOOL CompareNoCaseN(const char* a, const char* b, int n);
// Converts the first len bytes (the terminator does not stop it).
SUITE_API void MakeUpper(char* text, int len);
SUITE_API void MakeLower(char* text, int len);

// The first occurrence of pattern ignoring case, or NULL.
SUITE_API char* strnostr(const char* text, const char* pattern);
// The last occurrence of pattern (overlaps count), case counting, or NULL.
SUITE_API char* strrstr(const char* text, const char* pattern);
// The first occurrence of pattern within the first len bytes of a NUL-terminated buffer.
SUITE_API char* memstr(const char* buffer, const char* pattern, int len);

// Formats into out, cut to outSize - 1 characters; the rest of out is zero-filled.
SUITE_API void sprintfEx(char* out, int outSize, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
