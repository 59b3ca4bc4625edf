// cmdmaker: the password-command library the device library and the menu-setting program load
// by name ("cmdmaker.dll") to build the job that certifies or changes a device's administrator
// password. The jobs are those of Encryption's builders; the mode in which the password bytes
// travel (0 copied, 1 obfuscated as mask/XOR pairs) is the setting `Mode` in section
// [Password] of cmdmaker.ini in the suite folder (default 1).
//
// Both exports are used in two steps: first with out NULL to learn the size (stored in
// *outSize, result 0), then with a zeroed buffer of that size (result: the job's length).
// Any failure (no password, a negative length, no size pointer, a password too long for the
// job's one length byte, a bad Mode setting) gives 0 and sets *outSize to 0. An empty password
// is built as a zero-length password.
#pragma once

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

SUITE_API int MakePasswordCertificationCommnad(const char* password, int len, BYTE* out,
                                               int* outSize);

SUITE_API int MakePasswordSettingCommnad(const char* oldPassword, int oldLen,
                                         const char* newPassword, int newLen, BYTE* out,
                                         int* outSize);
