// The fuzz entry point of Devora's readers of device replies: any bytes as a job and its reply
// through the answer extraction, the PIN list reader's parsers, the colour and density answers
// and the dump's masking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace devora_fuzz {

// The bytes before a line "--reply--" are the job and the bytes after it the reply; without that
// line the bytes are both. Answers what broke a promise of the readers ("" when nothing did).
std::string check(const uint8_t* data, size_t size);

} // namespace devora_fuzz
