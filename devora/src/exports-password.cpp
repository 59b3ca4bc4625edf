// Administrator password: certification and change with commands built by the outside library
// cmdmaker (loaded from the suite folder for each use), and the password inquiry.
#include <cstring>
#include <vector>

#include "devora/devora.h"
#include "exports.h"
#include "platform/os/clock.h"
#include "platform/os/loader.h"

namespace devora {

namespace {

constexpr const char* kCmdMaker = "cmdmaker.dll";
// A new password is tried up to 5 times with a pause before each try, so an unconfirmed change
// takes at least 5 seconds.
constexpr int kSetPasswordChecks = 5;
constexpr uint32_t kSetPasswordPauseMs = 1000;

using CertificationBuilder = int (*)(const char*, int, BYTE*, int*);
using SettingBuilder = int (*)(const char*, int, const char*, int, BYTE*, int*);

// The terminating zero is not counted. The text must not be null, which the exports check before
// they get here.
int textLength(const char* text) {
    return static_cast<int>(std::strlen(text));
}

// Builds a command with one of cmdmaker's builders in its two steps (size, then the job).
template <typename Build>
std::optional<std::string> buildWithCmdMaker(const char* symbol, Build build) {
    // Kept in scope across both builder calls, because entry points into this library and may be
    // called only while it is loaded.
    platform::os::Module module(kCmdMaker);
    if (!module) {
        os::logMessage(os::LogLevel::Error, "devora",
                       "cannot load cmdmaker: " + platform::os::moduleLoadError());
        return std::nullopt;
    }
    void* entry = module.symbol<void*>(symbol);
    if (!entry) {
        os::logMessage(os::LogLevel::Error, "devora", std::string("cmdmaker lacks ") + symbol);
        return std::nullopt;
    }
    int size = 0;
    // The first call passes no output buffer and serves only to learn the size; its return value
    // is ignored.
    build(entry, nullptr, &size);
    if (size <= 0) {
        return std::nullopt;
    }
    std::vector<BYTE> buffer(static_cast<size_t>(size), 0);
    // The second call fills the buffer and returns the job's length. A length above the buffer is
    // rejected, since copying it would read past the end.
    int length = build(entry, buffer.data(), &size);
    if (length <= 0 || static_cast<size_t>(length) > buffer.size()) {
        return std::nullopt;
    }
    // Built with an explicit length, so zero bytes inside the job are kept.
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length));
}

std::optional<std::string> certificationCommand(const char* password) {
    // This text is the key for the symbol lookup and must match the library's exported name letter
    // for letter; respelling it here alone makes the lookup fail.
    return buildWithCmdMaker("MakePasswordCertificationCommnad",
                             [&](void* entry, BYTE* out, int* size) {
                                 // The lookup yields an untyped pointer, so nothing checks this
                                 // cast: the builder type must agree with the library's real
                                 // signature.
                                 return reinterpret_cast<CertificationBuilder>(entry)(
                                     password, textLength(password), out, size);
                             });
}

std::optional<std::string> settingCommand(const char* current, const char* next) {
    return buildWithCmdMaker("MakePasswordSettingCommnad", [&](void* entry, BYTE* out, int* size) {
        return reinterpret_cast<SettingBuilder>(entry)(current, textLength(current), next,
                                                       textLength(next), out, size);
    });
}

bool certify(const char* port, const char* password, const Timing& t) {
    auto command = certificationCommand(password);
    if (!command) {
        return false;
    }
    // The command is a finished job: its payload carries the password bytes and is sent as
    // built, without tag expansion.
    ExchangeResult result = exchangeAnswer(makeExchange(
        port, std::move(*command), t.timeoutMs, t.retry, t.intervalMs, DumpSecret::PasswordJob));
    // The second byte of the answer carries the verdict, and only 0x01 counts as accepted. The
    // length test comes first, so an answer of one byte is a refusal and not a read past the end.
    return result.ok() && result.reply.size() >= 2 &&
           static_cast<unsigned char>(result.reply[1]) == 0x01;
}

} // namespace

} // namespace devora

using namespace devora;

SUITE_API BOOL Devora_PasswordCertification(const char* port, const char* password,
                                            int32_t timeoutMs, int32_t retry, int32_t intervalMs) {
    return guarded("Devora_PasswordCertification", [&] {
        if (exportsRefused() || !hasText(port) || !password) {
            return false;
        }
        return certify(port, password, Timing{timeoutMs, retry, intervalMs});
    });
}

SUITE_API BOOL Devora_SetPassword(const char* port, const char* currentPassword,
                                  const char* newPassword, int32_t timeoutMs, int32_t retry,
                                  int32_t intervalMs) {
    return guarded("Devora_SetPassword", [&] {
        if (exportsRefused() || !hasText(port) || !currentPassword || !newPassword) {
            return false;
        }
        // Built before the port is touched, so a missing library or a refused build leaves the
        // device unchanged.
        auto command = settingCommand(currentPassword, newPassword);
        if (!command) {
            return false;
        }
        Timing t{timeoutMs, retry, intervalMs};
        // Success here means only that the job was written in full. Whether the device took the
        // new password is found out by the checks below.
        if (!exchangeWrite(makeExchange(port, std::move(*command), timeoutMs, retry, intervalMs,
                                        DumpSecret::PasswordJob))) {
            return false;
        }
        // Each check is a complete certification with the new password, with its own opening of
        // the port and its own retries. False after the last one means the change was not
        // confirmed, not that the old password still holds.
        for (int check = 0; check < kSetPasswordChecks; ++check) {
            os::sleepMs(kSetPasswordPauseMs);
            if (certify(port, newPassword, t)) {
                return true;
            }
        }
        return false;
    });
}

SUITE_API BOOL Devora_GetPassword(const char* port, char* buffer, int32_t bufferSize,
                                  int32_t timeoutMs, int32_t retry, int32_t intervalMs) {
    return guarded("Devora_GetPassword", [&] {
        if (exportsRefused() || !hasText(port) || !buffer || bufferSize <= 0) {
            return false;
        }
        ExchangeResult result = exchangeAnswer(makeExchange(
            port, commandJob({formatText(kDinquireTemplate, "QORADMINISTRATORPASSWORD")}),
            timeoutMs, retry, intervalMs, DumpSecret::PasswordAnswer));
        // Keeps the text before the first carriage return: "abc\r\n" becomes "abc". Without one,
        // find returns npos and the whole reply stays.
        if (result.ok()) {
            result.reply = result.reply.substr(0, result.reply.find('\r'));
        }
        // The text is handed on with its terminator, so it must fit below the size.
        size_t length = 0;
        const size_t size = sizeOf(bufferSize);
        // deliverToBuffer zeroes the buffer and accepts a reply that fills it. With size 8, a text
        // of 7 characters passes and keeps a zero behind it, while one of 8 is refused here.
        bool ok = deliverToBuffer(result, buffer, size, &length) && length < size;
        // A text that filled the buffer has already been copied by now, so it is wiped before
        // failure is reported.
        if (!ok) {
            std::memset(buffer, 0, size);
        }
        std::fill(result.reply.begin(), result.reply.end(), '\0');
        return ok;
    });
}
