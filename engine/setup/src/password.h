// The device password rules of the setup engine's password pages.
#pragma once

#include <string>

namespace setup {

// The characters a current or new password on the password change page may hold.
inline constexpr const char* kPasswordChars = "0123456789abcdefghijklmnopqrstuvwxyz";

// True when the text is not empty and holds only digits and lower-case ASCII letters.
bool isPasswordCharsValid(const std::string& text);

// True when a password of the change page is acceptable: between minLength and limit
// characters long and of the allowed characters.
bool isPasswordAcceptable(const std::string& text, int minLength, int limit);

} // namespace setup
