// A 2,048 x 1,536 picture of 24 planes (a ppmforge planet) as a user
// converts it with `dad`, interleaved with netpbm's
// `ilbmtoppm | pnmquant 256 | pamtogif` on the same file (aim: at least 10
// times faster), and dad's peak memory beyond that of a 1x1 picture's run
// in bytes per pixel (aim: under 3).
#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/interleaved.h"

namespace {

namespace fs = std::filesystem;

constexpr int width = 2048;
constexpr int height = 1536;
constexpr double bytes_per_kilobyte = 1024;
constexpr int netpbm_runs = 3;  // pnmquant takes over a minute on this picture

const fs::path& pictures() {
    static bench::Folder folder;
    static const bool made = [] {
        const bench::Outcome deep = bench::run_pipeline(
            {{"ppmforge", "-width", std::to_string(width), "-height", std::to_string(height), "-seed", "11"},
             {"ppmtoilbm", "-24force", "-compress"}},
            folder.path, "/dev/null", folder.path / "DEEP.IFF");
        const bench::Outcome tiny = bench::run_pipeline(
            {{"ppmmake", "rgb:40/80/c0", "1", "1"}, {"ppmtoilbm", "-24force"}}, folder.path, "/dev/null",
            folder.path / "TINY.IFF");
        if (!deep.succeeded || !tiny.succeeded) throw std::runtime_error("netpbm could not make the pictures");
        return true;
    }();
    (void)made;
    return folder.path;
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
    double beyond = 0;
    for (auto _ : state) {
        const bench::Outcome empty = bench::run_pipeline({{DAD_BIN, "TINY.IFF"}}, pictures());
        const bench::Outcome deep = bench::run_pipeline({{DAD_BIN, "DEEP.IFF"}}, pictures());
        if (!empty.succeeded || !deep.succeeded) state.SkipWithError("dad failed");
        beyond = static_cast<double>(deep.peak_kilobytes - empty.peak_kilobytes);
    }
    state.counters["beyond_KB"] = beyond;
    state.counters["bytes_per_pixel"] = beyond * bytes_per_kilobyte / (static_cast<double>(width) * height);
    state.counters["file_KB"] = static_cast<double>(fs::file_size(pictures() / "DEEP.IFF")) / bytes_per_kilobyte;
}

}  // namespace

int main(int argc, char** argv) {
    bench::register_interleaved("DEEP2048X1536", {dad(), netpbm()}, 1, netpbm_runs);
    benchmark::RegisterBenchmark("dad_memory/DEEP2048X1536", memory_beyond_an_empty_run)->Iterations(3);
    return bench::run_benchmarks(argc, argv);
}
