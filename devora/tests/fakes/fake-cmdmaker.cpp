// A password-command library for Devora's tests: the jobs in the copied (mode 0) form, so a
// test can see where the password bytes travel.
#include <cstring>
#include <string>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

namespace {

const std::string kUel = "\x1b%-12345X";

int deliver(const std::string& job, BYTE* out, int* outSize) {
    if (!outSize) {
        return 0;
    }
    if (!out || *outSize < static_cast<int>(job.size())) {
        *outSize = static_cast<int>(job.size()) + 8;
        return 0;
    }
    std::memset(out, 0, static_cast<size_t>(*outSize));
    std::memcpy(out, job.data(), job.size());
    return static_cast<int>(job.size());
}

std::string header(size_t size) {
    return kUel + "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=" + std::to_string(size) +
           "\r\n";
}

} // namespace

extern "C" SUITE_EXPORT int MakePasswordCertificationCommnad(const char* password, int len,
                                                             BYTE* out, int* outSize) {
    if (!password || len < 0) {
        return 0;
    }
    std::string payload = std::string("\x01\x00", 2) + static_cast<char>(len) +
                          std::string(password, static_cast<size_t>(len));
    return deliver(header(payload.size()) + payload + kUel, out, outSize);
}

extern "C" SUITE_EXPORT int MakePasswordSettingCommnad(const char* oldPassword, int oldLen,
                                                       const char* newPassword, int newLen,
                                                       BYTE* out, int* outSize) {
    if (!oldPassword || !newPassword || oldLen < 0 || newLen < 0) {
        return 0;
    }
    std::string payload = std::string("\x02\x00", 2) + static_cast<char>(oldLen) +
                          std::string(oldPassword, static_cast<size_t>(oldLen)) +
                          static_cast<char>(newLen) +
                          std::string(newPassword, static_cast<size_t>(newLen));
    return deliver(header(payload.size()) + payload + kUel, out, outSize);
}
