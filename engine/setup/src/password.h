// The device password rules of the setup engine's password pages.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace setup {

// The characters a current or new password on the password change page may hold.
inline constexpr const char* kPasswordChars = "0123456789abcdefghijklmnopqrstuvwxyz";

// True when the text is not empty and holds only digits and lower-case ASCII letters.
bool isPasswordCharsValid(const std::string& text);

// True when a password of the change page is acceptable: between minLength and limit
// characters long and of the allowed characters.
bool isPasswordAcceptable(const std::string& text, int minLength, int limit);

// Overwrites a secret before its storage is let go of: every byte of the buffer; every character
// of the text, which is left empty (an optional stays as it was: empty, or holding "").
void wipeSecret(char* buffer, size_t size);
void wipeSecret(std::string& text);
void wipeSecret(std::optional<std::string>& text);

} // namespace setup
