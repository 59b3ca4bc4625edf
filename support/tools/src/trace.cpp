// The trace file: fixed 127-byte lines in a file of exactly 20,480 bytes that restarts empty
// when full.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/atomic-file.h"
#include "platform/os/export-guard.h"
#include "platform/os/runtime.h"
#include "tools/diagnostics.h"
#include "tools/system.h"

namespace tools {
namespace {

constexpr size_t kTextColumns = 86;
constexpr size_t kLineBuffer = 128;

std::string traceLine(const char* text, DWORD value) {
    std::string line(kTextColumns, ' ');
    if (text) {
        // Longer texts are cut at 86 bytes and shorter ones keep the blanks, so the suffix starts
        // in the same column on every line.
        std::string_view shown(text, ::strnlen(text, kTextColumns));
        line.replace(0, shown.size(), shown);
    }
    SYSTEMTIME now = {};
    LocalTimeGet(&now);
    char suffix[64] = {};
    // This suffix is 39 characters long; with 86 text columns and the two line-end characters that
    // makes 127. The modulo keeps the year within four digits.
    std::snprintf(suffix, sizeof suffix, " : %08x <<%04d/%02d/%02d %02d:%02d:%02d:%03d>>", value,
                  now.wYear % 10000, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                  now.wMilliseconds);
    line += suffix;
    line += "\r\n";
    line.resize(TRACE_LINE_LENGTH, ' ');
    return line;
}

} // namespace
} // namespace tools

SUITE_API int Trace(const char* text, DWORD value) {
    return platform::os::guarded(platform::os::kResultOnly, -1, [&]() -> int {
        const auto folder = platform::os::runtimeFolder();
        if (folder.empty()) {
            return 0;
        }
        const auto path = folder / TRACE_FILE_NAME;
        const std::string line = tools::traceLine(text, value);

        // A shorter or missing file is padded with zeros and a longer one cut, so the image has
        // the full size.
        std::string image(TRACE_FILE_SIZE, '\0');
        if (auto old = platform::os::readWholeFile(path)) {
            std::memcpy(image.data(), old->data(), std::min(old->size(), image.size()));
        }
        // No write position is stored: the last line feed marks where the next line goes.
        size_t lastLf = image.rfind('\n');
        size_t offset = lastLf == std::string::npos ? 0 : lastLf + 1;
        // Asking for 128 bytes leaves at least one zero after a 127-byte line. After 161 lines the
        // offset is 20,447, and the next line restarts the file.
        if (offset + tools::kLineBuffer > image.size()) {
            std::fill(image.begin(), image.end(), '\0');
            offset = 0;
        }
        image.replace(offset, line.size(), line);
        return platform::os::writeFileAtomically(path, image, 0600) ? TRACE_FILE_SIZE : -1;
    });
}
