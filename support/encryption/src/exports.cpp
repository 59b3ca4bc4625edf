// The exports of Encryption: argument checks and the size-query contract around the shared
// obfuscation and job code.
#include "encryption/encryption.h"
#include "encryption/password-job.h"
#include "platform/os/export-guard.h"

#include <climits>
#include <string_view>

namespace encryption {
namespace {

// A view of the caller's bytes, not a copy. len must already be known to be positive, since a
// negative one would turn into a huge size.
std::string_view bytesOf(const BYTE* p, int len) {
    return {reinterpret_cast<const char*>(p), static_cast<size_t>(len)};
}

// A password argument the builders take: given, a positive length, not an empty text.
bool validPassword(const BYTE* p, int len) {
    // The order matters: p[0] may be read only once p is known to be given and to hold at least
    // one byte. A zero byte further on is accepted.
    return p != nullptr && len > 0 && p[0] != 0;
}

bool validMode(int mode) {
    return mode == ENCRYPTION_MODE_COPY || mode == ENCRYPTION_MODE_SCRAMBLE;
}

} // namespace
} // namespace encryption

SUITE_API int Encryption(const BYTE* in, int len, BYTE* out, int* outSize, ENCRYPTION_MODE mode) {
    using namespace encryption;
    return platform::os::guarded<int>(platform::os::kResultOnly, ENCRYPTION_ERROR_PARAMETER, [&] {
        // These checks come before the mode's, so a call with both a missing input and an unknown
        // mode answers ENCRYPTION_ERROR_PARAMETER.
        if (in == nullptr || in[0] == 0 || len <= 0 || outSize == nullptr) {
            return ENCRYPTION_ERROR_PARAMETER;
        }
        if (!validMode(mode)) {
            return ENCRYPTION_ERROR_MODE;
        }
        // Mode 1 doubles the length, and the result must still fit the int behind outSize:
        // 1,073,741,823 bytes become 2,147,483,646, and one byte more would overflow.
        if (mode == ENCRYPTION_MODE_SCRAMBLE && len > INT_MAX / 2) {
            return ENCRYPTION_ERROR_PARAMETER;
        }
        const size_t needed = transformedLength(static_cast<size_t>(len), mode);
        if (out == nullptr || *outSize < 0 || static_cast<size_t>(*outSize) < needed) {
            *outSize = static_cast<int>(needed);
            return 0;
        }
        const auto transformed = obfuscate(bytesOf(in, len), mode);
        return transformed ? deliver(*transformed, needed, out, outSize)
                           : ENCRYPTION_ERROR_PARAMETER;
    });
}

SUITE_API int Decryption(const BYTE* in, int len, BYTE* out, int* outSize, ENCRYPTION_MODE mode) {
    using namespace encryption;
    return platform::os::guarded<int>(platform::os::kResultOnly, ENCRYPTION_ERROR_PARAMETER, [&] {
        // Unlike Encryption, this takes input that starts with a zero byte.
        if (in == nullptr || len <= 0 || outSize == nullptr) {
            return ENCRYPTION_ERROR_PARAMETER;
        }
        if (!validMode(mode)) {
            return ENCRYPTION_ERROR_MODE;
        }
        // The division drops an odd last byte: 7 bytes in mode 1 need 3.
        const size_t needed =
            mode == ENCRYPTION_MODE_COPY ? static_cast<size_t>(len) : static_cast<size_t>(len) / 2;
        if (out == nullptr || *outSize < 0 || static_cast<size_t>(*outSize) < needed) {
            *outSize = static_cast<int>(needed);
            return 0;
        }
        const auto plain = deobfuscate(bytesOf(in, len), mode);
        if (!plain) {
            return ENCRYPTION_ERROR_PARAMETER;
        }
        if (mode == ENCRYPTION_MODE_COPY) {
            // deliver zero-fills out over the whole *outSize before copying, which mode 1 must not
            // do.
            return deliver(*plain, needed, out, outSize);
        }
        // Mode 1 writes only the decoded bytes: the rest of out is left as it was.
        for (size_t i = 0; i < plain->size(); ++i) {
            out[i] = static_cast<BYTE>((*plain)[i]);
        }
        return static_cast<int>(plain->size());
    });
}

SUITE_API int MakePasswordCertificationCommnad(const BYTE* password, int len, BYTE* out,
                                               int* outSize, ENCRYPTION_MODE mode) {
    using namespace encryption;
    return platform::os::guarded<int>(platform::os::kResultOnly, ENCRYPTION_ERROR_PARAMETER, [&] {
        // A bad mode is answered with -1 here, not with ENCRYPTION_ERROR_MODE as in Encryption and
        // Decryption.
        if (!validPassword(password, len) || outSize == nullptr || !validMode(mode)) {
            return ENCRYPTION_ERROR_PARAMETER;
        }
        const size_t n = transformedLength(static_cast<size_t>(len), mode);
        // The job is built even for a size query, so a password that is too long gets -1 instead
        // of a size. In mode 1 that starts at 128 bytes, which become 256 and no longer fit the
        // length byte.
        const auto bytes = certificationJob(bytesOf(password, len), mode);
        if (!bytes) {
            return ENCRYPTION_ERROR_PARAMETER;
        }
        // The buffer is measured against the bound, not the job's own length: 8 bytes in mode 1
        // give n = 16 and need 96. The result is the number of bytes really in the job.
        return deliver(*bytes, certificationJobBound(n), out, outSize);
    });
}

SUITE_API int MakePasswordSettingCommnad(const BYTE* oldPassword, int oldLen,
                                         const BYTE* newPassword, int newLen, BYTE* out,
                                         int* outSize, ENCRYPTION_MODE mode) {
    using namespace encryption;
    return platform::os::guarded<int>(platform::os::kResultOnly, ENCRYPTION_ERROR_PARAMETER, [&] {
        if (!validPassword(oldPassword, oldLen) || !validPassword(newPassword, newLen) ||
            outSize == nullptr || !validMode(mode)) {
            return ENCRYPTION_ERROR_PARAMETER;
        }
        // Each password has its own length byte, so the limit of 255 holds for each one and not
        // for their sum.
        const size_t nOld = transformedLength(static_cast<size_t>(oldLen), mode);
        const size_t nNew = transformedLength(static_cast<size_t>(newLen), mode);
        const auto bytes =
            settingJob(bytesOf(oldPassword, oldLen), bytesOf(newPassword, newLen), mode);
        if (!bytes) {
            return ENCRYPTION_ERROR_PARAMETER;
        }
        // In mode 1 an old password of 4 bytes and a new one of 6 become 8 and 12, so the size
        // asked for is 81 + 8 + 12 = 101.
        return deliver(*bytes, settingJobBound(nOld, nNew), out, outSize);
    });
}
