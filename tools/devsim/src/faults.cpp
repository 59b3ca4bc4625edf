// Faults the simulator injects into its replies.
#include "faults.h"

#include <algorithm>
#include <stdexcept>

namespace devsim {

namespace {

// FaultSet::set refuses a rule whose kind is not listed here. The functions below compare these
// same texts again, so a kind added here without a branch of its own would be accepted and then
// damage nothing.
const std::vector<std::string> kKinds = {"delay",   "pieces",      "drop", "truncate",
                                         "garbage", "silence",     "busy", "replace",
                                         "refuse",  "payloadLimit"};

// A missing optional key yields the fallback as it stands, while a value that is present must be a
// whole number of at least 0. A rule therefore cannot write -1 for "times"; leaving the key out is
// the way to get no limit.
long long number(const Json& rule, const char* key, long long fallback, bool required) {
    if (!rule.contains(key)) {
        if (required)
            throw std::invalid_argument(std::string("fault: \"") + key + "\" is required");
        return fallback;
    }
    if (!rule[key].is_number_integer() || rule[key].get<long long>() < 0)
        throw std::invalid_argument(std::string("fault: \"") + key +
                                    "\" must be a whole number >= 0");
    return rule[key].get<long long>();
}

} // namespace

void FaultSet::set(const Json& rules) {
    if (!rules.is_array())
        throw std::invalid_argument("faults must be a JSON array");
    // Rules are built in a local list, so a throw halfway leaves the old rules in force, and the
    // lock is needed only for the final exchange.
    std::vector<Rule> parsed;
    const auto now = std::chrono::steady_clock::now();
    for (const Json& item : rules) {
        if (!item.is_object() || !item.contains("kind") || !item["kind"].is_string())
            throw std::invalid_argument("fault: each rule is an object with a \"kind\"");
        Rule rule;
        rule.kind = item["kind"].get<std::string>();
        if (std::find(kKinds.begin(), kKinds.end(), rule.kind) == kKinds.end())
            throw std::invalid_argument("fault: unknown kind \"" + rule.kind + "\"");
        if (item.contains("match")) {
            if (!item["match"].is_string())
                throw std::invalid_argument("fault: \"match\" must be a text");
            const std::string pattern = item["match"].get<std::string>();
            // Splits at each bar: "INFO|ECHO" finds the bar at 4 and stores "INFO", then starts at
            // 5, finds no further bar, stores "ECHO" and stops. An empty alternative, as in
            // "INFO|", is refused because an empty text is found in every command line.
            for (size_t start = 0;;) {
                const size_t bar = pattern.find('|', start);
                const std::string alternative =
                    pattern.substr(start, bar == std::string::npos ? bar : bar - start);
                if (alternative.empty())
                    throw std::invalid_argument("fault: empty alternative in \"" + pattern + "\"");
                rule.match.push_back(alternative);
                if (bar == std::string::npos)
                    break;
                start = bar + 1;
            }
        }
        rule.times = item.contains("times") ? number(item, "times", -1, true) : -1;
        rule.after = number(item, "after", 0, false);
        if (rule.kind == "delay")
            rule.ms = static_cast<int>(number(item, "ms", 0, true));
        else if (rule.kind == "pieces") {
            // A size of 0 is raised to 1, since a pieceSize of 0 in the plan means the reply goes
            // out at once.
            rule.size = static_cast<size_t>(std::max(1LL, number(item, "size", 1, false)));
            rule.gapMs = static_cast<int>(number(item, "gapMs", 200, false));
        } else if (rule.kind == "drop")
            rule.bytes = static_cast<size_t>(number(item, "afterBytes", 0, false));
        else if (rule.kind == "truncate")
            rule.bytes = static_cast<size_t>(number(item, "bytes", 0, true));
        else if (rule.kind == "payloadLimit")
            rule.bytes = static_cast<size_t>(number(item, "bytes", 0, true));
        else if (rule.kind == "busy")
            rule.ms = static_cast<int>(number(item, "ms", 0, false));
        else if (rule.kind == "garbage" || rule.kind == "replace" || rule.kind == "refuse") {
            const char* fallback = rule.kind == "garbage"  ? "\x1b#GARBAGE#\r\n"
                                   : rule.kind == "refuse" ? "FAILED"
                                                           : "";
            if (item.contains("text") && !item["text"].is_string())
                throw std::invalid_argument("fault: \"text\" must be a text");
            rule.text = item.value("text", std::string(fallback));
        }
        // Busy periods count from this moment, so setting the same rules again starts them afresh.
        rule.since = now;
        rule.source = item;
        parsed.push_back(std::move(rule));
    }
    std::lock_guard lock(m_mutex);
    m_rules = std::move(parsed);
}

Json FaultSet::describe() const {
    std::lock_guard lock(m_mutex);
    Json out = Json::array();
    for (const Rule& rule : m_rules) {
        // Starts from the rule as it was given and overwrites only a limited "times" with what is
        // left: 3, used once, reads 2. "after" keeps its original number however many lines have
        // passed.
        Json item = rule.source;
        if (rule.times >= 0)
            item["times"] = rule.times;
        out.push_back(std::move(item));
    }
    return out;
}

// Changes the rule's counters, so callers hold m_mutex. The match is tested before any counting,
// so other command lines use up nothing. With after 1 and times 2, the first matching line passes,
// the second and third are hit, and later ones pass again.
bool FaultSet::applies(Rule& rule, const std::string& commandLine) {
    if (rule.times == 0 ||
        (!rule.match.empty() &&
         std::none_of(rule.match.begin(), rule.match.end(), [&](const std::string& alternative) {
             return commandLine.find(alternative) != std::string::npos;
         }))) {
        return false;
    }
    if (rule.after > 0) {
        --rule.after; // a command the rule lets pass before it applies
        return false;
    }
    // -1 is left alone and so never runs out.
    if (rule.times > 0)
        --rule.times;
    return true;
}

FaultPlan FaultSet::planFor(const std::string& commandLine) {
    std::lock_guard lock(m_mutex);
    FaultPlan plan;
    std::vector<std::string> seen;
    for (Rule& rule : m_rules) {
        // These kinds are decided by refusalFor, overPayloadLimit and busy; calling applies for
        // them here would use up their counts a second time.
        if (rule.kind == "busy" || rule.kind == "refuse" || rule.kind == "payloadLimit")
            continue;
        // The first rule of each kind that applies decides for that kind.
        if (std::find(seen.begin(), seen.end(), rule.kind) != seen.end() ||
            !applies(rule, commandLine))
            continue;
        // Recorded only once a rule has applied, so one that is spent or still letting lines pass
        // does not block a later rule of its kind. After that, later rules of the kind are not
        // asked and keep their counts.
        seen.push_back(rule.kind);
        if (rule.kind == "silence")
            plan.silence = true;
        else if (rule.kind == "replace")
            plan.replace = rule.text;
        else if (rule.kind == "truncate")
            plan.truncate = rule.bytes;
        else if (rule.kind == "garbage")
            plan.garbage = rule.text;
        else if (rule.kind == "delay")
            plan.delayMs = rule.ms;
        else if (rule.kind == "pieces") {
            plan.pieceSize = rule.size;
            plan.gapMs = rule.gapMs;
        } else if (rule.kind == "drop")
            plan.dropAfter = rule.bytes;
        plan.applied.push_back(rule.kind);
    }
    return plan;
}

std::optional<std::string> FaultSet::refusalFor(const std::string& commandLine) {
    std::lock_guard lock(m_mutex);
    for (Rule& rule : m_rules) {
        // The kind is tested first so that applies does not count against rules of other kinds;
        // the first refusal that applies ends the search.
        if (rule.kind == "refuse" && applies(rule, commandLine))
            return rule.text;
    }
    return std::nullopt;
}

bool FaultSet::overPayloadLimit(const std::string& commandLine, size_t payloadBytes) {
    std::lock_guard lock(m_mutex);
    for (Rule& rule : m_rules) {
        // The size is compared before applies, so a payload within the limit costs no application.
        // With bytes 100, a payload of 100 passes and one of 101 is over.
        if (rule.kind == "payloadLimit" && payloadBytes > rule.bytes && applies(rule, commandLine))
            return true;
    }
    return false;
}

// Looks only at kind and time: "match", "times" and "after" have no effect on a busy rule, and
// asking uses nothing up. With ms 0 the rule holds until set replaces it.
bool FaultSet::busy() const {
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    for (const Rule& rule : m_rules)
        if (rule.kind == "busy" &&
            (rule.ms == 0 || now < rule.since + std::chrono::milliseconds(rule.ms)))
            return true;
    return false;
}

} // namespace devsim
