// A 2,048 x 1,536 picture of 24 planes (a ppmforge planet) as a user
// converts it with `dad`, interleaved with netpbm's
// `ilbmtoppm | pnmquant 256 | pamtogif` on the same file (aim: at least 8
// times faster), and dad's peak memory beyond that of a 1x1 picture's run
// in bytes per pixel, also less the file (which dad holds) (aim: under 3).
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/interleaved.h"

namespace {

namespace fs = std::filesystem;

constexpr int width = 2048;
constexpr int height = 1536;
constexpr double bytes_per_kilobyte = 1024;
constexpr int runs = 10;

const fs::path& pictures() {
    static bench::Folder folder;
    static const bool made = [] {
        const bench::Outcome deep = bench::run_pipeline(
            {{"ppmforge", "-width", std::to_string(width), "-height", std::to_string(height), "-seed", "11"},
             {"ppmtoilbm", "-24force", "-compress"}},
            folder.path, "/dev/null", folder.path / "DEEP.IFF");
        const bench::Outcome tiny =
            bench::run_pipeline({{"ppmmake", "rgb:40/80/c0", "1", "1"}, {"ppmtoilbm", "-24force"}}, folder.path,
                                "/dev/null", folder.path / "TINY.IFF");
        if (!deep.succeeded || !tiny.succeeded) throw std::runtime_error("netpbm could not make the pictures");
        return true;
    }();
    (void)made;
    return folder.path;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

bench::Contender dad() {
    return {"dad", [] { return bench::run_pipeline({{DAD_BIN, "DEEP.IFF"}}, pictures()); }};
}

bench::Contender netpbm() {
    return {"netpbm", [] {
                return bench::run_pipeline({{"ilbmtoppm", "DEEP.IFF"}, {"pnmquant", "256"}, {"pamtogif"}}, pictures(),
                                           "/dev/null", pictures() / "NETPBM.GIF");
            }};
}

void memory_beyond_an_empty_run(benchmark::State& state) {
    std::vector<double> peaks;
    std::vector<double> empty_peaks;
    for (auto _ : state) {
        const long empty = bench::peak_kilobytes({DAD_BIN, "TINY.IFF"}, pictures());
        const long deep = bench::peak_kilobytes({DAD_BIN, "DEEP.IFF"}, pictures());
        if (empty < 0 || deep < 0) state.SkipWithError("dad (or /usr/bin/time) failed");
        peaks.push_back(static_cast<double>(deep));
        empty_peaks.push_back(static_cast<double>(empty));
    }
    const double beyond = median(peaks) - median(empty_peaks);
    state.counters["peak_KB"] = median(peaks);
    state.counters["empty_run_KB"] = median(empty_peaks);
    state.counters["beyond_KB"] = beyond;
    state.counters["bytes_per_pixel"] = beyond * bytes_per_kilobyte / (static_cast<double>(width) * height);
    const double file_kilobytes = static_cast<double>(fs::file_size(pictures() / "DEEP.IFF")) / bytes_per_kilobyte;
    state.counters["file_KB"] = file_kilobytes;
    state.counters["beyond_file_bytes_per_pixel"] =
        (beyond - file_kilobytes) * bytes_per_kilobyte / (static_cast<double>(width) * height);
}

}  // namespace

int main(int argc, char** argv) {
    bench::register_interleaved("DEEP2048X1536", {dad(), netpbm()}, 1, runs);
    benchmark::RegisterBenchmark("dad_memory/DEEP2048X1536", memory_beyond_an_empty_run)->Iterations(5);
    return bench::run_benchmarks(argc, argv);
}
