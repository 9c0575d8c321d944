// A console reporter that also keeps what each benchmark measured, so that a
// benchmark program can print ratios between benchmarks once all have run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tavrin {

class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    struct Figures {
        double minRealNs = 0;  // per iteration, the least over repetitions
        double minCpuNs = 0;
        std::map<std::string, double> counters;  // of the last repetition
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const double toNs = 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const double real = run.GetAdjustedRealTime() * toNs;
            const double cpu = run.GetAdjustedCPUTime() * toNs;
            // Repetitions of one benchmark share its entry.
            std::string name = run.benchmark_name();
            const std::size_t repeats = name.find("/repeats:");
            if (repeats != std::string::npos) name.erase(repeats);
            auto found = figures_.find(name);
            if (found == figures_.end()) found = figures_.emplace(name, Figures{real, cpu, {}}).first;
            found->second.minRealNs = std::min(found->second.minRealNs, real);
            found->second.minCpuNs = std::min(found->second.minCpuNs, cpu);
            for (const auto& counter : run.counters) {
                found->second.counters[counter.first] = counter.second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Null when `name` did not run (filtered out, or failed).
    const Figures* Find(const std::string& name) const {
        const auto found = figures_.find(name);
        return found == figures_.end() ? nullptr : &found->second;
    }

  private:
    std::map<std::string, Figures> figures_;
};

}  // namespace tavrin
