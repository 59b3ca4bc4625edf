// Certification of the device password and the entry into the administrator mode.
#include "velmora/device/password.h"

#include <vector>

#include "velmora/device/pjl.h"

namespace velmora::device {

// Checks a device password by sending a certification job and looking for its echo in the reply.
// The result is 1 for accepted, 0 for not accepted, -1 when the job could not be made or
// exchanged, and -2 when the reply lacks the complete echo line. certifyWithRetries repeats after
// the negative results, and enterAdministratorMode tries the kept password before asking for one.
// Once an attempt has opened the port, it closes it on every path.
int PrintPort::certifyPassword(const std::string& password) {
    std::unique_ptr<PasswordCommands> commands =
        m_environment.loadPasswordCommands ? m_environment.loadPasswordCommands() : nullptr;
    if (!commands) {
        return -1;
    }
    int size = 0;
    // Called without a buffer, this only yields the size for the real call below.
    commands->MakePasswordCertificationCommnad(password.c_str(), static_cast<int>(password.size()),
                                               nullptr, &size);
    if (size <= 0) {
        return -1;
    }
    std::vector<BYTE> job(static_cast<size_t>(size), 0);
    const int length = commands->MakePasswordCertificationCommnad(
        password.c_str(), static_cast<int>(password.size()), job.data(), &size);
    if (length <= 0 || length > size) {
        return -1;
    }
    const std::string bytes(reinterpret_cast<const char*>(job.data()), static_cast<size_t>(length));
    if (!m_port.open()) {
        return -1;
    }
    if (!writeWhole(bytes, 200)) {
        m_port.close();
        return -1;
    }
    m_environment.activeClock().sleepMs(1000);
    std::string reply(8192, '\0');
    DWORD got = 0;
    if (!m_port.read(reply.data(), static_cast<DWORD>(reply.size()), got, 0) || got == 0) {
        m_port.close();
        return -1;
    }
    reply.resize(got);
    // The echo: the command line from after the exit sequence up to the blank that follows its
    // first "=" (the line without its SIZE part).
    const std::string line = bytes.substr(std::min(bytes.size(), pjl::kUel.size()));
    const size_t eq = line.find('=');
    const size_t blank = eq == std::string::npos ? eq : line.find(' ', eq);
    // Without a blank the key runs to the line end, or to the end of the job when there is none.
    const std::string key = line.substr(0, blank == std::string::npos ? line.find("\r\n") : blank);
    int result = -2;
    const size_t at = reply.find(key);
    if (!key.empty() && at != std::string::npos) {
        const size_t lineEnd = reply.find("\r\n", at + key.size());
        if (lineEnd != std::string::npos) {
            // Skips the two line end characters and one more byte: a line end at 20 puts the
            // status at 23. A reply that stops earlier counts as 0.
            const size_t status = lineEnd + 2 + 1;
            result = status < reply.size() && reply[status] == '\x01' ? 1 : 0;
        }
    }
    m_port.reportStatus(reply);
    m_port.close();
    return result;
}

// Makes up to six attempts with 500 ms between them, at most five pauses, and returns the last
// result.
int certifyWithRetries(PrintPort& printer, const std::string& password) {
    int result = -1;
    for (int attempt = 1; attempt <= 6; ++attempt) {
        result = printer.certifyPassword(password);
        if (result == 0 || result == 1) {
            break;
        }
        if (attempt < 6) {
            printer.environment().activeClock().sleepMs(500);
        }
    }
    return result;
}

AdminEntry enterAdministratorMode(PrintPort& printer, PasswordPrompt& prompt) {
    const std::string kept = printer.getDevicePassword();
    if (!kept.empty()) {
        const int result = certifyWithRetries(printer, kept);
        if (result == 1) {
            return AdminEntry::Accepted;
        }
        // A failed exchange says nothing about the password, so it stays stored.
        if (result == -1) {
            prompt.showMessage("IDS_NOT_OPEN_PRINTER");
        } else {
            // The device no longer takes the kept password: it is forgotten.
            printer.setDevicePassword("");
        }
    }
    // Repeats until a password is accepted or the prompt is cancelled. Only an accepted one is
    // stored, and -2 is shown as a wrong password.
    while (true) {
        const std::optional<std::string> entered = prompt.askPassword();
        if (!entered) {
            return AdminEntry::Cancelled;
        }
        const int result = certifyWithRetries(printer, *entered);
        if (result == 1) {
            printer.setDevicePassword(*entered);
            return AdminEntry::Accepted;
        }
        prompt.showMessage(result == -1 ? "IDS_NOT_OPEN_PRINTER" : "IDS_WRONG_PASS");
    }
}

} // namespace velmora::device
