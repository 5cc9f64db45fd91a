// Converting 320x400 HAM6 pictures of more than 256 colours: in the process,
// through the dad binary (one picture, and a folder of 200 through one
// "dad *.IFF"), and side by side with netpbm's
// ilbmtoppm | pnmquant 256 | pamtogif on the same file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ham/file_loop.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int width = 320;
constexpr int height = 400;
constexpr int folder_pictures = 200;

// Runs a program directly, in the folder, its standard output to a file or nowhere.
int run(const std::vector<std::string>& arguments, const fs::path& cwd, const fs::path& output = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A gradient with noise on top: HAM fringes give it thousands of colours.
void write_source_ppm(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned noise = (static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u) >> 26;
            out.put(static_cast<char>(x * 255 / (width - 1)));
            out.put(static_cast<char>((y * 255 / (height - 1) + noise) & 0xFF));
            out.put(static_cast<char>(((x + y) * 3 + noise * 4) & 0xFF));
        }
    }
}

struct Workplace {
    fs::path folder;
    fs::path picture;       // PICTURE.IFF
    fs::path many_folder;   // 200 copies

    Workplace() {
        char name[] = "/tmp/bench-dad-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("no temporary folder");
        folder = name;
        write_source_ppm(folder / "source.ppm");
        picture = folder / "PICTURE.IFF";
        if (run({"/usr/bin/ppmtoilbm", "-ham6", "source.ppm"}, folder, picture) != 0) {
            throw std::runtime_error("ppmtoilbm failed");
        }
        many_folder = folder / "many";
        fs::create_directory(many_folder);
        for (int i = 0; i < folder_pictures; ++i) {
            std::string name = std::to_string(i);
            name += ".IFF";
            fs::copy_file(picture, many_folder / name);
        }
    }
    ~Workplace() { fs::remove_all(folder); }
};

Workplace& workplace() {
    static Workplace place;
    return place;
}

std::string dos_name(const fs::path& path) { return "C:" + path.string(); }

void convert_in_process(const fs::path& picture) {
    platform::DosFiles files = platform::DosFiles::host();
    const platform::Memory memory;
    std::ostringstream out;
    dad::DadSystem system{files, memory, out};
    dad::convert_file(dos_name(picture), dad::DadRun{}, system);
}

int run_dad(const fs::path& cwd, const std::string& argument) { return run({DAD_BIN, argument}, cwd); }

int run_netpbm(const fs::path& cwd) {
    return run({"/bin/sh", "-c", "/usr/bin/ilbmtoppm PICTURE.IFF | /usr/bin/pnmquant 256 | /usr/bin/pamtogif"}, cwd,
               cwd / "NETPBM.GIF");
}

double elapsed_ms(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Wall-clock milliseconds per picture over all iterations.
void report_per_picture(benchmark::State& state, double total_ms, int pictures_per_iteration) {
    state.counters["ms_per_picture"] = total_ms / (static_cast<double>(state.iterations()) * pictures_per_iteration);
}

void BM_ConvertInProcess(benchmark::State& state) {
    const fs::path picture = workplace().picture;
    double total = 0;
    for (auto _ : state) total += elapsed_ms([&] { convert_in_process(picture); });
    report_per_picture(state, total, 1);
}
BENCHMARK(BM_ConvertInProcess)->Unit(benchmark::kMillisecond);

void BM_DadBinaryOnePicture(benchmark::State& state) {
    const fs::path folder = workplace().folder;
    double total = 0;
    for (auto _ : state) {
        total += elapsed_ms([&] {
            if (run_dad(folder, "PICTURE.IFF") != 0) state.SkipWithError("dad failed");
        });
    }
    report_per_picture(state, total, 1);
}
BENCHMARK(BM_DadBinaryOnePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DadBinaryFolderOf200(benchmark::State& state) {
    const fs::path folder = workplace().many_folder;
    double total = 0;
    for (auto _ : state) {
        total += elapsed_ms([&] {
            if (run_dad(folder, "*.IFF") != 0) state.SkipWithError("dad failed");
        });
    }
    report_per_picture(state, total, folder_pictures);
}
BENCHMARK(BM_DadBinaryFolderOf200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Both conversions of the same file in every iteration, one right after the
// other; the ratio is netpbm's median time over ours (the target is at least 10).
void BM_SideBySideWithNetpbm(benchmark::State& state) {
    const fs::path folder = workplace().folder;
    std::vector<double> ours;
    std::vector<double> netpbm;
    for (auto _ : state) {
        ours.push_back(elapsed_ms([&] {
            if (run_dad(folder, "PICTURE.IFF") != 0) state.SkipWithError("dad failed");
        }));
        netpbm.push_back(elapsed_ms([&] {
            if (run_netpbm(folder) != 0) state.SkipWithError("netpbm failed");
        }));
    }
    state.counters["dad_ms"] = median(ours);
    state.counters["netpbm_ms"] = median(netpbm);
    state.counters["ratio"] = median(netpbm) / median(ours);
}
BENCHMARK(BM_SideBySideWithNetpbm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
