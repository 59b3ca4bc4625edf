// Writing the device-list file.
#include "device-list-file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "launcher.h"
#include "platform/os/atomic-file.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"

namespace setup {

namespace fs = std::filesystem;
namespace os = platform::os;

namespace {

// The longest model or address a line takes.
constexpr size_t kLineFieldMax = 259;

// Removes what stands at path (a file or a link, never what a link points to); true when
// nothing stands there afterwards.
bool removeEntry(const fs::path& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace

std::string deviceListText(const PrinterList& list, int skipIndex) {
    std::string text;
    for (int i = 0; i < list.count(); ++i) {
        const DiscoveredPrinter& printer = list.at(i);
        if (i == skipIndex || !isCommandLineField(printer.model) ||
            !isCommandLineAddress(printer.address)) {
            continue;
        }
        std::string line = printer.model.substr(0, kLineFieldMax) + "=" +
                           printer.address.substr(0, kLineFieldMax) + "\r\n";
        if (text.size() + line.size() <= kDeviceListTextMax) {
            text += line;
        }
    }
    return text;
}

fs::path deviceListFilePath() {
    fs::path folder = os::runtimeFolder();
    return folder.empty() ? fs::path() : folder / kDeviceListFileName;
}

bool writeDeviceListFile(const PrinterList& list, int skipIndex) {
    const fs::path path = deviceListFilePath();
    if (path.empty()) {
        return false;
    }
    const std::string text = list.count() >= 2 ? deviceListText(list, skipIndex) : std::string();
    if (text.empty()) {
        return removeEntry(path);
    }
    // A new file of our own: nothing that stood there before (a link, a file of another mode)
    // is written through.
    struct stat st = {};
    if (::lstat(path.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0600) &&
        !removeEntry(path)) {
        return false;
    }
    if (!os::writeFileAtomically(path, text, 0600)) {
        os::logMessage(os::LogLevel::Error, "setup", "cannot write " + path.string());
        return false;
    }
    return true;
}

} // namespace setup
