// One search: gets of the device ID and the system description sent to every target in a few
// rounds, answers collected by the address they come from, each answering device's MAC address
// found, and each device reported once. Bounded by the caller's limit and by its own schedule.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "snmpsettings/snmp-settings.h"
#include "targets.h"

namespace dediviza {

struct FoundDevice {
    std::string address;
    std::string mac; // "" when unknown
    std::string model;
    std::string description;
    std::string manufacturer;
    int32_t maker = -1;
};

struct SearchPlan {
    std::vector<Ipv4> targets;
    snmpsettings::Settings settings;
    uint32_t limitMs = 60000; // the longest the search may take
    uint32_t roundMs = 1000;  // between the rounds of requests
    int rounds = 3;
    uint32_t finalWaitMs = 1000; // for answers after the last round
    uint32_t macWaitMs = 1000;   // for the answer to each interface-address request
    int macTries = 2;
};

// Runs the search on the calling thread. report gets each device once; stop (checked before
// every report, and woken by wakeFd becoming readable) ends the search at once. True when the
// search ran to its end, false when it was stopped.
bool runSearch(const SearchPlan& plan, int wakeFd, const std::atomic<bool>& stop,
               const std::function<void(const FoundDevice&)>& report);

} // namespace dediviza
