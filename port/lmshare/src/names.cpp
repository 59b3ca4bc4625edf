// Object names of a port's block, mutex and holder table.
#include "names.h"

#include "lmshare/lmshare.h"
#include "platform/os/runtime.h"
#include "platform/spooler/spooler.h"

namespace lmshare {

namespace {
constexpr std::string_view kBlockPrefix = "VerIrid_Halwyn_MON_SHEARD_INF_";
constexpr std::string_view kMutexPrefix = "VQLMSHIFLCMUTEX_";
constexpr std::string_view kHoldersPrefix = "VQLMSHHOLDERS_";
} // namespace

// Without a comma, find returns npos and substr keeps the whole text; "A,B" gives "A".
std::string portKey(std::string_view port) {
    return platform::spooler::canonicalPortKey(port.substr(0, port.find(',')));
}

std::optional<ObjectNames> objectNamesForPort(std::string_view port) {
    std::string cut = portKey(port);
    // The length is measured on the key before escaping, so the finished object names can be
    // longer than this limit.
    if (cut.empty() || cut.size() > LMSHARE_MAX_PORT_NAME) {
        return std::nullopt;
    }
    // The bytes are read as unsigned, because a signed char of 0x80 or above would be negative and
    // fail the test for control characters.
    for (unsigned char c : cut) {
        if (c < 0x20 || c == 0x7F) {
            return std::nullopt;
        }
    }
    const std::string escaped = platform::os::escapeObjectName(cut);
    ObjectNames names;
    // Keeps the caller's full text, including any ports after the comma.
    names.port = std::string(port);
    names.key = cut;
    names.block = std::string(kBlockPrefix) + escaped;
    names.mutex = std::string(kMutexPrefix) + escaped;
    names.holders = std::string(kHoldersPrefix) + escaped;
    return names;
}

} // namespace lmshare
