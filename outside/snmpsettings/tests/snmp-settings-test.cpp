// The SNMP settings reader: defaults, the environment's port before the file's, the values that
// count as no port, and the version spellings.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "snmpsettings/snmp-settings.h"
#include "testsupport/temp-suite.h"

namespace {

TEST(SnmpSettings, ReadFromTheFileAndTheEnvironment) {
    struct Case {
        std::optional<std::string> file; // the [SNMP] lines; nullopt: no file at all
        const char* environmentPort;     // VERIRID_SNMP_PORT, nullptr: unset
        std::string community;
        uint16_t port;
        long version;
    } cases[] = {
        {std::nullopt, nullptr, "public", 161, SNMP_VERSION_1},
        {"Community=\nPort=\nVersion=", nullptr, "public", 161, SNMP_VERSION_1},
        {"Community=private\nPort=1161\nVersion=2c", nullptr, "private", 1161, SNMP_VERSION_2c},
        {"Version=2", nullptr, "public", 161, SNMP_VERSION_2c},
        {"Version=3", nullptr, "public", 161, SNMP_VERSION_1},
        {"Port=65535", nullptr, "public", 65535, SNMP_VERSION_1},
        // Not a port number: the default.
        {"Port=0", nullptr, "public", 161, SNMP_VERSION_1},
        {"Port=65536", nullptr, "public", 161, SNMP_VERSION_1},
        {"Port=-5", nullptr, "public", 161, SNMP_VERSION_1},
        {"Port=1161x", nullptr, "public", 161, SNMP_VERSION_1},
        // The environment's port comes first, unless it is no port number.
        {"Port=1161", "2161", "public", 2161, SNMP_VERSION_1},
        {"Port=1161", "99999", "public", 1161, SNMP_VERSION_1},
        {"Port=1161", "", "public", 1161, SNMP_VERSION_1},
    };
    const char* saved = std::getenv("VERIRID_SNMP_PORT");
    const std::optional<std::string> savedPort =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    testsupport::TempSuite suite;
    for (const Case& c : cases) {
        const std::string what = c.file.value_or("(no file)") + " / " +
                                 (c.environmentPort ? c.environmentPort : "(unset)");
        if (c.file)
            suite.writeFile("zuvozuri.ini", "[SNMP]\n" + *c.file + "\n");
        else
            suite.remove("zuvozuri.ini");
        if (c.environmentPort)
            ::setenv("VERIRID_SNMP_PORT", c.environmentPort, 1);
        else
            ::unsetenv("VERIRID_SNMP_PORT");
        const snmpsettings::Settings s = snmpsettings::read("zuvozuri.ini");
        EXPECT_EQ(s.community, c.community) << what;
        EXPECT_EQ(s.port, c.port) << what;
        EXPECT_EQ(s.version, c.version) << what;
    }
    if (savedPort)
        ::setenv("VERIRID_SNMP_PORT", savedPort->c_str(), 1);
    else
        ::unsetenv("VERIRID_SNMP_PORT");
}

} // namespace
