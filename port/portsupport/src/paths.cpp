// Path and file helpers: the suite folder (the executables' folder), the common folder, and the
// look-up of modules beside the programs and in a printer driver's folder.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "internal.h"
#include "platform/os/loader.h"
#include "platform/os/runtime.h"
#include "platform/spooler/spooler.h"
#include "portsupport/portsupport.h"

namespace portsupport::detail {
namespace {

namespace fs = std::filesystem;

// A module or file name that names nothing outside its folder.
bool isBareName(std::string_view name) {
    return platform::os::isBareFileName(name) && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

// The file a name stands for in folder: the module file it resolves to (lib<stem>.so), else the
// name itself; empty when neither exists.
std::string findInFolder(const fs::path& folder, std::string_view name) {
    if (folder.empty())
        return {};
    if (auto module = platform::os::resolveModuleName(name)) {
        fs::path candidate = folder / module->filename();
        if (fileReadable(candidate.string()))
            return candidate.string();
    }
    fs::path candidate = folder / std::string(name);
    if (fileReadable(candidate.string()))
        return candidate.string();
    return {};
}

// The end of the module look-ups: the path found (copied to path) or a failure with the last error
// kErrorFileNotFound.
BOOL reportFound(const std::string& found, char* path) {
    if (found.empty() || !copyText(path, PORTSUPPORT_PATH_SIZE, found)) {
        platform::os::setLastError(platform::os::kErrorFileNotFound);
        return FALSE;
    }
    return TRUE;
}

// The start of the module look-ups: the path out emptied, the name checked to be bare.
bool acceptName(const char* name, char* path) {
    if (path)
        path[0] = '\0';
    if (!name || !path || !isBareName(name)) {
        platform::os::setLastError(platform::os::kErrorInvalidName);
        return false;
    }
    return true;
}

std::string driverFolder(const char* printer) {
    if (!printer || !*printer)
        return {};
    auto info = platform::spooler::driverInfo(printer);
    if (!info)
        return {};
    return fs::path(info->driverPath).parent_path().string();
}

} // namespace
} // namespace portsupport::detail

using namespace portsupport::detail;

SUITE_API BOOL FileExistCheck(const char* path) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL { return path && fileReadable(path); });
}

SUITE_API BOOL LibraryExistCheck(const char* name) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!name || !*name)
            return FALSE;
        const std::string_view n = name;
        if (n.find('/') != std::string_view::npos)
            return fileReadable(name);
        if (!isBareName(n))
            return FALSE;
        if (!findInFolder(platform::os::suiteFolder(), n).empty())
            return TRUE;
        const char* searchPath = std::getenv("PATH");
        std::string_view rest = searchPath ? searchPath : "";
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            std::string_view dir = rest.substr(0, colon);
            if (!dir.empty() && fileReadable((fs::path(std::string(dir)) / name).string()))
                return TRUE;
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
        return FALSE;
    });
}

SUITE_API BOOL GetExecutePath(char* buffer) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!buffer)
            return FALSE;
        buffer[0] = '\0';
        const fs::path folder = platform::os::suiteFolder();
        return !folder.empty() && copyText(buffer, PORTSUPPORT_PATH_SIZE, folder.string());
    });
}

SUITE_API BOOL GetCommonPath(char* buffer) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!buffer)
            return FALSE;
        const std::string company =
            selectInformation(SELECT_INFO_COMPANY_NAME).value_or(PORTSUPPORT_DEFAULT_COMPANY);
        if (!isBareName(company)) {
            buffer[0] = '\0';
            return FALSE;
        }
        return copyText(buffer, PORTSUPPORT_PATH_SIZE, "/opt/" + company + "/Common");
    });
}

SUITE_API BOOL ExistCheckApplicationModule(const char* name, char* path) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!acceptName(name, path))
            return FALSE;
        std::string found = findInFolder(platform::os::suiteFolder(), name);
        if (found.empty()) {
            char common[PORTSUPPORT_PATH_SIZE];
            if (GetCommonPath(common))
                found = findInFolder(common, name);
        }
        return reportFound(found, path);
    });
}

SUITE_API BOOL GetDriverPath(const char* printer, char* buffer, DWORD* length) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (length)
            *length = 0;
        if (!buffer || !length)
            return FALSE;
        buffer[0] = '\0';
        const std::string folder = driverFolder(printer);
        if (folder.empty() || !copyText(buffer, PORTSUPPORT_PATH_SIZE, folder))
            return FALSE;
        *length = static_cast<DWORD>(folder.size());
        return TRUE;
    });
}

SUITE_API BOOL ExistCheckDriverModule(const char* printer, const char* name, char* path) {
    return guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!acceptName(name, path))
            return FALSE;
        return reportFound(findInFolder(driverFolder(printer), name), path);
    });
}
