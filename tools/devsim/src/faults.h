// Faults the simulator injects into its replies, set at start and changed while it runs.
#pragma once

#include "text.h"

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devsim {

// How one reply is to be damaged; the server carries it out.
struct FaultPlan {
    bool silence = false;               // send nothing at all (unless replace applies)
    std::optional<std::string> replace; // send this text in place of the reply
    std::optional<size_t> truncate;     // send only the first n bytes of the reply
    std::string garbage;                // bytes sent before the reply
    int delayMs = 0;                    // wait before sending
    size_t pieceSize = 0;               // send in pieces of this many bytes (0: at once)
    int gapMs = 0;                      // pause between pieces
    std::optional<size_t> dropAfter;    // close the connection after this many bytes of the reply
    std::vector<std::string> applied;   // the kinds that apply, for the log
};

// The fault rules (format in main.cpp). Thread-safe.
class FaultSet {
public:
    // Replaces every rule; throws std::invalid_argument for a malformed rule (nothing changes).
    void set(const Json& rules);
    Json describe() const;

    // The plan for the reply to one command line; uses up one application of each counted rule.
    FaultPlan planFor(const std::string& commandLine);
    // The answer of a command the device refuses: it is not carried out (uses up one
    // application of the rule); nothing when no refuse rule matches.
    std::optional<std::string> refusalFor(const std::string& commandLine);
    // True when a payload of that many bytes is over the device's payload limit for the command:
    // the device passes over the command and its payload and answers nothing (uses up one
    // application of the rule).
    bool overPayloadLimit(const std::string& commandLine, size_t payloadBytes);
    // True while a busy rule holds the device.
    bool busy() const;

private:
    struct Rule {
        std::string kind;
        std::vector<std::string> match; // alternatives; the rule applies when one is in the line
        int ms = 0;
        size_t size = 0;
        int gapMs = 0;
        size_t bytes = 0;
        std::string text;
        long long times = -1; // applications left; -1: no limit
        long long after = 0;  // matching command lines still to let pass before it applies
        std::chrono::steady_clock::time_point since;
        Json source;
    };

    // Whether the rule applies to the reply to a command line (a rule without "match" matches
    // every one), using up one of its applications, or one of the matches it lets pass first.
    static bool applies(Rule& rule, const std::string& commandLine);

    mutable std::mutex m_mutex;
    std::vector<Rule> m_rules;
};

} // namespace devsim
