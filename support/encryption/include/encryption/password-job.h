// The password jobs and the byte obfuscation behind Encryption, as a static library that the
// outside password-command library (cmdmaker) builds on too. C++ interface; no exports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace encryption {

// Mode 0 copies; mode 1 turns each byte c into m, m ^ c with a random m that is never 0, never
// c, never CR, and for which m ^ c is never CR. Nothing for another mode.
std::optional<std::string> obfuscate(std::string_view in, int mode);

// Undoes obfuscate (mode 1: pairs; an odd last byte is ignored). Nothing for another mode.
std::optional<std::string> deobfuscate(std::string_view in, int mode);

// Bytes the transformed form of len input bytes takes in a mode (0 for another mode).
size_t transformedLength(size_t len, int mode);

// Upper bounds of the jobs' lengths, the sizes a size query asks for.
size_t certificationJobBound(size_t transformedLength);
size_t settingJobBound(size_t oldTransformed, size_t newTransformed);

// The complete jobs. Nothing for another mode or a transformed password longer than 255 bytes
// (it must fit the one length byte). Empty passwords are built as zero-length passwords; callers
// that refuse them check first.
std::optional<std::string> certificationJob(std::string_view password, int mode);
std::optional<std::string> settingJob(std::string_view oldPassword, std::string_view newPassword,
                                      int mode);

// Size-query delivery shared by the exports: when out is null or *outSize < needed, stores
// needed and returns 0; otherwise zero-fills out over *outSize, copies bytes and returns their
// count. *outSize must be valid; needed >= bytes.size().
int deliver(const std::string& bytes, size_t needed, unsigned char* out, int* outSize);

} // namespace encryption
