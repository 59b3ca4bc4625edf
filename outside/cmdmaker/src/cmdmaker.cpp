// The password-command library: the mode setting and the two-step size contract around the
// shared password-job builders.
#include "cmdmaker/cmdmaker.h"

#include "encryption/password-job.h"
#include "platform/os/export-guard.h"
#include "platform/os/log.h"
#include "platform/os/profile.h"

#include <optional>
#include <string>
#include <string_view>

namespace cmdmaker {
namespace {

// Builds the two password jobs and hands them over by the size-then-fill contract. Each export
// checks its arguments, reads the mode from the ini file, lets the encryption builders make the
// job and passes it to deliverJob. Refusals and exceptions both end in fail, so the caller sees
// one kind of failure: result 0 with a size of 0. No state is kept between calls, so the second
// step repeats all the work of the first.
constexpr const char* kModule = "cmdmaker";
constexpr const char* kIniFile = "cmdmaker.ini";
constexpr int kDefaultMode = 1;

// The mode of cmdmaker.ini [Password] Mode; nothing when the value is neither 0 nor 1.
std::optional<int> configuredMode() {
    // A missing or empty value means mode 1. The text is compared whole, so "01" or "2" is logged
    // and refused instead of falling back to the default.
    const auto value = platform::os::profileValue(kIniFile, "Password", "Mode");
    if (!value || value->empty()) {
        return kDefaultMode;
    }
    if (*value == "0") {
        return 0;
    }
    if (*value == "1") {
        return 1;
    }
    platform::os::logMessage(platform::os::LogLevel::Error, kModule,
                             "cmdmaker.ini [Password] Mode must be 0 or 1, not \"" + *value + "\"");
    return std::nullopt;
}

// A length of 0 is valid, but the pointer must be non-null even then.
bool validText(const char* p, int len) {
    return p != nullptr && len >= 0;
}

// Call this only after validText: a length of -1 would turn into a huge size. The view refers to
// the caller's memory, and the length alone ends it, not a zero byte.
std::string_view textOf(const char* p, int len) {
    return {p, static_cast<size_t>(len)};
}

// A null outSize is itself one of the refused arguments, so it is checked before the size is
// cleared.
int fail(int* outSize) {
    if (outSize != nullptr) {
        *outSize = 0;
    }
    return 0;
}

// Hands a built job over under the two-step contract.
int deliverJob(const std::optional<std::string>& job, size_t bound, BYTE* out, int* outSize) {
    // The job is built even when only the size is asked for, so a password that is too long
    // already fails at the first step.
    if (!job) {
        platform::os::logMessage(platform::os::LogLevel::Error, kModule,
                                 "password too long for the job's length byte");
        return fail(outSize);
    }
    return encryption::deliver(*job, bound, out, outSize);
}

} // namespace
} // namespace cmdmaker

SUITE_API int MakePasswordCertificationCommnad(const char* password, int len, BYTE* out,
                                               int* outSize) {
    using namespace cmdmaker;
    // An exception fails the call as a refused argument does.
    const std::optional<int> made = platform::os::guarded<std::optional<int>>(
        platform::os::kResultOnly, std::nullopt, [&]() -> std::optional<int> {
            if (!validText(password, len) || outSize == nullptr) {
                return fail(outSize);
            }
            // The mode is read again on each call. It must not change between the two steps, or
            // the size learned first may not fit the job built second.
            const auto mode = configuredMode();
            if (!mode) {
                return fail(outSize);
            }
            // The bound depends on the length in which the password travels in this mode, not on
            // len itself.
            const size_t n = encryption::transformedLength(static_cast<size_t>(len), *mode);
            return deliverJob(encryption::certificationJob(textOf(password, len), *mode),
                              encryption::certificationJobBound(n), out, outSize);
        });
    // A result of 0 also answers a successful size query, so an exception is told apart by the
    // empty optional. Only then is fail called here, to clear a size that may have been left
    // unset.
    return made ? *made : fail(outSize);
}

SUITE_API int MakePasswordSettingCommnad(const char* oldPassword, int oldLen,
                                         const char* newPassword, int newLen, BYTE* out,
                                         int* outSize) {
    using namespace cmdmaker;
    // An exception fails the call as a refused argument does.
    const std::optional<int> made = platform::os::guarded<std::optional<int>>(
        platform::os::kResultOnly, std::nullopt, [&]() -> std::optional<int> {
            // Both passwords must pass before either is used. An empty old password is allowed,
            // but it needs a non-null pointer and length 0.
            if (!validText(oldPassword, oldLen) || !validText(newPassword, newLen) ||
                outSize == nullptr) {
                return fail(outSize);
            }
            const auto mode = configuredMode();
            if (!mode) {
                return fail(outSize);
            }
            // The two lengths are transformed separately, since the bound of the setting job takes
            // one for each password.
            const size_t nOld = encryption::transformedLength(static_cast<size_t>(oldLen), *mode);
            const size_t nNew = encryption::transformedLength(static_cast<size_t>(newLen), *mode);
            return deliverJob(encryption::settingJob(textOf(oldPassword, oldLen),
                                                     textOf(newPassword, newLen), *mode),
                              encryption::settingJobBound(nOld, nNew), out, outSize);
        });
    return made ? *made : fail(outSize);
}
