#include "ham/anim_colours.h"

#include <algorithm>

#include "ham/colour_reduction.h"
#include "ham/full_colour_reduction.h"

namespace dad {

namespace {

// Runs of one colour counted whole.
void count_runs(std::span<const FullColour> colours, ColourCounts& counts) {
    size_t start = 0;
    for (size_t x = 1; x <= colours.size(); ++x) {
        if (x < colours.size() && colours[x] == colours[start]) continue;
        counts.add(colours[start], static_cast<uint32_t>(x - start));
        start = x;
    }
}

void set_table(std::span<const FullColour> table, MotionFrame& frame) {
    frame.colours = {};
    for (size_t i = 0; i < table.size(); ++i)
        frame.colours[i] = {static_cast<uint8_t>(table[i] >> 16), static_cast<uint8_t>(table[i] >> 8),
                            static_cast<uint8_t>(table[i])};
}

void set_indices(std::span<const FullColour> colours, NearestColour& nearest, MotionFrame& frame) {
    frame.indices.resize(colours.size());
    std::transform(colours.begin(), colours.end(), frame.indices.begin(),
                   [&](FullColour colour) { return nearest.index_of(colour); });
}

}  // namespace

AnimColours::AnimColours(const platform::Memory& memory) : memory_(memory), all_(memory) {}

void AnimColours::count(std::span<const FullColour> colours) {
    count_runs(colours, all_);
    ColourCounts frame(memory_);
    count_runs(colours, frame);
    most_in_a_frame_ = std::max(most_in_a_frame_, frame.size());
    if (!frame.exact() || frame.size() > max_gif_colours) each_frame_fits_ = false;
}

void AnimColours::settle() {
    if (all_.exact() && all_.size() <= max_gif_colours) {
        tables_ = Tables::shared_exact;
        shared_ = by_frequency(all_.colours());
    } else if (each_frame_fits_) {
        // Exact in every frame: what stays keeps its colour, so it does not flicker.
        tables_ = Tables::per_frame;
        bits_ = gif_bits_for(most_in_a_frame_);
        return;
    } else {
        // One table for every frame: what stays maps to the same colour in each.
        tables_ = Tables::shared_quantized;
        shared_ = quantize(all_.colours(), max_gif_colours, converter_refining_passes);
    }
    bits_ = gif_bits_for(shared_.size());
    nearest_.emplace(shared_);
}

void AnimColours::index(std::span<const FullColour> colours, MotionFrame& frame) {
    if (nearest_) {
        set_table(shared_, frame);
        set_indices(colours, *nearest_, frame);
        return;
    }
    // A frame of more colours than a table holds (only when nothing was
    // counted before) is quantized alone.
    ColourCounts counts(memory_);
    count_runs(colours, counts);
    const std::vector<FullColour> table = counts.exact() && counts.size() <= max_gif_colours
                                              ? by_frequency(counts.colours())
                                              : quantize(counts.colours(), max_gif_colours, converter_refining_passes);
    NearestColour nearest(table);
    set_table(table, frame);
    set_indices(colours, nearest, frame);
}

}  // namespace dad
