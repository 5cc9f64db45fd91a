#include "support/interleaved.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

const std::string ms_suffix = "_ms";
const std::string peak_counter = "peak_KB";

// The contenders and ratio kinds of each benchmark, for the table.
struct Registered {
    std::vector<std::string> contenders;
    std::vector<Ratio> ratios;
};
std::map<std::string, Registered>& registered() {
    static std::map<std::string, Registered> table;
    return table;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

}  // namespace

Outcome run_into(const fs::path& output, bool replace, const std::function<Outcome()>& run) {
    if (!replace)
        fs::remove(output);
    else if (!fs::exists(output))
        run();
    return run();
}

Contender nothing(FolderOf folder) {
    return {"nothing", [folder] { return run_pipeline({{NOTHING_BIN}}, folder()); }, Ratio::ours_over_theirs};
}

Contender copy(FolderOf folder, const std::string& picture_file, bool replace) {
    const std::string output = "COPY-" + fs::path(picture_file).stem().string() + ".GIF";
    return {"copy",
            [folder, picture_file, output, replace] {
                return run_into(folder() / output, replace, [&] {
                    return run_pipeline({{COPY_BIN, picture_file, output}}, folder());
                });
            },
            Ratio::ours_over_theirs};
}

void register_interleaved(const std::string& name, const std::vector<Contender>& contenders, int units_per_run,
                          int iterations) {
    Registered& entry = registered()[name];
    for (const auto& contender : contenders) {
        entry.contenders.push_back(contender.name);
        entry.ratios.push_back(contender.ratio);
    }
    auto* benchmark = benchmark::RegisterBenchmark(name.c_str(), [contenders, units_per_run](benchmark::State& state) {
        std::vector<double> total(contenders.size(), 0);
        size_t turn = 0;
        for (auto _ : state) {
            double ours = 0;
            for (size_t k = 0; k < contenders.size(); ++k) {
                const size_t i = (turn + k) % contenders.size();
                const Outcome outcome = contenders[i].run();
                if (!outcome.succeeded) {
                    state.SkipWithError((contenders[i].name + " failed").c_str());
                    return;
                }
                total[i] += outcome.milliseconds;
                if (i == 0) ours = outcome.milliseconds;
            }
            ++turn;
            state.SetIterationTime(ours / 1000 / units_per_run);
        }
        const double runs = static_cast<double>(state.iterations()) * units_per_run;
        for (size_t i = 0; i < contenders.size(); ++i) state.counters[contenders[i].name + ms_suffix] = total[i] / runs;
        if (contenders[0].peak) state.counters[peak_counter] = static_cast<double>(contenders[0].peak());
    });
    benchmark->UseManualTime()->Unit(benchmark::kMillisecond);
    if (iterations > 0) benchmark->Iterations(iterations);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const auto& run : runs) {
        // With --benchmark_report_aggregates_only only the aggregates come: their median stands in.
        const bool median_aggregate = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if ((run.run_type != Run::RT_Iteration && !median_aggregate) || run.error_occurred) continue;
        const std::string& name = run.run_name.function_name;
        const auto known = registered().find(name);
        if (known == registered().end()) continue;
        if (!figures_.count(name)) order_.push_back(name);
        Figures& figures = figures_[name];
        figures.contenders = known->second.contenders;
        figures.ratios = known->second.ratios;
        auto& samples = median_aggregate ? figures.medians : figures.samples;
        for (const auto& [counter, value] : run.counters) samples[counter].push_back(value.value);
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf(
        "\nMedians over the repetitions. \"peer = N x ours\": the peer takes N times as long as ours;\n"
        "\"ours = N x nothing\": ours takes N times as long as the program that does nothing;\n"
        "\"ours = N x copy\": ours takes N times as long as one that only copies the picture to the GIF's name.\n\n");
    for (const std::string& name : order_) {
        const Figures& figures = figures_.at(name);
        const auto& samples = figures.samples.empty() ? figures.medians : figures.samples;
        const auto ms = [&](const std::string& contender) {
            const auto found = samples.find(contender + ms_suffix);
            return found == samples.end() ? 0.0 : median(found->second);
        };
        const double ours = ms(figures.contenders[0]);
        std::printf("%-34s %s %8.3f ms", name.c_str(), figures.contenders[0].c_str(), ours);
        for (size_t i = 1; i < figures.contenders.size(); ++i) {
            const double theirs = ms(figures.contenders[i]);
            const double ratio = figures.ratios[i] == Ratio::theirs_over_ours ? theirs / ours : ours / theirs;
            const std::string& peer = figures.contenders[i];
            if (figures.ratios[i] == Ratio::theirs_over_ours)
                std::printf("  | %s %8.3f ms = %5.2f x ours", peer.c_str(), theirs, ratio);
            else
                std::printf("  | %s %6.3f ms, ours = %5.2f x %s", peer.c_str(), theirs, ratio, peer.c_str());
        }
        const auto peak = samples.find(peak_counter);
        if (peak != samples.end() && median(peak->second) > 0) std::printf("  | peak %.0f KB", median(peak->second));
        std::printf("\n");
    }
}

int run_benchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
