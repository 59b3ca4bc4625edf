// The fuzz entry point: the profile files' promises, for the fixed-seed test and for libFuzzer.
#include "profile-fuzz-target.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/os/profile.h"
#include "testsupport/fuzz-driver.h"

namespace profile_fuzz {
namespace {

namespace os = platform::os;

// Turns arbitrary bytes into a profile file and runs the reading, listing and writing calls over
// it, returning the first broken promise as text. One file path is kept for the whole process, and
// each input replaces the content left by the one before, including the key the check itself
// wrote.
const std::string& filePath() {
    static const testsupport::FuzzFile file("fuzz.ini");
    return file.path();
}

} // namespace

std::string check(const uint8_t* data, size_t size) {
    const std::string& path = filePath();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    std::vector<std::string> sections = os::profileSections(path);
    // At most 8 sections with 8 keys each are followed up, which bounds the file reads that one
    // input can cause.
    if (sections.size() > 8) {
        sections.resize(8);
    }
    for (const std::string& section : sections) {
        std::vector<std::string> keys = os::profileKeys(path, section);
        if (keys.size() > 8) {
            keys.resize(8);
        }
        for (const std::string& key : keys) {
            if (!os::profileValue(path, section, key)) {
                return "a listed key that does not read";
            }
            if (os::profileValueLine(path, section, key) == 0) {
                return "a listed key without its line";
            }
        }
        // A null key asks for the list of keys. Each array has exactly the size passed on, so a
        // memory checker can notice a write past its end.
        for (DWORD bufferSize : {DWORD{1}, DWORD{2}, DWORD{9}}) {
            std::unique_ptr<char[]> out(new char[bufferSize]);
            const DWORD n = os::getPrivateProfileString(section.c_str(), nullptr, "", out.get(),
                                                        bufferSize, path.c_str());
            if (n >= bufferSize && bufferSize > 0) {
                return "a key list longer than its buffer";
            }
            os::getPrivateProfileSection(section.c_str(), out.get(), bufferSize, path.c_str());
        }
        os::getPrivateProfileInt(section.c_str(), "K", 7, path.c_str());
    }
    os::profileMalformedLines(path);
    // A refused write is no failure, as some contents cannot be rewritten; only a write that
    // reports success must read back.
    if (os::setProfileValue(path, "FuzzWrite", "Written", "value") &&
        os::profileValue(path, "FuzzWrite", "Written") != "value") {
        return "a written value that does not read back";
    }
    return "";
}

} // namespace profile_fuzz

SUITE_FUZZ_ENTRY_POINT(profile_fuzz::check)
