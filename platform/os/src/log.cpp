// Levelled diagnostics on standard error, switched by VERIRID_LOG_LEVEL.
#include "platform/os/log.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform::os {

namespace {
// A message is written only when its level is at or below the number in the environment, which is
// read again at each check, so a change takes effect without any cached state. Unset, empty or
// non-numeric text gives 1 and other numbers are clamped to 0 to 4: "9" acts as 4, "2x" as 2.
int configuredLevel() {
    const char* text = std::getenv("VERIRID_LOG_LEVEL");
    if (!text || !*text) {
        return 1;
    }
    char* end = nullptr;
    long level = std::strtol(text, &end, 10);
    if (end == text) {
        return 1;
    }
    return level < 0 ? 0 : level > 4 ? 4 : static_cast<int>(level);
}
} // namespace

bool logEnabled(LogLevel level) {
    return static_cast<int>(level) <= configuredLevel();
}

void logMessage(LogLevel level, std::string_view module, std::string_view message) {
    if (!logEnabled(level)) {
        return;
    }
    try {
        // One write per message keeps the lines of several threads apart.
        std::string line;
        // The 3 extra bytes hold ": " and the final newline.
        line.reserve(module.size() + message.size() + 3);
        line.append(module).append(": ").append(message);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        line.push_back('\n');
        ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
    } catch (...) {
    }
}

} // namespace platform::os
