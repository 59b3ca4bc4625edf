// SNMP settings.
#include "snmpsettings/snmp-settings.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>

#include "platform/os/profile.h"

namespace snmpsettings {
namespace {

constexpr const char* kSection = "SNMP";
constexpr uint16_t kDefaultPort = 161;

// A UDP port number 1..65535, or 0 for anything else.
uint16_t portFrom(const char* text) {
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The check on end rejects trailing text such as 1161x. The range is tested before the cast,
    // as 65537 would otherwise wrap to port 1.
    return *end == '\0' && value > 0 && value <= 65535 ? static_cast<uint16_t>(value) : 0;
}

} // namespace

Settings read(const std::string& file) {
    // One reading of the file for all its values.
    const platform::os::ProfileSnapshot settings(file);
    Settings s;
    s.community = settings.value(kSection, "Community").value_or("");
    if (s.community.empty())
        s.community = "public";
    // A bad value counts as unset: with 99999 here and Port=1161 in the file, portFrom gives 0 and
    // the file's 1161 is used.
    s.port = portFrom(std::getenv("VERIRID_SNMP_PORT"));
    if (s.port == 0)
        s.port = portFrom(settings.value(kSection, "Port").value_or("").c_str());
    if (s.port == 0)
        s.port = kDefaultPort;
    const std::string version = settings.value(kSection, "Version").value_or("1");
    // Any other spelling, such as 3, falls back to version 1 without an error.
    s.version = version == "2" || version == "2c" ? SNMP_VERSION_2c : SNMP_VERSION_1;
    return s;
}

} // namespace snmpsettings
