// Programs timed side by side: each iteration runs every contender once, in
// an order that rotates, so that the load of a shared machine falls on all of
// them alike; the figures that matter are the ratios between them.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/processes.h"

namespace bench {

// How a contender's ratio to ours reads best: "netpbm takes 9 times as long"
// (theirs over ours) or "we take 2 times as long as doing nothing" (ours
// over theirs).
enum class Ratio { theirs_over_ours, ours_over_theirs };

struct Contender {
    Contender(std::string name, std::function<Outcome()> run, Ratio ratio = Ratio::theirs_over_ours,
              std::function<long()> peak = {})
        : name(std::move(name)), run(std::move(run)), ratio(ratio), peak(std::move(peak)) {}

    std::string name;
    // Prepares what it needs untimed, runs, and returns the timed outcome.
    std::function<Outcome()> run;
    Ratio ratio = Ratio::theirs_over_ours;
    // Ours' peak memory in KB, measured once, untimed; none when empty.
    std::function<long()> peak;
};

// Where a contender runs: the benchmark's picture folder, made on first use.
using FolderOf = const fs::path& (*)();

// One timed run into a new output, or over the output of the run before
// (made by an untimed first run when there is none yet).
Outcome run_into(const fs::path& output, bool replace, const std::function<Outcome()>& run);

// The static program that does nothing: the floor of starting a process.
Contender nothing(FolderOf folder);

// bench_copy: the picture read and written whole, replace-when-complete, as
// COPY-<picture>.GIF: the floor of any converter of that file.
Contender copy(FolderOf folder, const std::string& picture_file, bool replace);

// A benchmark whose time is that of the first contender (ours) and whose
// counters hold every contender's milliseconds per unit (a picture, say,
// when one run converts many) and ours' peak memory.
void register_interleaved(const std::string& name, const std::vector<Contender>& contenders, int units_per_run = 1,
                          int iterations = 0);

// The console report followed by a table of the ratios, each the median over
// the repetitions (--benchmark_repetitions) of the iterations' means.
struct RatioReporter : benchmark::ConsoleReporter {
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Figures {
        std::vector<std::string> contenders;
        std::vector<Ratio> ratios;
        std::map<std::string, std::vector<double>> samples;  // of the repetitions
        std::map<std::string, std::vector<double>> medians;  // the median aggregates alone
    };
    std::vector<std::string> order_;
    std::map<std::string, Figures> figures_;
};

// Runs the registered benchmarks with the reporter (the usual flags apply).
int run_benchmarks(int argc, char** argv);

}  // namespace bench
