// The device password of the administrator mode: certifying a password as the password dialog
// does (repeated while the printer cannot be reached), and entering the administrator mode,
// which certifies a password kept in the shared information again before it counts.
#pragma once

#include <optional>
#include <string>

#include "velmora/device/print-port.h"

namespace velmora::device {

// Certifies up to six times, 500 ms apart, while the result is -1 or -2; the last result.
int certifyWithRetries(PrintPort& printer, const std::string& password);

// The password dialog without its window.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    // The password the user entered, or nothing when the user cancelled.
    virtual std::optional<std::string> askPassword() = 0;
    // Shows a message of the string file (IDS_WRONG_PASS, IDS_NOT_OPEN_PRINTER); the prompt
    // stays for another try.
    virtual void showMessage(const std::string& key) = 0;
};

enum class AdminEntry { Accepted, Cancelled };

// The password for the administrator items. A password kept for this user is certified again;
// when the device refuses it, it is forgotten and the prompt asks. A password entered counts once
// the device certifies it, and is then kept.
AdminEntry enterAdministratorMode(PrintPort& printer, PasswordPrompt& prompt);

} // namespace velmora::device
