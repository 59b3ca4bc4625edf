// Firmware revision parsing and the density-page gate.
#include "revision.h"

#include "pjlframe/framing.h"
#include "settings.h"

namespace tintora {

namespace {

constexpr size_t kVersionMax = 63;

// The quoted value after key; empty when the key is absent, nothing when its quote is not closed.
std::optional<std::string> quotedValue(std::string_view reply, std::string_view key) {
    // An absent key is no error: it yields an empty string, while an unclosed quote yields
    // nothing.
    size_t at = reply.find(key);
    if (at == std::string_view::npos) {
        return std::string();
    }
    size_t start = at + key.size();
    // FW="V2.1" gives V2.1. If the reply ends within the quotes, start equals its size, the search
    // below finds nothing and the value counts as unclosed.
    while (start < reply.size() && reply[start] == '"') {
        ++start;
    }
    size_t end = reply.find('"', start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(reply.substr(start, std::min(end - start, kVersionMax)));
}

} // namespace

std::string revisionJob() {
    return pjlframe::commandJob("@PJL INFO QORREVISION");
}

std::optional<Revision> parseRevision(std::string_view reply) {
    std::optional<std::string> controller = quotedValue(reply, "FW=");
    std::optional<std::string> scanner = quotedValue(reply, "SCANNER=");
    // Only an unclosed quote rejects the reply. A missing key passes as an empty version, which
    // densityAdjustSupported refuses later.
    if (!controller || !scanner) {
        return std::nullopt;
    }
    return Revision{*controller, *scanner};
}

unsigned majorVersion(std::string_view version) {
    unsigned major = 0;
    // Without a "." find returns npos and substr takes the whole text. A version without digits
    // gives 0.
    for (char c : version.substr(0, version.find('.'))) {
        if (c >= '0' && c <= '9') {
            major = major * 10 + static_cast<unsigned>(c - '0');
        }
    }
    return major;
}

bool densityAdjustSupported(const Revision& revision, const std::optional<std::string>& target) {
    if (revision.controller.empty() || revision.scanner.empty() || !target) {
        return false;
    }
    // A negative setting turns into a very large unsigned number, so no ordinary version reaches
    // it and the page stays hidden.
    auto controllerMin =
        static_cast<unsigned>(tintoraInt(kFirmwareSection, "TargetCUFWMajorVersion_" + *target, 0));
    auto scannerMin =
        static_cast<unsigned>(tintoraInt(kFirmwareSection, "TargetScannerFWMajorVersion", 2));
    return majorVersion(revision.controller) >= controllerMin &&
           majorVersion(revision.scanner) >= scannerMin;
}

unsigned scannerGeneration(const Revision& revision, const std::optional<std::string>& target) {
    // The match is case-sensitive and may lie anywhere in the name. Without a target the
    // generation is 3; with a match and an empty scanner version it is 0.
    if (target && target->find("Arvel") != std::string::npos) {
        return majorVersion(revision.scanner);
    }
    return 3;
}

} // namespace tintora
