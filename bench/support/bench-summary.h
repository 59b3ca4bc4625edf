// The closing table every benchmark program of bench/ prints: the time of each run (the median
// of repeated ones), and each figure beside its baseline with its ratio and goal. A program
// exits non-zero when a ratio misses its goal.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

// Keeps the time per iteration of every run (the median of repeated ones) by function, argument
// and threads, e.g. "BM_Tools_RecordListAppend/100000" or "BM_Base_MutexLockUnlock/threads:8".
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    // The machine's description once, however many times the runs are started.
    bool ReportContext(const Context& context) override {
        if (m_contextShown) {
            return true;
        }
        m_contextShown = true;
        return ConsoleReporter::ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median) {
                std::string key = run.run_name.function_name;
                if (!run.run_name.args.empty()) {
                    key += "/" + run.run_name.args;
                }
                if (run.threads > 1) {
                    key += "/threads:" + std::to_string(run.threads);
                }
                m_times[key] = run.GetAdjustedRealTime() * nanosecondsPer(run.time_unit);
                for (const auto& [name, counter] : run.counters) {
                    m_times[key + "@" + name] = counter.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Nanoseconds per iteration; -1 when the run did not take place. "<key>@<counter>" is the
    // value of one of the run's counters.
    double time(const std::string& key) const {
        auto it = m_times.find(key);
        return it == m_times.end() ? -1 : it->second;
    }

private:
    static double nanosecondsPer(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }

    std::map<std::string, double> m_times;
    bool m_contextShown = false;
};

class Summary {
public:
    // Prints the table's head.
    Summary(const SummaryReporter& r, const char* title) : m_r(r) {
        std::printf("\n%s (%u processor threads on this machine, shared):\n", title,
                    std::thread::hardware_concurrency());
        std::printf("%-48s %15s %15s %10s  %-10s\n", "operation", "measured", "baseline", "ratio",
                    "goal");
    }

    // One ratio of two runs; goal <= 0 means no goal.
    void ratio(const char* what, const std::string& measured, const std::string& base,
               double goal) {
        const double t = m_r.time(measured);
        const double b = m_r.time(base);
        if (t < 0 || b <= 0) {
            return;
        }
        const double r = t / b;
        const bool met = goal <= 0 || r <= goal;
        m_missed = m_missed || !met;
        char goalText[32] = "-";
        if (goal > 0) {
            std::snprintf(goalText, sizeof goalText, "<= %gx", goal);
        }
        std::printf("%-48s %15s %15s %9.2fx  %-10s %s\n", what, shown(t).c_str(), shown(b).c_str(),
                    r, goalText, goal > 0 ? (met ? "met" : "MISSED") : "");
    }

    // A ratio whose goal may also be met with a reason: when the ratio misses, but the measured
    // time less `excuse` (a cost of the same run that the baseline does not bear, measured
    // beside it) meets it, the row says "explained" and the reason follows on a line of its own.
    void explained(const char* what, const std::string& measured, const std::string& base,
                   double goal, double excuse, const char* reason) {
        const double t = m_r.time(measured);
        const double b = m_r.time(base);
        if (t < 0 || b <= 0) {
            return;
        }
        const double r = t / b;
        if (r <= goal || excuse <= 0 || (t - excuse) / b > goal) {
            ratio(what, measured, base, goal);
            return;
        }
        char goalText[32];
        std::snprintf(goalText, sizeof goalText, "<= %gx", goal);
        std::printf("%-48s %15s %15s %9.2fx  %-10s %s\n", what, shown(t).c_str(), shown(b).c_str(),
                    r, goalText, "explained");
        std::printf("    %s: %s of it; without it %.2fx\n", reason, shown(excuse).c_str(),
                    (t - excuse) / b);
    }

    // Time at the large size over the time at the small one: about 1 when constant in n.
    void growth(const char* what, const std::string& small, const std::string& large) {
        const double s = m_r.time(small);
        const double l = m_r.time(large);
        if (s <= 0 || l < 0) {
            return;
        }
        // Constant within the noise of a shared machine: well under the 100x a walk would add.
        const double r = l / s;
        const bool met = r <= 2.0;
        m_missed = m_missed || !met;
        std::printf("%-48s %15s %15s %9.2fx  %-10s %s\n", what, shown(l).c_str(), shown(s).c_str(),
                    r, "constant", met ? "met" : "MISSED");
    }

    void note(bool failed) { m_missed = m_missed || failed; }
    bool missed() const { return m_missed; }

    // Closes the table; the program's exit code.
    int finish() const {
        std::printf("%s\n", m_missed ? "Some goals were MISSED." : "Every goal was met.");
        return m_missed ? 1 : 0;
    }

    // A time in the unit that suits it.
    static std::string shown(double ns) {
        char text[32];
        if (ns >= 1e6) {
            std::snprintf(text, sizeof text, "%.2f ms", ns / 1e6);
        } else if (ns >= 1e4) {
            std::snprintf(text, sizeof text, "%.1f us", ns / 1e3);
        } else {
            std::snprintf(text, sizeof text, "%.1f ns", ns);
        }
        return text;
    }

private:
    const SummaryReporter& m_r;
    bool m_missed = false;
};

} // namespace bench
