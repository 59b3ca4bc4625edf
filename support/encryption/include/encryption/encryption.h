// Encryption: the suite's password obfuscation and the password jobs built on it.
//
// Despite the export names this is obfuscation, not encryption: mode 1 turns every byte into a
// random mask byte and the byte XOR the mask, so the result holds no zero byte and no CR and can
// stand in a CSV field or a PJL job. Anyone can undo it. The form is kept because the scan-profile
// CSV files and the devices rely on it.
//
// Size query (all four exports): when out is NULL or *outSize is smaller than needed, *outSize
// receives the size needed and the result is 0; the caller allocates and calls again.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

// How the bytes are carried.
typedef int ENCRYPTION_MODE;
#define ENCRYPTION_MODE_COPY 0     // bytes unchanged
#define ENCRYPTION_MODE_SCRAMBLE 1 // each byte becomes a mask byte and the byte XOR the mask

// Results besides a byte count (> 0) and a size query (0).
#define ENCRYPTION_ERROR_PARAMETER (-1) // missing or empty input, bad length or size, a failure
#define ENCRYPTION_ERROR_MODE (-2)      // a mode other than 0 and 1 (Encryption, Decryption)

// Obfuscates len bytes of in (in must not start with a zero byte). Needs len bytes (mode 0) or
// 2 x len bytes (mode 1); out is zero-filled over *outSize first. Result: bytes written.
SUITE_API int Encryption(const BYTE* in, int len, BYTE* out, int* outSize, ENCRYPTION_MODE mode);

// Undoes Encryption: mode 1 needs len / 2 bytes (an odd last byte is ignored), out[i] =
// in[2i] XOR in[2i + 1], and out is neither zero-filled nor terminated; mode 0 copies as
// Encryption does. Result: bytes written.
SUITE_API int Decryption(const BYTE* in, int len, BYTE* out, int* outSize, ENCRYPTION_MODE mode);

// Builds the job that certifies a device's administrator password:
//   UEL, "@PJL QORRESOURCEREADDATA LOCATION="DEVICESETUP" SIZE=<n + 3>" CR LF,
//   0x01, mode, n, the n bytes of the password in mode, UEL
// (UEL = ESC "%-12345X"; n = len, or 2 x len in mode 1). The size needed is 80 + n. A password
// whose transformed length does not fit the one length byte (n > 255) is refused.
// Result: the job's length, 0 after a size query, -1 on any failure (mode included).
SUITE_API int MakePasswordCertificationCommnad(const BYTE* password, int len, BYTE* out,
                                               int* outSize, ENCRYPTION_MODE mode);

// Builds the job that changes it: the same line with SIZE=<nOld + nNew + 4>, then 0x02, mode,
// nOld, the old password, nNew, the new password, UEL. The size needed is 81 + nOld + nNew.
SUITE_API int MakePasswordSettingCommnad(const BYTE* oldPassword, int oldLen,
                                         const BYTE* newPassword, int newLen, BYTE* out,
                                         int* outSize, ENCRYPTION_MODE mode);
