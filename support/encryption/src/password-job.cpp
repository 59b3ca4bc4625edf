// Byte obfuscation and the two password jobs, shared by Encryption and cmdmaker.
#include "encryption/password-job.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "pjlframe/framing.h"

namespace encryption {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr std::string_view kJobLine = "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\" SIZE=";
constexpr unsigned char kCertifyRequest = 0x01;
constexpr unsigned char kSetRequest = 0x02;
constexpr size_t kMaxTransformed = 255;

// A mask byte for c that keeps the pair free of zero bytes and CR.
unsigned char maskFor(unsigned char c) {
    // One engine per thread, seeded on first use, so concurrent calls need no lock. The
    // distribution works on int because the standard does not allow it a character type.
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int> byte(1, 255);
    for (;;) {
        const auto m = static_cast<unsigned char>(byte(engine));
        // m != c keeps m ^ c from being zero. At most three of the 255 candidates are rejected (c,
        // CR and c ^ CR), so the loop rarely repeats.
        if (m != c && m != kCr && static_cast<unsigned char>(m ^ c) != kCr) {
            return m;
        }
    }
}

bool validMode(int mode) {
    return mode == 0 || mode == 1;
}

// The job around a request: UEL, the job line with SIZE = request length, CR LF, request, UEL.
std::string job(const std::string& request) {
    std::string out(pjlframe::kExitSequence);
    out += kJobLine;
    out += std::to_string(request.size());
    out += pjlframe::kLineEnd;
    out += request;
    out += pjlframe::kExitSequence;
    return out;
}

} // namespace

std::optional<std::string> obfuscate(std::string_view in, int mode) {
    if (!validMode(mode)) {
        return std::nullopt;
    }
    if (mode == 0) {
        return std::string(in);
    }
    std::string out;
    out.reserve(in.size() * 2);
    for (char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        const unsigned char m = maskFor(c);
        out.push_back(static_cast<char>(m));
        out.push_back(static_cast<char>(m ^ c));
    }
    return out;
}

std::optional<std::string> deobfuscate(std::string_view in, int mode) {
    if (!validMode(mode)) {
        return std::nullopt;
    }
    if (mode == 0) {
        return std::string(in);
    }
    // Halving rounds down, so an odd last byte is dropped: 7 bytes decode to 3.
    std::string out(in.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>(in[2 * i] ^ in[2 * i + 1]);
    }
    return out;
}

size_t transformedLength(size_t len, int mode) {
    switch (mode) {
    case 0:
        return len;
    case 1:
        return 2 * len;
    default:
        return 0;
    }
}

// Two UELs, the job line, at most three SIZE digits, CR LF and the fixed request bytes.
size_t certificationJobBound(size_t transformedLength) {
    // The parts add up to 18 + 53 + 3 + 2 + 3 = 79 bytes beside the password, so the bound exceeds
    // the longest job by one.
    return 80 + transformedLength;
}
size_t settingJobBound(size_t oldTransformed, size_t newTransformed) {
    return 81 + oldTransformed + newTransformed;
}

std::optional<std::string> certificationJob(std::string_view password, int mode) {
    // The length travels in one byte, so the form may not exceed 255: in mode 1, 127 characters
    // give 254 and pass, 128 give 256 and are refused before any masks are drawn.
    if (transformedLength(password.size(), mode) > kMaxTransformed) {
        return std::nullopt;
    }
    const auto transformed = obfuscate(password, mode);
    if (!transformed || transformed->size() > kMaxTransformed) {
        return std::nullopt;
    }
    std::string request;
    request.push_back(static_cast<char>(kCertifyRequest));
    request.push_back(static_cast<char>(mode));
    request.push_back(static_cast<char>(transformed->size()));
    request += *transformed;
    return job(request);
}

std::optional<std::string> settingJob(std::string_view oldPassword, std::string_view newPassword,
                                      int mode) {
    if (transformedLength(oldPassword.size(), mode) > kMaxTransformed ||
        transformedLength(newPassword.size(), mode) > kMaxTransformed) {
        return std::nullopt;
    }
    const auto oldForm = obfuscate(oldPassword, mode);
    const auto newForm = obfuscate(newPassword, mode);
    if (!oldForm || !newForm || oldForm->size() > kMaxTransformed ||
        newForm->size() > kMaxTransformed) {
        return std::nullopt;
    }
    std::string request;
    request.push_back(static_cast<char>(kSetRequest));
    request.push_back(static_cast<char>(mode));
    request.push_back(static_cast<char>(oldForm->size()));
    request += *oldForm;
    request.push_back(static_cast<char>(newForm->size()));
    request += *newForm;
    return job(request);
}

// outSize must not be null, and needed must be at least bytes.size(), since only needed is
// compared with the buffer. The return value is the true length, while *outSize stays as the
// caller set it.
int deliver(const std::string& bytes, size_t needed, unsigned char* out, int* outSize) {
    if (out == nullptr || *outSize < 0 || static_cast<size_t>(*outSize) < needed) {
        *outSize = static_cast<int>(needed);
        return 0;
    }
    std::memset(out, 0, static_cast<size_t>(*outSize));
    std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

} // namespace encryption
