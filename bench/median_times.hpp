#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace ostrelin::bench {

// Console output as usual, plus each run's real time by name; with
// --benchmark_repetitions the median stands for the run.
class MedianTimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            times_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The run's time of the named case, when it ran.
    std::optional<double> time(const std::string& name) const {
        const auto found = times_.find(name);
        if (found == times_.end()) return std::nullopt;
        return found->second;
    }

protected:
    std::map<std::string, double> times_;
};

}  // namespace ostrelin::bench
