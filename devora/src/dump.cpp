// Writing the communication dump. Settings (Devora.ini [Debug], read at every entry):
// CommandDump (non-zero: on), CommandDumpMaxRow (line limit, "0"/"NoLimit": none) and
// CommandDumpFolder ("User": the per-user runtime folder, the default; "Suite": the suite folder).
// The file is created 0600 and rewritten whole under a file lock, so entries of several
// processes are not lost.
#include "dump.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "platform/os/atomic-file.h"
#include "platform/os/profile.h"
#include "platform/os/runtime.h"

namespace devora {

namespace os = platform::os;

namespace {

constexpr const char* kSettingsFile = "Devora.ini";
constexpr const char* kDumpFile = "CommunicationDump.txt";

DumpTime localTimeNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm tm = {};
    localtime_r(&seconds, &tm);
    return {
        tm.tm_year + 1900,           tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
        static_cast<int>(ms.count())};
}

// The dump file: in the runtime folder, or with the suite's files ("Suite"), where a program
// writes a file of the suite folder (the user's folder of an installed suite).
std::filesystem::path dumpFile() {
    char place[64] = {};
    os::getPrivateProfileString("Debug", "CommandDumpFolder", "User", place, sizeof place,
                                kSettingsFile);
    if (strcasecmp(place, "Suite") == 0) {
        return os::settingsWritePath(kDumpFile);
    }
    std::filesystem::path folder = os::runtimeFolder();
    return folder.empty() ? folder : folder / kDumpFile;
}

} // namespace

void writeCommunicationDump(std::string_view bytes, DumpDirection direction, DumpSecret secret) {
    try {
        if (bytes.empty()) {
            return;
        }
        if (os::getPrivateProfileInt("Debug", "CommandDump", 0, kSettingsFile) == 0) {
            return;
        }
        char limitText[256] = {};
        os::getPrivateProfileString("Debug", "CommandDumpMaxRow", "0", limitText, sizeof limitText,
                                    kSettingsFile);
        std::optional<size_t> limit = parseDumpLimit(limitText);
        const std::filesystem::path file = dumpFile();
        if (file.empty()) {
            return;
        }
        std::string entry = dumpEntry(direction, localTimeNow(), maskForDump(bytes, secret));

        os::FileUpdateLock lock(file);
        if (!lock.owns()) {
            return;
        }
        std::string old;
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            std::optional<std::string> text = os::readWholeFile(file);
            if (!text) {
                return;
            }
            old = std::move(*text);
        }
        if (os::writeFileAtomically(file, appendDumpEntry(old, limit, entry), 0600)) {
            ::chmod(file.c_str(), 0600);
        }
    } catch (...) {
        // A dump entry that cannot be written is dropped; the exchange goes on.
    }
}

} // namespace devora
