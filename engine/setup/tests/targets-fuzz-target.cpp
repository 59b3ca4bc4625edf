// The fuzz entry point of the discovery targets, for the fixed-seed test and for libFuzzer.
#include <cstring>
#include <vector>

#include "devfinder/devfinder.h"
#include "discovery.h"
#include "fuzz-targets.h"
#include "testsupport/fuzz-driver.h"

namespace setup_fuzz {

// Turns the input into a discovery setting and two flags, builds the targets from them and checks
// the resulting list against a plain reckoning of its own. An empty result means that all held;
// otherwise the text names the broken rule.
std::string checkTargets(const uint8_t* data, size_t size) {
    if (size == 0) {
        return "";
    }
    // Bit 0 of the first byte is the local subnet and bit 1 is USB, so a byte of 3 sets both.
    const int localSubnet = data[0] & 1;
    const int usb = (data[0] >> 1) & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // Ends the setting at the first zero character, or keeps it whole if there is none.
    const std::string setting = bytes.substr(0, bytes.find('\0'));

    const setup::DiscoveryTargets targets = setup::makeDiscoveryTargets(setting, localSubnet, usb);
    const std::string broadcast = "255.255.255.255";
    const std::string expected =
        localSubnet ? setting + (setting.empty() ? "" : ",") + broadcast : setting;
    if (targets.text != expected || targets.usb != usb) {
        return "targets other than the setting names";
    }

    std::vector<std::string> addresses; // the non-empty parts between commas
    // Empty parts are skipped: "a,,b" gives a and b.
    for (size_t pos = 0; pos <= targets.text.size();) {
        size_t comma = targets.text.find(',', pos);
        if (comma == std::string::npos) {
            comma = targets.text.size();
        }
        if (comma > pos) {
            addresses.push_back(targets.text.substr(pos, comma - pos));
        }
        pos = comma + 1;
    }
    size_t leftOut = 99, listed = 99;
    const std::string list = setup::discoveryTargetList(targets.text, &leftOut, &listed);
    // Entries each end in a zero and an empty one closes the list, so even a list without
    // addresses has two zeros.
    if (list.size() > DISCOVERY_TARGETS_MAX || list.size() < 2 ||
        list.compare(list.size() - 2, 2, std::string(2, '\0')) != 0) {
        return "a target list not ended by an empty entry within its size";
    }
    // Also keeps listed - leftOut within the addresses for the range taken below.
    if (listed != addresses.size() || leftOut > listed) {
        return "a target list that miscounts the addresses";
    }
    // The library reads the entries up to the empty one.
    std::vector<std::string> entries;
    for (const char* p = list.c_str(); *p; p += std::strlen(p) + 1) {
        entries.emplace_back(p);
    }
    const std::vector<std::string> first(addresses.begin(),
                                         addresses.begin() + static_cast<long>(listed - leftOut));
    if (entries != first) {
        return "a target list that is not the first addresses in their order";
    }
    if (leftOut > 0) {
        size_t used = 0;
        for (const std::string& e : entries) {
            used += e.size() + 1;
        }
        // The first address left out would need its length, its own zero and the closing zero,
        // hence the 2.
        if (used + addresses[entries.size()].size() + 2 <= DISCOVERY_TARGETS_MAX) {
            return "an address left out that the list had room for";
        }
    }
    return "";
}

} // namespace setup_fuzz

SUITE_FUZZ_ENTRY_POINT(setup_fuzz::checkTargets)
