// Colour cycling: the ranges of palette registers a Deluxe Paint picture
// rotates (CRNG, CCRT, the register cells of DRNG) and the loop of
// palettes they show over one period of them all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/anim.h"
#include "ham/ham_picture.h"

namespace dad {

// Beyond this many frames a loop is cut.
constexpr size_t cycle_frame_budget = 1000;

// A time in seconds, numerator over denominator (above 0).
struct Seconds {
    int64_t numerator = 0;
    int64_t denominator = 1;
};

struct CycleRange {
    std::vector<uint8_t> registers;  // in the order the colours move along
    bool reverse = false;            // the colours move towards the first register
    Seconds step;                    // between two steps
};

// A range as the chunk gives it, clipped to the registers there are; none
// when it does not cycle. why says what was clipped or left out, if anything.
std::optional<CycleRange> crng_range(const anim::ColourRange& range, int registers, std::string& why);
std::optional<CycleRange> ccrt_range(const anim::CyclingRange& range, int registers, std::string& why);
// cells: the ntrue colours and nregs register cells after the record.
std::optional<CycleRange> drng_range(const anim::DpaintRange& range, std::span<const uint8_t> cells, int registers,
                                     std::string& why);

// One step of the range: each colour moves one register along it.
void step_range(const CycleRange& range, std::array<PaletteEntry, palette_entries>& colours);

struct CycleFrame {
    int64_t start = 0;  // centiseconds after the first frame
    std::array<PaletteEntry, palette_entries> colours{};
};

struct CycleLoop {
    std::vector<CycleFrame> frames;  // the first one the picture's own colours
    int64_t end = 0;                 // when the loop starts again, in centiseconds
    // Set when the period held more frames than the budget (or has none
    // that can be reckoned): the loop ends early.
    bool cut = false;
    std::optional<int64_t> period;  // in centiseconds, when it can be reckoned
};

// The palettes of one whole period of all the ranges together, each
// frame's start rounded to centiseconds from the exact time (so that the
// rounding does not add up); steps that fall in one centisecond show as
// one frame. Where the period holds more than budget frames, the loop
// ends, past half the budget, where the fewest registers differ from the
// first frame's.
CycleLoop cycle_loop(const std::vector<CycleRange>& ranges, const std::array<PaletteEntry, palette_entries>& colours,
                     size_t budget = cycle_frame_budget);

}  // namespace dad
