// The printer, driver and port look-up on the spooler layer, the drivers' capability files and
// their IP look-up plug-ins.
#include "tools/printer-lookup.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/export-guard.h"
#include "platform/os/loader.h"
#include "platform/os/profile.h"
#include "platform/spooler/spooler.h"
#include "tools/memory.h"

namespace {

namespace fs = std::filesystem;

// Finds the local print queue behind a port text or dotted address and hands back its queue and
// port names. GetPortKind picks the route: an address is compared with the port names and then, if
// none fits, put to the plug-in that a capability file names for each queue's driver, while other
// text is looked for in the port names alone. Both routes search one snapshot of the queues, which
// GetLogicalPrinterAndPortName frees before returning. DeviceDriverIsExist runs the same search
// and keeps only the yes or no.
constexpr std::size_t kNameRoom = 256;
// Passed as the default of every profile read, so a missing section or key comes back as this text
// and callers compare with it.
constexpr const char* kNone = "NONE";
constexpr const char* kDefaultPattern = "*.cap";

// One queue of the enumeration, as it is kept in the tracked block.
struct QueueEntry {
    char name[kNameRoom];
    char port[kNameRoom];
    char driver[kNameRoom];
};

// Strictly less, to leave room for the terminating zero: 255 characters fit, 256 do not. The
// strcpy calls in enumerateQueues depend on it.
bool fits(const std::string& text) {
    return text.size() < kNameRoom;
}

// The local queues in a tracked block (freed by the caller with GlobalFreeExEx), and their count.
QueueEntry* enumerateQueues(std::size_t& count) {
    count = 0;
    auto queues = platform::spooler::printerQueues();
    if (!queues || queues->empty())
        return nullptr;
    auto* block = static_cast<QueueEntry*>(
        GlobalAllocEx(GMEM_ZEROINIT, static_cast<DWORD>(queues->size() * sizeof(QueueEntry))));
    if (!block)
        return nullptr;
    for (const auto& q : *queues) {
        // An overlong queue is left out whole rather than cut, since a shortened name would denote
        // another queue. The count can thus end below the number enumerated, even at 0 with a
        // block that still has to be freed.
        if (!fits(q.name) || !fits(q.portName) || !fits(q.driverName))
            continue;
        QueueEntry& e = block[count++];
        std::strcpy(e.name, q.name.c_str());
        std::strcpy(e.port, q.portName.c_str());
        std::strcpy(e.driver, q.driverName.c_str());
    }
    return block;
}

std::string profileText(const fs::path& file, const char* section, const char* key) {
    char value[kNameRoom] = {};
    platform::os::getPrivateProfileString(section, key, kNone, value, sizeof value, file.c_str());
    return value;
}

// The IP look-up plug-in the driver's capability files name for the driver, or nothing.
std::optional<std::string> capabilityPlugIn(const QueueEntry& queue, const std::string& pattern,
                                            const std::string& supportCode) {
    auto driver = platform::spooler::driverInfo(queue.name);
    if (!driver)
        return std::nullopt;
    const fs::path folder = fs::path(driver->driverPath).parent_path();
    if (folder.empty())
        return std::nullopt;
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty loop, and so no plug-in.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ec) && ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
            files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the same file win each time when several list
    // the driver.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // The look-up takes two steps: the "Capability" section maps the driver name to a section
        // name, and that section holds the support code and the plug-in.
        const std::string section = profileText(file, "Capability", queue.driver);
        if (section == kNone)
            continue;
        // One matching key is enough. The first file that lists the driver decides: a mismatch
        // here ends the search without trying later files.
        if (profileText(file, section.c_str(), "BrisoltSupportCode") != supportCode &&
            profileText(file, section.c_str(), "BRSSupportCode") != supportCode)
            return std::nullopt;
        const std::string plugIn = profileText(file, section.c_str(), "GetIPDll");
        if (plugIn == kNone)
            return std::nullopt;
        return plugIn;
    }
    return std::nullopt;
}

// True when the queue's plug-in says it prints to exactly that address.
bool plugInNamesAddress(const QueueEntry& queue, const std::string& plugIn,
                        const std::string& address) {
    using GetIPAddressFn = BOOL (*)(const char*, char*, DWORD);
    // Plug-ins load by module name from the suite folder only, which is also the driver's folder.
    platform::os::Module module(plugIn);
    auto lookup = module.symbol<GetIPAddressFn>("GetIPAddress");
    if (!lookup)
        return false;
    char buffer[kNameRoom] = {};
    return lookup(queue.name, buffer, sizeof buffer) && address == buffer;
}

// A queue whose port names the address exactly: the address itself or "IP_<address>".
bool portNamesAddress(const char* port, const std::string& address) {
    if (address == port)
        return true;
    return strncasecmp(port, "IP_", 3) == 0 && address == port + 3;
}

bool copyOut(const QueueEntry& queue, char* printerOut, DWORD printerOutSize, char* portOut,
             DWORD portOutSize) {
    // Both sizes are checked before either copy, so a failure never leaves just one of the names
    // filled in.
    if (std::strlen(queue.name) >= printerOutSize || std::strlen(queue.port) >= portOutSize)
        return false;
    std::strcpy(printerOut, queue.name);
    std::strcpy(portOut, queue.port);
    return true;
}

bool validPattern(const std::string& pattern) {
    return pattern.find('/') == std::string::npos && pattern.find("..") == std::string::npos;
}

} // namespace

SUITE_API int GetPortKind(const char* text) {
    if (!text || !*text)
        return PORT_KIND_OTHER;
    const std::size_t length = std::strlen(text);
    // USB or LPT counts anywhere in the text and in either case; the leftmost one decides.
    for (std::size_t i = 0; i + 3 <= length; ++i) {
        if (strncasecmp(text + i, "USB", 3) == 0)
            return PORT_KIND_USB;
        if (strncasecmp(text + i, "LPT", 3) == 0)
            return PORT_KIND_LPT;
    }
    std::size_t pos = 0;
    for (int part = 1;; ++part) {
        if (pos >= length)
            return PORT_KIND_IP;
        if (part == 5)
            return PORT_KIND_OTHER;
        const char* dot = std::strchr(text + pos, '.');
        if (!dot && part != 4)
            return PORT_KIND_OTHER;
        const std::size_t end = dot ? static_cast<std::size_t>(dot - text) : length;
        // Three digits at most also keep the value within 999, so the sum below cannot overflow.
        if (end - pos > 3)
            return PORT_KIND_OTHER;
        int value = 0;
        for (std::size_t i = pos; i < end; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return PORT_KIND_OTHER;
            value = value * 10 + (text[i] - '0');
        }
        if (value >= 255)
            return PORT_KIND_OTHER;
        pos = dot ? end + 1 : length;
    }
}

SUITE_API BOOL GetLogicalPrinterAndPortName(const char* text, const char* capabilityPattern,
                                            const char* supportCode, char* printerOut,
                                            DWORD printerOutSize, char* portOut,
                                            DWORD portOutSize) {
    return platform::os::guarded<BOOL>(platform::os::kResultOnly, 0, [&]() -> BOOL {
        if (!text || !supportCode || !capabilityPattern || !*text || !*supportCode || !printerOut ||
            !portOut || printerOutSize == 0 || portOutSize == 0)
            return 0;
        // From here on a failed search leaves both outputs as empty strings; arguments refused
        // above leave them untouched.
        std::memset(printerOut, 0, printerOutSize);
        std::memset(portOut, 0, portOutSize);
        std::size_t count = 0;
        QueueEntry* queues = enumerateQueues(count);
        if (!queues)
            return 0;
        const std::string wanted = text;
        // An empty pattern selects the default, whereas a null one was refused above.
        const std::string pattern = *capabilityPattern ? capabilityPattern : kDefaultPattern;
        const QueueEntry* found = nullptr;
        if (GetPortKind(text) == PORT_KIND_IP) {
            for (std::size_t i = 0; i < count && !found; ++i)
                if (portNamesAddress(queues[i].port, wanted))
                    found = &queues[i];
            // Runs only after no port name fitted, as it reads files and loads modules for each
            // queue. A pattern with a path in it skips this pass alone.
            for (std::size_t i = 0; i < count && !found && validPattern(pattern); ++i) {
                auto plugIn = capabilityPlugIn(queues[i], pattern, supportCode);
                if (plugIn && plugInNamesAddress(queues[i], *plugIn, wanted))
                    found = &queues[i];
            }
        } else {
            // Exact matches go first over all queues: with ports "LPT10" and "LPT1", the text
            // "LPT1" would otherwise pick "LPT10".
            for (std::size_t i = 0; i < count && !found; ++i)
                if (wanted == queues[i].port)
                    found = &queues[i];
            for (std::size_t i = 0; i < count && !found; ++i)
                if (std::strstr(queues[i].port, text))
                    found = &queues[i];
        }
        // The match points into the queue block, so the names must be copied out before the block
        // is freed.
        const BOOL result =
            found && copyOut(*found, printerOut, printerOutSize, portOut, portOutSize) ? 1 : 0;
        GlobalFreeExEx(queues);
        return result;
    });
}

SUITE_API BOOL DeviceDriverIsExist(const char* text, const char* capabilityPattern,
                                   const char* supportCode) {
    if (!text || !*text || !supportCode || !*supportCode)
        return 0;
    char printer[kNameRoom];
    char port[kNameRoom];
    // Both buffers have the size of the queue entry fields, so a queue that is found always fits.
    return GetLogicalPrinterAndPortName(text, capabilityPattern, supportCode, printer,
                                        sizeof printer, port, sizeof port);
}
