// The fuzz entry point: the INI exports' promises, for the fixed-seed test and for libFuzzer.
#include "ini-fuzz-target.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "testsupport/fuzz-driver.h"
#include "tools/ini.h"
#include "tools/semaphore.h"

namespace tools_ini_fuzz {
namespace {

const std::string& filePath() {
    static const testsupport::FuzzFile file("fuzz.ini");
    static const bool begun = (SemaphoreControlBegin(), true);
    (void)begun;
    return file.path();
}

// The names in square brackets at the starts of the text's lines (at most a few).
std::vector<std::string> sectionNames(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = 0; (at = text.find('[', at)) != std::string::npos && names.size() < 6; ++at) {
        const size_t close = text.find(']', at);
        if (close == std::string::npos || close - at > 64) {
            break;
        }
        if (at == 0 || text[at - 1] == '\r' || text[at - 1] == '\n') {
            names.push_back(text.substr(at + 1, close - at - 1));
        }
    }
    names.emplace_back("S");
    return names;
}

// The text of a buffer the export filled: it must stay terminated within its size.
bool terminated(const char* out, size_t size) {
    return std::memchr(out, '\0', size) != nullptr;
}

} // namespace

std::string check(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string& path = filePath();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    for (const std::string& section : sectionNames(text)) {
        if (section.empty() || section.find('\0') != std::string::npos) {
            continue; // the exports refuse it and leave the buffer alone
        }
        for (size_t bufferSize : {size_t{1}, size_t{8}, size_t{300}}) {
            // A buffer of exactly that size, so that a write past it is seen.
            std::unique_ptr<char[]> out(new char[bufferSize]);
            const int keys = GetPrivateProfileStrEx(section.c_str(), nullptr, nullptr, out.get(),
                                                    static_cast<DWORD>(bufferSize), path.c_str());
            if (keys < 0 || static_cast<size_t>(keys) >= bufferSize + 1) {
                return "a key list longer than its buffer";
            }
            for (const char* key : {"K", "Key", ""}) {
                const int n =
                    GetPrivateProfileStrEx(section.c_str(), *key ? key : nullptr, "d", out.get(),
                                           static_cast<DWORD>(bufferSize), path.c_str());
                if (n < 0 || static_cast<size_t>(n) >= bufferSize + 1 ||
                    !terminated(out.get(), bufferSize)) {
                    return "a value longer than its buffer";
                }
            }
        }
        GetPrivateProfileIntEx(section.c_str(), "K", 7, path.c_str());
    }
    // A key written into a section of its own, which the file then holds, reads back.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[FuzzWrite]\r\n" << text;
    if (text.find('\0') == std::string::npos &&
        WritePrivateProfileStrEx("FuzzWrite", "Written", "value", path.c_str())) {
        char out[16] = {};
        GetPrivateProfileStrEx("FuzzWrite", "Written", "", out, sizeof out, path.c_str());
        if (std::string(out) != "value") {
            return "a written key that does not read back";
        }
    }
    return "";
}

} // namespace tools_ini_fuzz

SUITE_FUZZ_ENTRY_POINT(tools_ini_fuzz::check)
