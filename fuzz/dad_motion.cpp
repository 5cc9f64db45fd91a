// The converter's motions: the ANIM reader over any file, and the colour
// cycling rules over any ranges. The first byte chooses which and how much
// memory a block may take; the rest is the file, or for cycling the number
// of registers and then CRNG, CCRT and DRNG records one after another.
//
// Every frame an animation hands out is of the first frame's size, with
// indices below 2^bits, at a time no earlier than the frame before, and a
// refused file has a reason. A cycling loop holds at most the budget of
// frames plus one, at strictly later centiseconds, ending after its last,
// and every palette is the first one's colours moved among the registers.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/anim.h"
#include "fuzz_folder.h"
#include "ham/anim_colours.h"
#include "ham/anim_reader.h"
#include "ham/colour_cycling.h"
#include "ham/source_file.h"
#include "platform/host/error.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t cycling_flag = 0x01;
constexpr size_t fuzz_budget = 64;
const std::array<size_t, 3> memory_limits{1 << 20, 4096, 1 << 16};

void check_anim(std::span<const uint8_t> bytes, size_t largest_block) {
    const fs::path drive = fuzz::fuzz_folder().path / "C";
    fuzz::fuzz_folder().empty(drive);
    test_support::write_file(drive / "MOVES.ANM", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    platform::DosFiles files;
    files.add_drive('C', drive);
    files.select_drive('C');
    platform::Memory memory;
    memory.largest_block = largest_block;
    dad::SourceFile file = dad::open_source(files, "MOVES.ANM");
    if (!dad::is_anim(file)) return;
    dad::AnimShape shape;
    int64_t last_start = -1;
    const auto start = [&](const dad::AnimShape& s) { shape = s; };
    const auto show = [&](const dad::MotionFrame& frame, int64_t at) {
        if (frame.indices.size() != static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height))
            fuzz::fail("a frame of another size");
        for (uint8_t index : frame.indices)
            if (index >= 1 << shape.bits) fuzz::fail("an index past the colour table");
        if (at < last_start) fuzz::fail("a frame earlier than the one before");
        last_start = at;
        return 0;
    };
    // Frames of colours of their own take a table made of their colours alone.
    const auto index = [&](std::span<const dad::FullColour> colours, dad::MotionFrame& frame) {
        dad::AnimColours table(memory);
        table.count(colours);
        table.settle();
        table.index(colours, frame);
        if (table.bits() > shape.bits) fuzz::fail("a table of more bits than the frames have");
    };
    try {
        const dad::Refusable<dad::AnimResult> read = dad::read_anim(file, memory, false, start, index, show);
        if (!read.value && read.why.empty()) fuzz::fail("an animation refused without a reason");
        if (read.value && read.value->end < last_start) fuzz::fail("an animation that ends before its last frame");
    } catch (const std::bad_alloc&) {
    } catch (const platform::PlatformError&) {
    }
}

template <class Record>
bool take(std::span<const uint8_t>& bytes, Record& record) {
    if (bytes.size() < sizeof record) return false;
    std::copy_n(bytes.begin(), sizeof record, formats::bytes_of(record).begin());
    bytes = bytes.subspan(sizeof record);
    return true;
}

void check_cycling(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    const int registers = 1 << (bytes[0] % 8 + 1);
    bytes = bytes.subspan(1);
    std::vector<dad::CycleRange> ranges;
    std::string why;
    while (bytes.size() > 1) {
        const uint8_t kind = bytes[0] % 3;
        bytes = bytes.subspan(1);
        std::optional<dad::CycleRange> range;
        if (anim::ColourRange crng; kind == 0 && take(bytes, crng)) range = dad::crng_range(crng, registers, why);
        if (anim::CyclingRange ccrt; kind == 1 && take(bytes, ccrt)) range = dad::ccrt_range(ccrt, registers, why);
        if (anim::DpaintRange drng; kind == 2 && take(bytes, drng)) {
            const size_t cells = std::min(bytes.size(), size_t{drng.ntrue} * 4 + size_t{drng.nregs} * 2);
            range = dad::drng_range(drng, bytes.first(cells), registers, why);
            bytes = bytes.subspan(cells);
        }
        if (range) {
            for (uint8_t r : range->registers)
                if (r >= registers) fuzz::fail("a range past the registers");
            ranges.push_back(std::move(*range));
        }
    }
    std::array<dad::PaletteEntry, dad::palette_entries> colours{};
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i / 2)};
    const dad::CycleLoop loop = dad::cycle_loop(ranges, colours, fuzz_budget);
    if (loop.frames.empty() || loop.frames.size() > fuzz_budget + 1) fuzz::fail("a loop past its budget");
    auto sorted = [](std::array<dad::PaletteEntry, dad::palette_entries> p) {
        std::sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.red < b.red; });
        return p;
    };
    for (size_t i = 0; i < loop.frames.size(); ++i) {
        if (i > 0 && loop.frames[i].start <= loop.frames[i - 1].start) fuzz::fail("frames out of time order");
        const auto moved = sorted(loop.frames[i].colours);
        for (size_t r = 0; r < moved.size(); ++r)
            if (moved[r].red != r) fuzz::fail("a colour lost or made up");
    }
    if (loop.frames.size() > 1 && loop.end < loop.frames.back().start)
        fuzz::fail("a loop that ends before its last frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    if (data[0] & cycling_flag)
        check_cycling(rest);
    else
        check_anim(rest, memory_limits[(data[0] >> 1) % memory_limits.size()]);
    return 0;
}
