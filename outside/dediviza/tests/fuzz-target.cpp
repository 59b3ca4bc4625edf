// The fuzz entry point: the target list's promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include <arpa/inet.h>

#include <algorithm>
#include <set>
#include <vector>

#include "targets.h"
#include "testsupport/fuzz-driver.h"

namespace dediviza_fuzz {
namespace {

using dediviza::Ipv4;

// Checks the target list functions against a second, simpler reading of the same bytes. check
// splits the input itself and compares the result with splitTargetList, then works out which
// addresses the entries name and compares them with targetAddresses. Last, it sends each address
// through dotted and parseDotted. An empty result means that every comparison held; otherwise the
// text tells the first that failed.
Ipv4 address(const char* dotted) {
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

std::string trimmed(const std::string& entry) {
    const size_t first = entry.find_first_not_of(" \t");
    return first == std::string::npos
               ? std::string()
               : entry.substr(first, entry.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string check(const uint8_t* data, size_t size) {
    // The two added NULs end any input, even an empty one, with an empty entry, so find below has
    // a NUL to reach.
    const std::string list = std::string(reinterpret_cast<const char*>(data), size) + '\0' + '\0';

    std::vector<std::string> expected;
    for (size_t pos = 0; expected.size() < dediviza::kMaxTargets;) {
        const size_t end = list.find('\0', pos);
        // For "a" and the two NULs, the first turn takes "a" and moves to position 2, where the
        // next NUL stands at once and ends the list.
        if (end == pos) {
            break;
        }
        expected.push_back(trimmed(list.substr(pos, end - pos)));
        pos = end + 1;
    }
    const std::vector<std::string> entries = dediviza::splitTargetList(list.c_str());
    if (entries != expected) {
        return "entries other than the list's own";
    }

    // Two local networks, one of them named twice.
    const std::vector<Ipv4> broadcasts = {address("10.0.0.255"), address("192.168.7.255"),
                                          address("10.0.0.255")};
    const std::vector<Ipv4> asked = dediviza::targetAddresses(entries, broadcasts);
    if (asked.size() > dediviza::kMaxTargets ||
        std::set<Ipv4>(asked.begin(), asked.end()).size() != asked.size()) {
        return "an address asked twice, or more addresses than a search takes";
    }
    std::set<Ipv4> named; // what the entries name
    std::vector<Ipv4> inOrder;
    for (const std::string& entry : entries) {
        if (entry == "255.255.255.255") {
            // The repeated network goes in as it is; the loop below removes repeats the way
            // targetAddresses should.
            inOrder.insert(inOrder.end(), broadcasts.begin(), broadcasts.end());
            continue;
        }
        in_addr a{};
        if (::inet_pton(AF_INET, entry.c_str(), &a) == 1 && a.s_addr != INADDR_ANY) {
            inOrder.push_back(a.s_addr);
        }
    }
    std::vector<Ipv4> unique;
    for (Ipv4 a : inOrder) {
        if (std::find(unique.begin(), unique.end(), a) == unique.end() &&
            unique.size() < dediviza::kMaxTargets) {
            unique.push_back(a);
        }
    }
    // Comparing the vectors checks the order as well as the contents.
    if (asked != unique) {
        return "addresses asked other than the entries name, in their order";
    }
    for (Ipv4 a : asked) {
        Ipv4 again = 0;
        if (!dediviza::parseDotted(dediviza::dotted(a), again) || again != a) {
            return "an address that does not read back as written";
        }
    }
    return "";
}

} // namespace dediviza_fuzz

SUITE_FUZZ_ENTRY_POINT(dediviza_fuzz::check)
