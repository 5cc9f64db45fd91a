// Reading and showing one picture: the chunk walk, the BODY unpacking and
// the display with its palette and screen transfer, per picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/run_state.h"
#include "ilbm/chunk_parser.h"
#include "platform/machine.h"
#include "run/run_flow.h"
#include "screen/display_decision.h"

namespace {

using Bytes = std::vector<uint8_t>;

void append_be(Bytes& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void append_chunk(Bytes& out, const char* id, const Bytes& data) {
    out.insert(out.end(), id, id + 4);
    append_be(out, static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
}

// ByteRun1: runs of three or more equal bytes repeated, the rest literal.
void pack_row(const uint8_t* row, int length, Bytes& out) {
    int at = 0;
    while (at < length) {
        int run = 1;
        while (at + run < length && run < 128 && row[at + run] == row[at]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[at]);
            at += run;
            continue;
        }
        int literal = 0;
        while (at + literal < length && literal < 128 &&
               !(at + literal + 2 < length && row[at + literal] == row[at + literal + 1] &&
                 row[at + literal] == row[at + literal + 2]))
            ++literal;
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), row + at, row + at + literal);
        at += literal;
    }
}

// A picture of runs and noise, as paint programs leave them.
Bytes ilbm_picture(int width, int height, int planes) {
    const int row_bytes = (width + 15) / 16 * 2;
    std::mt19937 random(width * planes);
    Bytes header;
    append_be(header, width, 2);
    append_be(header, height, 2);
    append_be(header, 0, 4);
    header.insert(header.end(), {static_cast<uint8_t>(planes), 0, 1, 0});
    append_be(header, 0, 2);
    header.insert(header.end(), {10, 11});
    append_be(header, width, 2);
    append_be(header, height, 2);
    Bytes cmap;
    for (int i = 0; i < 3 << planes; ++i) cmap.push_back(static_cast<uint8_t>(random()));
    Bytes body;
    std::vector<uint8_t> colours(width);
    Bytes plane_row(row_bytes);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            int length = std::min<int>(1 + random() % 32, width - x);
            bool noise = random() % 4 == 0;
            auto colour = static_cast<uint8_t>(random() % (1 << planes));
            for (int i = 0; i < length; ++i)
                colours[x + i] = noise ? static_cast<uint8_t>(random() % (1 << planes)) : colour;
            x += length;
        }
        for (int p = 0; p < planes; ++p) {
            std::fill(plane_row.begin(), plane_row.end(), 0);
            for (int x = 0; x < width; ++x)
                if (colours[x] >> p & 1) plane_row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            pack_row(plane_row.data(), row_bytes, body);
        }
    }
    Bytes chunks{'I', 'L', 'B', 'M'};
    append_chunk(chunks, "BMHD", header);
    append_chunk(chunks, "CMAP", cmap);
    append_chunk(chunks, "BODY", body);
    Bytes file{'F', 'O', 'R', 'M'};
    append_be(file, static_cast<uint32_t>(chunks.size()), 4);
    file.insert(file.end(), chunks.begin(), chunks.end());
    return file;
}

struct Folder {
    Folder() {
        char pattern[] = "/tmp/bench-ilbm-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

void read_and_show(benchmark::State& bench, int width, int height, int planes) {
    Folder folder;
    const Bytes file = ilbm_picture(width, height, planes);
    std::ofstream(folder.path / "PIC.LBM", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    platform::Machine machine;
    machine.files.add_drive('C', folder.path);
    machine.files.set_current_directory('C', "");
    machine.files.select_drive('C');
    for (auto _ : bench) {
        rastova::RunState state;
        state.picture_path = "PIC.LBM";
        state.display_option = rastova::DisplayOption::standard;
        state.display_name = "Default";
        for (int i = 0; i < 8; ++i) state.bit_value[i] = static_cast<int16_t>(1 << i);
        state.picture_file = machine.files.open_read(state.picture_path);
        if (!rastova::read_ilbm_chunks(state, machine) ||
            rastova::run_body_stage(state, machine) != rastova::BodyStage::unpacked)
            bench.SkipWithError("the picture was not unpacked");
        rastova::decide_display(state, machine);
        machine.console.transcript.clear();
        benchmark::DoNotOptimize(machine.video.change_count);
    }
    bench.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_640x480_4_planes_byterun1(benchmark::State& bench) { read_and_show(bench, 640, 480, 4); }
void BM_320x200_8_planes_byterun1(benchmark::State& bench) { read_and_show(bench, 320, 200, 8); }

BENCHMARK(BM_640x480_4_planes_byterun1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_320x200_8_planes_byterun1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
