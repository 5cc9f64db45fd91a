// The row decoder against giflib's decoder on the same 640x480 GIF files:
// pixels per second of each, and how many times faster the row decoder is.
// The row decoder's figure includes writing every row into the emulated
// 640x480 256-colour screen; giflib's includes opening the file.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ham_viewer/lzw_decoder.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr int width = 640;
constexpr int height = 480;
constexpr int64_t pixels_per_image = int64_t{width} * height;
constexpr int16_t banked_mode = platform::video_mode::tseng_640x480x256;

// Pixels of three kinds: noise (short strings, many table resets), a smooth
// gradient (long strings) and flat bands with a little grain (in between).
std::vector<uint8_t> make_pixels(const std::string& kind) {
    std::vector<uint8_t> pixels(pixels_per_image);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t& pixel = pixels[size_t(y) * width + x];
            if (kind == "noise")
                pixel = static_cast<uint8_t>(random());
            else if (kind == "gradient")
                pixel = static_cast<uint8_t>((x + y) / 5);
            else
                pixel = static_cast<uint8_t>((y / 30) * 16 + (random() % 8 == 0 ? random() % 4 : 0));
        }
    return pixels;
}

void write_gif(const fs::path& path, const std::vector<uint8_t>& pixels) {
    int error = 0;
    GifFileType* file = EGifOpenFileName(path.c_str(), false, &error);
    if (!file) throw std::runtime_error("cannot create " + path.string());
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i / 2)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = EGifPutScreenDesc(file, width, height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(width);
    for (int y = 0; ok && y < height; ++y) {
        std::copy_n(pixels.begin() + size_t(y) * width, width, line.begin());
        ok = EGifPutLine(file, line.data(), width) == GIF_OK;
    }
    GifFreeMapObject(map);
    if (EGifCloseFile(file, &error) != GIF_OK || !ok) throw std::runtime_error("giflib could not write");
}

// Header, global table of 256 colours, image descriptor, code size byte.
constexpr int64_t image_data_offset = 13 + 768 + 10 + 1;

struct Sample {
    fs::path folder;
    std::string name;
};

Sample sample(const std::string& kind) {
    static std::map<std::string, Sample> made;
    auto found = made.find(kind);
    if (found != made.end()) return found->second;
    fs::path folder = fs::temp_directory_path() / ("rastova-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Sample result{folder, kind + ".GIF"};
    write_gif(folder / result.name, make_pixels(kind));
    return made[kind] = result;
}

void decode_gif_rows_bench(benchmark::State& state, const std::string& kind) {
    Sample gif = sample(kind);
    platform::Machine machine;
    machine.files.add_drive('C', gif.folder);
    machine.files.set_current_directory('C', "");
    machine.files.select_drive('C');
    machine.video.set_mode(banked_mode);
    platform::FileHandle handle = machine.files.open_read(gif.name);
    for (auto _ : state) {
        machine.files.seek(handle, image_data_offset);
        int32_t position = rastova::decode_gif_rows(machine, handle, banked_mode, 8, 0, 0, width, height, 0);
        if (position <= image_data_offset) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(position);
    }
    machine.files.close(handle);
    state.SetItemsProcessed(state.iterations() * pixels_per_image);
}

void giflib_bench(benchmark::State& state, const std::string& kind) {
    Sample gif = sample(kind);
    const std::string path = (gif.folder / gif.name).string();
    std::vector<GifPixelType> line(width);
    for (auto _ : state) {
        int error = 0;
        GifFileType* file = DGifOpenFileName(path.c_str(), &error);
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        bool ok = file && DGifGetRecordType(file, &record) == GIF_OK && record == IMAGE_DESC_RECORD_TYPE &&
                  DGifGetImageDesc(file) == GIF_OK;
        for (int y = 0; ok && y < height; ++y) ok = DGifGetLine(file, line.data(), width) == GIF_OK;
        if (!ok) state.SkipWithError("giflib failed");
        benchmark::DoNotOptimize(line.data());
        if (file) DGifCloseFile(file, &error);
    }
    state.SetItemsProcessed(state.iterations() * pixels_per_image);
}

// Keeps each run's time per iteration, so that the ratios can be printed last.
struct RecordingReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> seconds_per_image;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0)
                seconds_per_image[run.benchmark_name()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

const char* const kinds[] = {"noise", "gradient", "bands"};

}  // namespace

int main(int argc, char** argv) {
    for (const char* kind : kinds) {
        benchmark::RegisterBenchmark((std::string("decode_gif_rows/") + kind).c_str(), decode_gif_rows_bench, kind);
        benchmark::RegisterBenchmark((std::string("giflib/") + kind).c_str(), giflib_bench, kind);
    }
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* kind : kinds) {
        auto ours = reporter.seconds_per_image.find(std::string("decode_gif_rows/") + kind);
        auto theirs = reporter.seconds_per_image.find(std::string("giflib/") + kind);
        if (ours == reporter.seconds_per_image.end() || theirs == reporter.seconds_per_image.end()) continue;
        std::printf("%-9s decode_gif_rows %.1f Mpixel/s, giflib %.1f Mpixel/s, ratio %.2f\n", kind,
                    pixels_per_image / ours->second / 1e6, pixels_per_image / theirs->second / 1e6,
                    theirs->second / ours->second);
    }
    std::error_code ignored;
    for (const char* kind : kinds) fs::remove_all(sample(kind).folder, ignored);
    benchmark::Shutdown();
    return 0;
}
