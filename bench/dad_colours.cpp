// The colours of pictures read at 8 bits a component: public photographs
// (python3-skimage's astronaut, chelsea and coffee) and a 2,048 x 1,536
// ppmforge planet, made 24-plane and HAM8 pictures by ppmtoilbm, and the
// astronaut as HAM6 with its palette changed on every line (SHAM, read at
// 12 bits, and PCHG of 8-bit changes, read at 8). Each is
// converted as a user converts it with `dad`, interleaved with
// `pngquant --nofs 256` on the same decode as a PNG and with netpbm's
// `ilbmtoppm | pnmquant 256 | pamtogif` (aims for the planet: faster than
// pngquant, at least 8 times faster than netpbm); then the PSNR of each
// one's GIF or PNG against ilbmtoppm's decode is printed with that of
// today's 12-bit reduction (aims: at least pngquant's, never below the
// 12-bit one's).
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ham/ham_fixtures.h"
#include "ham/row_palette_fixtures.h"
#include "support/gif_reader.h"
#include "support/interleaved.h"
#include "support/netpbm.h"
#include "support/rgb.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int runs = 5;
constexpr int planet_width = 2048;
constexpr int planet_height = 1536;

enum class LinePalettes { none, sham, pchg };

struct Photo {
    std::string name;  // of the IFF, the PNG and the decode, without extension
    std::string source;
    std::vector<std::string> ppmtoilbm;
    LinePalettes line_palettes = LinePalettes::none;
};

std::vector<Photo> photos() {
    std::vector<Photo> all;
    for (const std::string name : {"astronaut", "chelsea", "coffee", "planet"}) {
        std::string upper;
        for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        all.push_back({upper, name, {"-24force"}});
        all.push_back({"H8" + upper, name, {"-ham8"}});
    }
    all.push_back({"SHASTRO", "astronaut", {"-ham6"}, LinePalettes::sham});
    all.push_back({"PCASTRO", "astronaut", {"-ham6"}, LinePalettes::pchg});
    return all;
}

// The file with a chunk of line palettes before its BODY: each line's 16
// base colours those of the colour map, brightened down the picture.
std::vector<uint8_t> with_line_palettes(std::vector<uint8_t> file, LinePalettes kind) {
    const auto find = [&](std::string_view id) {
        return static_cast<size_t>(std::search(file.begin(), file.end(), id.begin(), id.end()) - file.begin());
    };
    const size_t map = find("CMAP") + 8;
    const size_t header = find("BMHD") + 8;
    const int height = file.at(header + 2) << 8 | file.at(header + 3);
    const auto scaled = [&](int entry, int component, int y) {
        return std::min(255,
                        file.at(map + static_cast<size_t>(entry * 3 + component)) * (128 + y * 128 / height) / 192);
    };
    std::vector<ham_test::LineChange> changes;
    std::vector<ham_test::ColourTable> tables(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int c = 0; c < 16; ++c) {
            const uint32_t rgb = static_cast<uint32_t>(scaled(c, 0, y) << 16 | scaled(c, 1, y) << 8 | scaled(c, 2, y));
            changes.push_back({y, static_cast<unsigned>(c), rgb});
            tables[static_cast<size_t>(y)][static_cast<size_t>(c)] =
                static_cast<uint16_t>((rgb >> 12 & 0xF00) | (rgb >> 8 & 0xF0) | (rgb >> 4 & 0xF));
        }
    const std::vector<uint8_t> chunk = kind == LinePalettes::sham
                                           ? ham_test::sham_chunk(tables)
                                           : ham_test::pchg_chunk(changes, {true, true, 0, height});
    file.insert(file.begin() + static_cast<ptrdiff_t>(find("BODY")), chunk.begin(), chunk.end());
    const auto form = static_cast<uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(form >> (24 - 8 * i));
    return file;
}

bench::Outcome made(const std::vector<bench::Command>& stages, const fs::path& folder, const fs::path& output,
                    const fs::path& input = "/dev/null") {
    const bench::Outcome outcome = bench::run_pipeline(stages, folder, input, output);
    if (!outcome.succeeded) throw std::runtime_error("could not make " + output.string());
    return outcome;
}

// The pictures, their decodes by ilbmtoppm (NAME.ppm) and the decodes as PNG
// files (NAME.png).
const fs::path& pictures() {
    static bench::Folder folder;
    static const bool done = [] {
        const fs::path& f = folder.path;
        for (const std::string name : {"astronaut", "chelsea", "coffee"})
            made({{"pngtopnm", std::string(test_support::photographs_dir) + "/" + name + ".png"}}, f,
                 f / (name + ".source.ppm"));
        made({{"ppmforge", "-width", std::to_string(planet_width), "-height", std::to_string(planet_height), "-seed",
               "11"}},
             f, f / "planet.source.ppm");
        for (const Photo& p : photos()) {
            bench::Command to_ilbm = {"ppmtoilbm", "-compress"};
            to_ilbm.insert(to_ilbm.end(), p.ppmtoilbm.begin(), p.ppmtoilbm.end());
            made({to_ilbm}, f, f / (p.name + ".IFF"), f / (p.source + ".source.ppm"));
            if (p.line_palettes != LinePalettes::none)
                test_support::write_file(
                    f / (p.name + ".IFF"),
                    with_line_palettes(test_support::read_file(f / (p.name + ".IFF")), p.line_palettes));
            made({{"ilbmtoppm", p.name + ".IFF"}}, f, f / (p.name + ".ppm"));
            made({{"pnmtopng", p.name + ".ppm"}}, f, f / (p.name + ".png"));
        }
        return true;
    }();
    (void)done;
    return folder.path;
}

bench::Contender ours(const std::string& name) {
    return {"dad", [name] { return bench::run_pipeline({{DAD_BIN, name + ".IFF"}}, pictures()); }};
}

bench::Contender pngquant(const std::string& name) {
    return {"pngquant", [name] {
                return bench::run_pipeline(
                    {{"pngquant", "--nofs", "256", "-f", "-o", "PQ-" + name + ".png", name + ".png"}}, pictures());
            }};
}

bench::Contender netpbm(const std::string& name) {
    return {"netpbm", [name] {
                return bench::run_pipeline({{"ilbmtoppm", name + ".IFF"}, {"pnmquant", "256"}, {"pamtogif"}},
                                           pictures(), "/dev/null", pictures() / ("NQ-" + name + ".GIF"));
            }};
}

std::vector<dad::FullColour> colours_of(const test_support::Ppm& picture) {
    std::vector<dad::FullColour> colours;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        colours.push_back(static_cast<dad::FullColour>(picture.rgb[i]) << 16 |
                          static_cast<dad::FullColour>(picture.rgb[i + 1]) << 8 | picture.rgb[i + 2]);
    return colours;
}

std::vector<dad::FullColour> colours_of_gif(const fs::path& gif) {
    const auto decoded = test_support::decode_gif_file(gif);
    if (!decoded) throw std::runtime_error("no GIF at " + gif.string());
    std::vector<dad::FullColour> colours;
    for (uint8_t index : decoded->pixels) colours.push_back(test_support::table_rgb(*decoded, index));
    return colours;
}

// Each contender's output of the timed runs against the decode, and the
// 12-bit reduction of the same decode.
void quality(benchmark::State& state, const std::string& name) {
    const fs::path& f = pictures();
    for (auto _ : state) {
        // The outputs of one run of each, untimed here.
        for (const bench::Contender& c : {ours(name), pngquant(name), netpbm(name)})
            if (!c.run().succeeded) state.SkipWithError((c.name + " failed").c_str());
    }
    const test_support::Ppm decoded = test_support::read_ppm(f / (name + ".ppm"));
    const std::vector<dad::FullColour> reference = colours_of(decoded);
    state.counters["dad_dB"] = test_support::psnr(reference, colours_of_gif(f / (name + ".GIF")));
    state.counters["pngquant_dB"] =
        test_support::psnr(reference, colours_of(test_support::read_png(f / ("PQ-" + name + ".png"))));
    state.counters["pnmquant_dB"] = test_support::psnr(reference, colours_of_gif(f / ("NQ-" + name + ".GIF")));
    state.counters["12bit_dB"] =
        test_support::psnr(reference, ham_test::reduced_in_twelve_bits(decoded.width, decoded.height, reference));
}

}  // namespace

int main(int argc, char** argv) {
    for (const Photo& p : photos()) {
        bench::register_interleaved(p.name, {ours(p.name), pngquant(p.name), netpbm(p.name)}, 1, runs);
        benchmark::RegisterBenchmark(("quality/" + p.name).c_str(), quality, p.name)->Iterations(1);
    }
    return bench::run_benchmarks(argc, argv);
}
