// The whole conversion, `rastova PIC.LBM /NK`, against netpbm's
// `ilbmtoppm PIC.LBM | ppmtogif` on the same file, process start included.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width;
    int height;
    int planes;
};

// A child with its standard streams on the given descriptors, in the folder.
pid_t start(const std::vector<std::string>& command, const fs::path& folder, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + command[0]);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

void wait_for(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
}

int open_file(const fs::path& path, int flags) {
    int descriptor = open(path.c_str(), flags, 0644);
    if (descriptor < 0) throw std::runtime_error("cannot open " + path.string());
    return descriptor;
}

// A painting-like picture: soft bands of the colours with some speckle.
fs::path make_ilbm(const fs::path& folder, const Picture& picture) {
    const int colours = 1 << picture.planes;
    std::mt19937 random(7);
    std::vector<uint8_t> palette(3 * colours);
    for (auto& component : palette) component = static_cast<uint8_t>(random());
    std::ofstream ppm(folder / "PIC.PPM", std::ios::binary);
    ppm << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            int index = static_cast<int>((std::sin(x / 23.0) + std::cos(y / 17.0) + 2) * colours / 4);
            if (random() % 16 == 0) index = static_cast<int>(random());
            index = ((index % colours) + colours) % colours;
            ppm.write(reinterpret_cast<const char*>(&palette[3 * index]), 3);
        }
    ppm.close();
    int input = open_file(folder / "PIC.PPM", O_RDONLY);
    int output = open_file(folder / "PIC.LBM", O_WRONLY | O_CREAT | O_TRUNC);
    wait_for(start({"ppmtoilbm", "-fixplanes", std::to_string(picture.planes)}, folder, input, output));
    close(input);
    close(output);
    return folder / "PIC.LBM";
}

struct Folder {
    Folder() {
        char name[] = "/tmp/rastova-bench-XXXXXX";
        if (!mkdtemp(name)) throw std::runtime_error("no temporary folder");
        path = name;
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

void rastova(benchmark::State& state, Picture picture) {
    Folder folder;
    make_ilbm(folder.path, picture);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(folder.path / "PIC.GIF");  // else the program asks before writing over it
        int input = open_file("/dev/null", O_RDONLY);
        int output = open_file("/dev/null", O_WRONLY);
        state.ResumeTiming();
        wait_for(start({RASTOVA_BIN, "PIC.LBM", "/NK"}, folder.path, input, output));
        state.PauseTiming();
        close(input);
        close(output);
        if (!fs::exists(folder.path / "PIC.GIF")) state.SkipWithError("no GIF written");
        state.ResumeTiming();
    }
}

void netpbm(benchmark::State& state, Picture picture) {
    Folder folder;
    make_ilbm(folder.path, picture);
    for (auto _ : state) {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) throw std::runtime_error("no pipe");
        int input = open_file(folder.path / "PIC.LBM", O_RDONLY);
        int output = open_file(folder.path / "NETPBM.GIF", O_WRONLY | O_CREAT | O_TRUNC);
        pid_t reader = start({"ilbmtoppm"}, folder.path, input, pipe_ends[1]);
        close(pipe_ends[1]);
        pid_t writer = start({"ppmtogif"}, folder.path, pipe_ends[0], output);
        close(pipe_ends[0]);
        wait_for(reader);
        wait_for(writer);
        close(input);
        close(output);
    }
}

struct TimeReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> milliseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, Picture> pictures[] = {
        {"320x200x8", {320, 200, 8}}, {"320x200x4", {320, 200, 4}}, {"640x480x4", {640, 480, 4}}};
    for (const auto& [name, picture] : pictures) {
        benchmark::RegisterBenchmark((std::string("rastova/") + name).c_str(), rastova, picture)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("netpbm/") + name).c_str(), netpbm, picture)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-10s %12s %12s %14s\n", "picture", "rastova ms", "netpbm ms", "netpbm/rastova");
    for (const auto& [name, picture] : pictures) {
        const double ours = reporter.milliseconds[std::string("rastova/") + name];
        const double theirs = reporter.milliseconds[std::string("netpbm/") + name];
        if (ours > 0) std::printf("%-10s %12.2f %12.2f %14.2f\n", name, ours, theirs, theirs / ours);
    }
    benchmark::Shutdown();
    return 0;
}
