// A Deluxe Paint animation of 320x200 pixels in 5 planes, 120 frames of
// byte vertical deltas (a ball over stripes, a scrolling band), and one of
// hold-and-modify frames (60, a shaded ball over bands, whose colours dad
// counts over all frames before it writes any), made by the tests' builder
// and converted as a user converts them with `dad`, interleaved with
// `ffmpeg -i X out.gif` (aims: faster, and no larger); then the GIFs'
// sizes, and those of a cycling picture's GIF against its still GIF.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/anim_builder.h"
#include "support/ilbm_builder.h"
#include "support/interleaved.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int runs = 5;
constexpr int width = 320;
constexpr int height = 200;
constexpr int planes = 5;
constexpr int frames = 120;

std::vector<uint8_t> frame_at(int k) {
    std::vector<uint8_t> indices(static_cast<size_t>(width * height));
    const int cx = 40 + k * 2, cy = 100 + (k % 40 < 20 ? k % 20 : 20 - k % 20) * 3 - 30;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = x - cx, dy = y - cy;
            uint8_t v = static_cast<uint8_t>((x / 16 + y / 20) % 8);
            if (y >= 180) v = static_cast<uint8_t>(8 + (x + k * 3) / 10 % 8);
            if (dx * dx + dy * dy < 400) v = static_cast<uint8_t>(16 + (dx + dy + 40) / 6 % 16);
            indices[static_cast<size_t>(y) * width + x] = v;
        }
    return indices;
}

constexpr int ham_planes = 6;
constexpr int ham_frames = 60;
constexpr uint32_t ham_camg = 0x800;

// Hold-and-modify codes: bands that start from a palette colour and change
// red, and a ball whose pixels change each component in turn.
std::vector<uint32_t> ham_frame_at(int k) {
    std::vector<uint32_t> values(static_cast<size_t>(width * height));
    const int cx = 60 + k * 3, cy = 100;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = x - cx, dy = y - cy;
            uint32_t v = x % 32 == 0 ? static_cast<uint32_t>(y / 25 % 16)
                                     : 2u << 4 | static_cast<uint32_t>((x / 32 + y / 50) % 16);
            if (dx * dx + dy * dy < 900) v = static_cast<uint32_t>(1 + x % 3) << 4 | ((dx + dy + k + 60) / 4 % 16);
            values[static_cast<size_t>(y) * width + x] = v;
        }
    return values;
}

std::vector<uint8_t> colour_map() {
    std::vector<uint8_t> cmap;
    for (int i = 0; i < 1 << planes; ++i)
        for (int c = 0; c < 3; ++c) cmap.push_back(static_cast<uint8_t>((i * (c + 5) + c * 3) % 16 * 17));
    return cmap;
}

const fs::path& pictures() {
    static bench::Folder folder;
    static const bool done = [] {
        test_support::AnimPlan plan{width, height, planes, colour_map(), 5, false, 0, {}};
        for (int k = 0; k < frames; ++k) plan.frames.push_back({frame_at(k), 4, {}});
        test_support::write_file(folder.path / "MOVES.ANIM", test_support::anim_file(plan));
        test_support::AnimPlan ham{width, height, ham_planes, colour_map(), 5, false, 0, {}, ham_camg};
        for (int k = 0; k < ham_frames; ++k) ham.frames.push_back({{}, 4, {}, ham_frame_at(k)});
        test_support::write_file(folder.path / "HAM.ANIM", test_support::anim_file(ham));
        // A picture whose 32 colours cycle in three ranges.
        auto crng = [](int rate, int low, int high) {
            return test_support::iff_chunk("CRNG", {0, 0, static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate),
                                                    0, 1, static_cast<uint8_t>(low), static_cast<uint8_t>(high)});
        };
        test_support::BitmapHeader header{width, height, planes, 0, 0};
        test_support::write_file(
            folder.path / "CYCLE.LBM",
            test_support::iff_form(
                {test_support::iff_chunk("BMHD", test_support::bmhd_data(header)),
                 test_support::iff_chunk("CMAP", colour_map()), crng(8192, 0, 7), crng(4096, 8, 15),
                 crng(16384, 16, 31),
                 test_support::iff_chunk("BODY", test_support::planar_body(frame_at(0), width, height, planes))}));
        return true;
    }();
    (void)done;
    return folder.path;
}

bench::Contender ours(const std::string& name = "MOVES") {
    return {"dad", [name] { return bench::run_pipeline({{DAD_BIN, name + ".ANIM"}}, pictures()); }};
}

bench::Contender ffmpeg(const std::string& name = "MOVES") {
    return {"ffmpeg", [name] {
                return bench::run_pipeline(
                    {{"ffmpeg", "-y", "-v", "error", "-i", name + ".ANIM", "FF-" + name + ".gif"}}, pictures());
            }};
}

void sizes(benchmark::State& state) {
    const fs::path& f = pictures();
    for (auto _ : state) {
        for (const bench::Contender& c : {ours(), ffmpeg(), ours("HAM"), ffmpeg("HAM")})
            if (!c.run().succeeded) state.SkipWithError((c.name + " failed").c_str());
        if (!bench::run_pipeline({{DAD_BIN, "CYCLE.LBM"}}, f).succeeded) state.SkipWithError("still GIF failed");
        fs::rename(f / "CYCLE.GIF", f / "STILL.GIF");
        if (!bench::run_pipeline({{DAD_BIN, "--cycle", "CYCLE.LBM"}}, f).succeeded)
            state.SkipWithError("cycling failed");
    }
    state.counters["dad_anim_bytes"] = static_cast<double>(fs::file_size(f / "MOVES.GIF"));
    state.counters["ffmpeg_anim_bytes"] = static_cast<double>(fs::file_size(f / "FF-MOVES.gif"));
    state.counters["dad_ham_anim_bytes"] = static_cast<double>(fs::file_size(f / "HAM.GIF"));
    state.counters["ffmpeg_ham_anim_bytes"] = static_cast<double>(fs::file_size(f / "FF-HAM.gif"));
    state.counters["still_gif_bytes"] = static_cast<double>(fs::file_size(f / "STILL.GIF"));
    state.counters["cycling_gif_bytes"] = static_cast<double>(fs::file_size(f / "CYCLE.GIF"));
}

}  // namespace

int main(int argc, char** argv) {
    bench::register_interleaved("anim", {ours(), ffmpeg()}, 1, runs);
    bench::register_interleaved("ham_anim", {ours("HAM"), ffmpeg("HAM")}, 1, runs);
    benchmark::RegisterBenchmark("sizes", sizes)->Iterations(1);
    return bench::run_benchmarks(argc, argv);
}
