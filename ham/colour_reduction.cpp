#include "ham/colour_reduction.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace dad {

namespace {

// One entry of colour_counts.
struct ColourCount {
    uint32_t count;
    uint16_t colour;
    uint16_t unused;
};
static_assert(sizeof(ColourCount) == 8);

constexpr int red_weight = 30;
constexpr int green_weight = 59;
constexpr int blue_weight = 11;
constexpr int component_levels = 16;
// The colours could not be counted.
constexpr int no_bits = 0;
// Above the largest distance (22,500), so the first kept colour always wins a first comparison.
constexpr int no_distance_yet = 29999;

using SquareTable = std::array<int, component_levels>;

constexpr SquareTable weighted_squares(int weight) {
    SquareTable table{};
    for (int d = 0; d < component_levels; ++d) table[d] = weight * d * d;
    return table;
}

constexpr SquareTable red_squares = weighted_squares(red_weight);
constexpr SquareTable green_squares = weighted_squares(green_weight);
constexpr SquareTable blue_squares = weighted_squares(blue_weight);

int red_of(uint16_t colour) { return colour >> 8 & 0x0F; }
int green_of(uint16_t colour) { return colour >> 4 & 0x0F; }
int blue_of(uint16_t colour) { return colour & 0x0F; }

// Copied out: the sort's scratch element is a byte block of no particular alignment.
int more_frequent_first(const void* first, const void* second) {
    ColourCount a;
    ColourCount b;
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, second, sizeof b);
    return a.count > b.count ? -1 : 0;
}

// Counts every pixel into the pair of its colour (the tally decoding kept,
// when it has one), then moves the colours that occur to the front in
// increasing colour order; returns how many occur.
size_t count_colours(const HamPicture& picture, std::span<ColourCount> counts) {
    const bool tallied = picture.colour_tally.size() == size_t{tally_halves} * colour_count;
    for (int colour = 0; colour < colour_count; ++colour)
        counts[colour] = {tallied ? tallied_pixels(picture, colour) : 0, static_cast<uint16_t>(colour), 0};
    ColourCount* count = counts.data();
    for (int row = 0; row < picture.height && !tallied; ++row) {
        visit_row(picture, row, [count](int, uint16_t colour) { ++count[colour].count; });
    }
    size_t n = 0;
    for (int colour = 0; colour < colour_count; ++colour) {
        if (counts[colour].count != 0) counts[n++] = counts[colour];
    }
    return n;
}

// The kept colours grouped by their green component, the heaviest weight,
// so that the search can stop at green levels too far off to win.
struct KeptColour {
    uint8_t red;
    uint8_t blue;
    uint16_t index;
};

struct KeptColours {
    std::array<KeptColour, max_gif_colours> by_green{};
    std::array<size_t, component_levels + 1> green_start{};  // of each green level in by_green
};

KeptColours group_by_green(std::span<const uint16_t> kept) {
    KeptColours grouped;
    for (uint16_t x : kept) ++grouped.green_start[static_cast<size_t>(green_of(x)) + 1];
    for (int g = 0; g < component_levels; ++g) grouped.green_start[g + 1] += grouped.green_start[g];
    std::array<size_t, component_levels> next{};
    std::copy_n(grouped.green_start.begin(), component_levels, next.begin());
    for (size_t l = 0; l < kept.size(); ++l) {
        const uint16_t x = kept[l];
        grouped.by_green[next[green_of(x)]++] = {static_cast<uint8_t>(red_of(x)), static_cast<uint8_t>(blue_of(x)),
                                                 static_cast<uint16_t>(l)};
    }
    return grouped;
}

SquareTable distances_from(int component, const SquareTable& squares) {
    SquareTable table{};
    for (int k = 0; k < component_levels; ++k) table[k] = squares[std::abs(component - k)];
    return table;
}

// The kept colour of the smallest distance, the lowest index among equally
// near ones: the same winner as trying every kept colour in index order and
// taking only a strictly smaller distance.
size_t nearest_kept(uint16_t colour, const KeptColours& kept) {
    const SquareTable red = distances_from(red_of(colour), red_squares);
    const SquareTable blue = distances_from(blue_of(colour), blue_squares);
    const int green = green_of(colour);
    size_t best = max_gif_colours;
    int best_distance = no_distance_yet;
    auto try_level = [&](int g, int green_distance) {
        if (g < 0 || g >= component_levels) return;
        for (size_t i = kept.green_start[g]; i < kept.green_start[g + 1]; ++i) {
            const KeptColour& k = kept.by_green[i];
            const int distance = green_distance + red[k.red] + blue[k.blue];
            if (distance < best_distance || (distance == best_distance && k.index < best)) {
                best = k.index;
                best_distance = distance;
            }
        }
    };
    for (int dg = 0; dg < component_levels && green_squares[dg] <= best_distance; ++dg) {
        try_level(green - dg, green_squares[dg]);
        if (dg > 0) try_level(green + dg, green_squares[dg]);
    }
    return best;
}

void clear_palette(HamPicture& picture, int bits) {
    std::fill_n(picture.palette.begin(), size_t{1} << bits, PaletteEntry{});
}

}  // namespace

std::optional<ColourIndexMap> obtain_colour_index_map(const platform::Memory& memory) {
    auto indices = memory.try_allocate<uint16_t>(colour_count);
    if (!indices) return std::nullopt;
    return ColourIndexMap{std::move(*indices)};
}

int gif_bits_for(size_t colours) {
    int bits = min_bits;
    while ((size_t{1} << bits) < colours && bits < max_bits) ++bits;
    return bits;
}

int colour_distance(uint16_t first, uint16_t second) {
    return red_squares[std::abs(red_of(first) - red_of(second))] +
           green_squares[std::abs(green_of(first) - green_of(second))] +
           blue_squares[std::abs(blue_of(first) - blue_of(second))];
}

int reduce_colours(HamPicture& picture, ColourIndexMap& colour_index_map, const platform::Memory& memory,
                   TextOutput& out) {
    // Unset: the count sets every entry.
    auto counts = memory.try_allocate_unset<ColourCount>(colour_count);
    if (!counts) {
        out.write("\n");
        return no_bits;
    }
    const size_t n = count_colours(picture, *counts);
    const int bits = gif_bits_for(n);
    ssort(counts->data(), n, sizeof(ColourCount), more_frequent_first);
    clear_palette(picture, bits);

    const size_t kept_count = std::min<size_t>(n, max_gif_colours);
    std::array<uint16_t, max_gif_colours> kept{};
    for (size_t k = 0; k < kept_count; ++k) {
        const uint16_t x = (*counts)[k].colour;
        kept[k] = x;
        set_index(colour_index_map, x, static_cast<uint16_t>(k));
        picture.palette[k] = {static_cast<uint8_t>(red_of(x)), static_cast<uint8_t>(green_of(x)),
                              static_cast<uint8_t>(blue_of(x))};
    }
    if (n > kept_count) {
        const KeptColours grouped = group_by_green(kept);
        for (size_t k = kept_count; k < n; ++k) {
            const uint16_t x = (*counts)[k].colour;
            set_index(colour_index_map, x, static_cast<uint16_t>(nearest_kept(x, grouped)));
        }
    }
    return bits;
}

namespace {

constexpr std::array<size_t, 16> shell_gaps = {0,   1,   3,    7,    15,   31,   63,    127,
                                               255, 511, 1023, 2047, 4095, 8191, 16383, 32767};

[[noreturn]] void end_abnormally(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    throw AbnormalEnd(message);
}

// Size is a constant for elements of a colour count's size, so that their
// copies inline; any other size is a run-time value. Compare is a function
// pointer or, for the colour counts' own order, a call the compiler inlines.
template <class Size, class Compare>
void shell_sort(uint8_t* base, size_t count, Size size, Compare compare, uint8_t* scratch) {
    auto element = [&](size_t i) { return base + i * size; };
    size_t k = static_cast<size_t>(
        std::find_if(shell_gaps.begin(), shell_gaps.end(), [&](size_t gap) { return gap >= count; }) -
        shell_gaps.begin());
    while (shell_gaps[--k] != 0) {
        const size_t gap = shell_gaps[k];
        for (size_t i = gap; i + gap <= count; ++i) {
            std::memcpy(scratch, element(i), size);
            ptrdiff_t j = static_cast<ptrdiff_t>(i - gap);
            while (j >= 0 && compare(scratch, element(static_cast<size_t>(j))) < 0) {
                std::memcpy(element(static_cast<size_t>(j) + gap), element(static_cast<size_t>(j)), size);
                j -= static_cast<ptrdiff_t>(gap);
            }
            std::memcpy(element(static_cast<size_t>(j) + gap), scratch, size);
        }
    }
}

}  // namespace

void ssort(void* array, size_t count, size_t size, Comparison compare) {
    if (count == 0 || size == 0) return;
    if (array == nullptr || compare == nullptr) end_abnormally("ssort() - null pointer reference");
    std::vector<uint8_t> scratch;
    try {
        scratch.resize(size);
    } catch (const std::bad_alloc&) {
        end_abnormally(std::string("ssort() - insufficient swap space: ") + std::strerror(ENOMEM) + "\n");
    }
    auto* base = static_cast<uint8_t*>(array);
    constexpr std::integral_constant<size_t, sizeof(ColourCount)> count_size;
    if (size == count_size && compare == more_frequent_first) {
        const auto inlined = [](const void* first, const void* second) { return more_frequent_first(first, second); };
        shell_sort(base, count, count_size, inlined, scratch.data());
    } else if (size == count_size) {
        shell_sort(base, count, count_size, compare, scratch.data());
    } else {
        shell_sort(base, count, size, compare, scratch.data());
    }
}

}  // namespace dad
