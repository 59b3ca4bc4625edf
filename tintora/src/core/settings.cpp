// Tintora's settings files.
#include "settings.h"

#include <vector>

#include "tools/ini.h"
#include "tools/text.h"

namespace tintora {

namespace {

// Reads the program's and the suite's INI settings as typed values and stores the window position.
// Text lookups share iniText, whose result currentPart and targetName then split at a comma.
// Nothing is cached here, so each call asks the file again. A setting that cannot be used comes
// back as an empty optional, empty text, zero or the caller's default, so callers have no error
// code to check.
constexpr DWORD kValueSize = 512;

std::string iniText(const char* file, const char* section, const std::string& key) {
    // Zeroed first, so the result is empty text if the call writes nothing into it.
    char value[kValueSize] = {};
    GetFileValueString(file, section, key.c_str(), "", value, sizeof value);
    return value;
}

// The current part of a "default,current" pair as a number; 0 without "," or for a non-digit.
int currentPart(const char* key) {
    std::string value = iniText(kBrisoltIni, "Communication_Info", key);
    size_t comma = value.find(',');
    if (comma == std::string::npos) {
        return 0;
    }
    // For "5,7" the comma is at 1, so the text from 2 on, "7", is converted and the default 5 is
    // ignored.
    std::string current = value.substr(comma + 1);
    return ChangeAsciiToBin(current.c_str(), static_cast<int>(current.size()));
}

} // namespace

std::optional<CommandLine> splitCommandLine(std::string_view line) {
    if (line.empty()) {
        return std::nullopt;
    }
    CommandLine out;
    size_t comma = line.find(',');
    out.model = std::string(line.substr(0, comma));
    // "M1," sets hasAddress with an empty address, while "M1" leaves it false. Later commas belong
    // to the address: "M1,a,b" gives "a,b".
    if (comma != std::string_view::npos) {
        out.address = std::string(line.substr(comma + 1));
        out.hasAddress = true;
    }
    return out;
}

std::optional<std::string> targetName(const std::string& model) {
    if (model.empty()) {
        return std::nullopt;
    }
    std::string value = iniText(kBrisoltIni, "Target", model);
    // Without a comma, find gives npos and substr keeps the whole value.
    std::string target = value.substr(0, value.find(','));
    if (target.empty()) {
        return std::nullopt;
    }
    return target;
}

COMM_TIMING communicationTiming() {
    COMM_TIMING timing = {};
    // A pair "30,45" gives 45 seconds, so 45000 ms; the retry count below has no unit and is not
    // scaled.
    timing.timeoutMs = currentPart("CommunicationTimeOut") * 1000;
    timing.retryCount = currentPart("RetryCount");
    timing.retryIntervalMs = currentPart("RetryInterval") * 1000;
    return timing;
}

WindowPosition readWindowPosition() {
    WindowPosition pos;
    // A missing key gives 0, which places the window at the corner; it does not ask for centring,
    // which needs 100 in both values.
    pos.left = GetFileValueInt(kTintoraIni, kMainSection, "WindowPos_Left", 0);
    pos.top = GetFileValueInt(kTintoraIni, kMainSection, "WindowPos_Top", 0);
    return pos;
}

bool writeWindowPosition(int left, int top) {
    // Both writes run before the results are combined, so a failure on the left value does not
    // skip the top one.
    bool leftWritten = WriteFileValueInt(kTintoraIni, kMainSection, "WindowPos_Left", left) == 1;
    bool topWritten = WriteFileValueInt(kTintoraIni, kMainSection, "WindowPos_Top", top) == 1;
    return leftWritten && topWritten;
}

std::string aboutVersion() {
    return iniText(kTintoraIni, kMainSection, "Version");
}

std::string companyName() {
    return iniText(kBrisoltIni, "Common_Info", "CompanyName");
}

std::string tintoraText(const char* section, const std::string& key) {
    return iniText(kTintoraIni, section, key);
}

int tintoraInt(const char* section, const std::string& key, int def) {
    return GetFileValueInt(kTintoraIni, section, key.c_str(), def);
}

std::optional<std::string> suiteFilePath(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') {
        return std::nullopt;
    }
    size_t start = 0;
    // Checks the name part by part, split at either slash, so "a/../b" is refused but "a..b" is a
    // plain name. After a trailing slash start equals the size, which still gives one last, empty
    // part.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        std::string part = name.substr(start, end == std::string::npos ? end : end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    std::vector<char> path(4096, '\0');
    GetFilePath(name.c_str(), path.data(), static_cast<DWORD>(path.size()));
    // An empty buffer after the call counts as no path.
    if (!path[0]) {
        return std::nullopt;
    }
    return std::string(path.data());
}

} // namespace tintora
