// Our LZW encoder against giflib's on the same 640x480 pictures of 256
// colours and fewer: pixels per second of each, and ours / giflib's.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "formats/gif.h"
#include "gif_writer/lzw_encoder.h"

namespace {

constexpr int width = 640;
constexpr int height = 480;

// Soft bands of colour with a speckle, as a painting or a scan might be.
uint8_t painted(int x, int y, int bits, std::mt19937& random) {
    const int colours = 1 << bits;
    int index = static_cast<int>((std::sin(x / 23.0) + std::cos(y / 17.0) + 2) * colours / 4);
    if (random() % 16 == 0) index = static_cast<int>(random());
    return static_cast<uint8_t>(((index % colours) + colours) % colours);
}

std::vector<uint8_t> make_picture(const std::string& kind, int bits) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    std::mt19937 random(1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t& pixel = pixels[static_cast<size_t>(y) * width + x];
            if (kind == "noise") pixel = static_cast<uint8_t>(random() & ((1u << bits) - 1));
            if (kind == "gradient") pixel = static_cast<uint8_t>((x + y) * (1 << bits) / (width + height));
            if (kind == "flat") pixel = 7;
            if (kind == "painting") pixel = painted(x, y, bits, random);
        }
    return pixels;
}

void ours(benchmark::State& state, const std::string& kind, int bits) {
    const auto pixels = make_picture(kind, bits);
    rastova::LzwMemory memory;
    const rastova::PixelSource source = [&pixels](int x, int y, std::span<uint8_t> values) {
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * width + x, values.size(), values.begin());
    };
    std::vector<uint8_t> out;
    out.reserve(pixels.size() * 2);
    for (auto _ : state) {
        out.clear();
        rastova::lzw_encode(std::max(bits, gif::smallest_min_code_size), {0, 0, width, height, false}, source,
                            rastova::memory_sink(out), memory);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    state.counters["bytes"] = static_cast<double>(out.size());
}

int append_output(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

void giflib(benchmark::State& state, const std::string& kind, int bits) {
    auto pixels = make_picture(kind, bits);
    std::vector<GifColorType> colours(1 << bits);
    for (int i = 0; i < (1 << bits); ++i) colours[i] = {static_cast<GifByteType>(i), 0, 0};
    std::vector<uint8_t> out;
    out.reserve(pixels.size() * 2);
    for (auto _ : state) {
        out.clear();
        int error = 0;
        GifFileType* gif = EGifOpen(&out, append_output, &error);
        ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
        EGifPutScreenDesc(gif, width, height, bits, 0, map);
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y) EGifPutLine(gif, pixels.data() + static_cast<size_t>(y) * width, width);
        EGifCloseFile(gif, &error);
        GifFreeMapObject(map);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    state.counters["bytes"] = static_cast<double>(out.size());
}

// Keeps the pixel rates to print them side by side at the end.
struct RateReporter : benchmark::ConsoleReporter {
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto found = run.counters.find("items_per_second");
            if (found != run.counters.end()) rates[run.benchmark_name()] = found->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // 256 colours, the 32 of five planes, the 16 of the planar screens, and
    // the 4 and 2 of CGA and the monochrome screens.
    const std::vector<std::pair<std::string, int>> kinds = {
        {"noise", 8},    {"gradient", 8}, {"flat", 8},  {"painting", 8}, {"noise", 5}, {"painting", 5}, {"noise", 4},
        {"gradient", 4}, {"painting", 4}, {"noise", 2}, {"painting", 2}, {"noise", 1}, {"painting", 1},
    };
    std::vector<std::string> names;
    for (const auto& [kind, bits] : kinds) {
        const std::string name = kind + "/" + std::to_string(bits) + "bit";
        names.push_back(name);
        benchmark::RegisterBenchmark(("ours/" + name).c_str(), ours, kind, bits);
        benchmark::RegisterBenchmark(("giflib/" + name).c_str(), giflib, kind, bits);
    }
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-16s %16s %16s %8s\n", "picture", "ours px/s", "giflib px/s", "ratio");
    for (const auto& name : names) {
        const double our_rate = reporter.rates["ours/" + name];
        const double their_rate = reporter.rates["giflib/" + name];
        if (our_rate == 0 || their_rate == 0) continue;
        std::printf("%-16s %16.0f %16.0f %8.2f\n", name.c_str(), our_rate, their_rate, our_rate / their_rate);
    }
    benchmark::Shutdown();
    return 0;
}
