#include "ham/quantizer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace dad {

namespace {

constexpr int low_bits = 8 - ColourHistogram::cell_bits;

int red_of(FullColour colour) { return static_cast<int>(colour >> 16 & 0xFF); }
int green_of(FullColour colour) { return static_cast<int>(colour >> 8 & 0xFF); }
int blue_of(FullColour colour) { return static_cast<int>(colour & 0xFF); }
FullColour colour_of(int red, int green, int blue) {
    return static_cast<FullColour>(red) << 16 | static_cast<FullColour>(green) << 8 | static_cast<FullColour>(blue);
}

// The pixels of a cell or box, the sums of their components and of the
// components' squares.
struct Moments {
    int64_t weight = 0;
    std::array<int64_t, 3> sums{};
    double squares = 0;

    Moments& operator+=(const Moments& other) {
        weight += other.weight;
        for (size_t c = 0; c < sums.size(); ++c) sums[c] += other.sums[c];
        squares += other.squares;
        return *this;
    }
    Moments& operator-=(const Moments& other) {
        weight -= other.weight;
        for (size_t c = 0; c < sums.size(); ++c) sums[c] -= other.sums[c];
        squares -= other.squares;
        return *this;
    }
    // The sum of the squared sums over the weight: what a box's mean is
    // worth, the larger the better a cut.
    double spread() const {
        double total = 0;
        for (int64_t s : sums) total += static_cast<double>(s) * static_cast<double>(s);
        return total / static_cast<double>(weight);
    }
    FullColour mean() const {
        std::array<int, 3> c{};
        for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<int>((sums[i] + weight / 2) / weight);
        return colour_of(c[0], c[1], c[2]);
    }
};

Moments operator-(Moments a, const Moments& b) { return a -= b; }
Moments operator+(Moments a, const Moments& b) { return a += b; }

// A histogram cell's pixels as moments, the squares taken at the cell's mean.
Moments moments_of(const ColourHistogram::Cell& cell, int red_cell, int green_cell, int blue_cell) {
    Moments m;
    m.weight = cell.count;
    const std::array<int, 3> at = {red_cell, green_cell, blue_cell};
    for (size_t c = 0; c < at.size(); ++c) {
        m.sums[c] = static_cast<int64_t>(cell.count) * (at[c] << low_bits) + cell.low_sums[c];
        m.squares += static_cast<double>(m.sums[c]) * static_cast<double>(m.sums[c]) / cell.count;
    }
    return m;
}

template <class Visit>
void for_each_filled_cell(const ColourHistogram& histogram, Visit visit) {
    const auto cells = histogram.cells();
    constexpr int side = ColourHistogram::cells_a_side;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].count == 0) continue;
        const int r = static_cast<int>(i / (side * side));
        const int g = static_cast<int>(i / side % side);
        const int b = static_cast<int>(i % side);
        visit(moments_of(cells[i], r, g, b), r, g, b);
    }
}

// Wu's cut works on a coarser grid than the histogram: 5 bits a component,
// with a leading zero plane so that every box's moments come from 8 of the
// grid's cumulative sums.
constexpr int wu_bits = 5;
constexpr int wu_side = (1 << wu_bits) + 1;

class CumulativeMoments {
public:
    explicit CumulativeMoments(const ColourHistogram& histogram) : moments_(size_t{wu_side} * wu_side * wu_side) {
        constexpr int shift = ColourHistogram::cell_bits - wu_bits;
        for_each_filled_cell(histogram, [this](const Moments& cell, int r, int g, int b) {
            at((r >> shift) + 1, (g >> shift) + 1, (b >> shift) + 1) += cell;
        });
        accumulate();
    }

    // The moments of the cells r0 < r <= r1, g0 < g <= g1, b0 < b <= b1.
    Moments volume(const std::array<int, 6>& box) const {
        const auto [r0, r1, g0, g1, b0, b1] = box;
        return get(r1, g1, b1) - get(r1, g1, b0) - get(r1, g0, b1) + get(r1, g0, b0) - get(r0, g1, b1) +
               get(r0, g1, b0) + get(r0, g0, b1) - get(r0, g0, b0);
    }

private:
    Moments& at(int r, int g, int b) { return moments_[(static_cast<size_t>(r) * wu_side + g) * wu_side + b]; }
    const Moments& get(int r, int g, int b) const {
        return moments_[(static_cast<size_t>(r) * wu_side + g) * wu_side + b];
    }

    // Each grid cell becomes the sum of every cell at or below it in all three components.
    void accumulate() {
        for (int r = 1; r < wu_side; ++r) {
            std::array<Moments, wu_side> area{};
            for (int g = 1; g < wu_side; ++g) {
                Moments line;
                for (int b = 1; b < wu_side; ++b) {
                    line += at(r, g, b);
                    area[b] += line;
                    at(r, g, b) = get(r - 1, g, b) + area[b];
                }
            }
        }
    }

    std::vector<Moments> moments_;
};

// A box of the grid: lower bounds exclusive, upper inclusive, red, green, blue.
using Box = std::array<int, 6>;

double variance(const CumulativeMoments& grid, const Box& box) {
    const int cells = (box[1] - box[0]) * (box[3] - box[2]) * (box[5] - box[4]);
    if (cells <= 1) return 0;
    const Moments m = grid.volume(box);
    return m.squares - m.spread();
}

// Cuts the box where the two halves' means are worth most, along the
// component where that is most; false when no cut leaves both halves pixels.
bool cut(const CumulativeMoments& grid, Box& box, Box& other) {
    const Moments whole = grid.volume(box);
    double best = 0;
    int best_component = -1;
    int best_at = -1;
    for (int c = 0; c < 3; ++c) {
        for (int at = box[2 * c] + 1; at < box[2 * c + 1]; ++at) {
            Box lower = box;
            lower[2 * c + 1] = at;
            const Moments low = grid.volume(lower);
            const Moments high = whole - low;
            if (low.weight == 0 || high.weight == 0) continue;
            const double worth = low.spread() + high.spread();
            if (worth > best) {
                best = worth;
                best_component = c;
                best_at = at;
            }
        }
    }
    if (best_component < 0) return false;
    other = box;
    box[2 * best_component + 1] = best_at;
    other[2 * best_component] = best_at;
    return true;
}

std::vector<FullColour> wu_cut(const ColourHistogram& histogram, int colours) {
    const CumulativeMoments grid(histogram);
    constexpr int top = wu_side - 1;
    std::vector<Box> boxes = {{0, top, 0, top, 0, top}};
    std::vector<double> variances = {variance(grid, boxes[0])};
    size_t next = 0;
    while (static_cast<int>(boxes.size()) < colours) {
        Box other{};
        if (cut(grid, boxes[next], other)) {
            boxes.push_back(other);
            variances[next] = variance(grid, boxes[next]);
            variances.push_back(variance(grid, other));
        } else {
            variances[next] = 0;
        }
        next = static_cast<size_t>(std::max_element(variances.begin(), variances.end()) - variances.begin());
        if (variances[next] <= 0) break;
    }
    std::vector<FullColour> palette;
    for (const Box& box : boxes) {
        const Moments m = grid.volume(box);
        if (m.weight > 0) palette.push_back(m.mean());
    }
    return palette;
}

// Moves each palette colour to the mean of the histogram cells nearest to it.
void refine(const ColourHistogram& histogram, std::vector<FullColour>& palette) {
    NearestColour nearest(palette);
    std::vector<Moments> members(palette.size());
    for_each_filled_cell(histogram,
                         [&](const Moments& cell, int, int, int) { members[nearest.index_of(cell.mean())] += cell; });
    for (size_t i = 0; i < palette.size(); ++i) {
        if (members[i].weight > 0) palette[i] = members[i].mean();
    }
}

uint32_t squared_distance(int dr, int dg, int db) { return static_cast<uint32_t>(dr * dr + dg * dg + db * db); }

// Distance from a level to the levels lo..hi: the nearest and the farthest.
int nearest_offset(int level, int lo, int hi) { return level < lo ? lo - level : level > hi ? level - hi : 0; }
int farthest_offset(int level, int lo, int hi) { return std::max(std::abs(level - lo), std::abs(level - hi)); }

}  // namespace

ColourHistogram::ColourHistogram(const platform::Memory& memory)
    : cells_(memory.allocate<Cell>(size_t{cells_a_side} * cells_a_side * cells_a_side)) {}

std::vector<FullColour> quantize(const ColourHistogram& histogram, int colours, int refining_passes) {
    std::vector<FullColour> palette = wu_cut(histogram, colours);
    for (int pass = 0; pass < refining_passes; ++pass) refine(histogram, palette);
    return palette;
}

NearestColour::NearestColour(std::span<const FullColour> palette)
    : palette_(palette.begin(), palette.end()), regions_(region_count), cache_(size_t{1} << cache_bits) {}

uint8_t NearestColour::index_of(FullColour colour) {
    constexpr uint32_t golden_ratio_32 = 0x9E3779B1;
    Cached& cached = cache_[colour * golden_ratio_32 >> (32 - cache_bits)];
    if (cached.colour != colour) cached = {colour, search(colour)};
    return cached.index;
}

void NearestColour::find_candidates(Region& region, int region_index) {
    const int r_lo = (region_index >> (2 * region_bits)) * region_side;
    const int g_lo = (region_index >> region_bits & (regions_a_side - 1)) * region_side;
    const int b_lo = (region_index & (regions_a_side - 1)) * region_side;
    const int last = region_side - 1;
    uint32_t bound = std::numeric_limits<uint32_t>::max();
    for (FullColour p : palette_) {
        bound = std::min(bound, squared_distance(farthest_offset(red_of(p), r_lo, r_lo + last),
                                                 farthest_offset(green_of(p), g_lo, g_lo + last),
                                                 farthest_offset(blue_of(p), b_lo, b_lo + last)));
    }
    region.first = static_cast<uint32_t>(candidates_.size());
    for (size_t i = 0; i < palette_.size(); ++i) {
        const FullColour p = palette_[i];
        const uint32_t least = squared_distance(nearest_offset(red_of(p), r_lo, r_lo + last),
                                                nearest_offset(green_of(p), g_lo, g_lo + last),
                                                nearest_offset(blue_of(p), b_lo, b_lo + last));
        if (least > bound) continue;
        candidates_.push_back({least, static_cast<uint8_t>(red_of(p)), static_cast<uint8_t>(green_of(p)),
                               static_cast<uint8_t>(blue_of(p)), static_cast<uint8_t>(i)});
    }
    region.count = static_cast<uint32_t>(candidates_.size()) - region.first;
    std::stable_sort(candidates_.begin() + region.first, candidates_.end(),
                     [](const Candidate& a, const Candidate& b) { return a.least_distance < b.least_distance; });
    region.found = true;
}

uint8_t NearestColour::search(FullColour colour) {
    if (palette_.empty()) return 0;
    const int r = red_of(colour);
    const int g = green_of(colour);
    const int b = blue_of(colour);
    const int region_index =
        (r / region_side) << (2 * region_bits) | (g / region_side) << region_bits | b / region_side;
    Region& region = regions_[static_cast<size_t>(region_index)];
    if (!region.found) find_candidates(region, region_index);
    uint32_t best_distance = std::numeric_limits<uint32_t>::max();
    uint8_t best = 0;
    for (uint32_t i = region.first; i < region.first + region.count; ++i) {
        const Candidate& c = candidates_[i];
        // Sorted by least distance: no later one can be nearer.
        if (c.least_distance > best_distance) break;
        const uint32_t distance = squared_distance(r - c.red, g - c.green, b - c.blue);
        if (distance < best_distance || (distance == best_distance && c.index < best)) {
            best_distance = distance;
            best = c.index;
        }
    }
    return best;
}

MeansOfNearest::MeansOfNearest(std::span<const FullColour> palette)
    : palette_(palette.begin(), palette.end()), nearest_(palette), sums_(palette.size()) {}

std::vector<FullColour> MeansOfNearest::means() const {
    std::vector<FullColour> moved = palette_;
    for (size_t i = 0; i < moved.size(); ++i) {
        const Sums& s = sums_[i];
        if (s.weight == 0) continue;
        auto mean = [&](uint64_t sum) { return static_cast<int>((sum + s.weight / 2) / s.weight); };
        moved[i] = colour_of(mean(s.red), mean(s.green), mean(s.blue));
    }
    return moved;
}

}  // namespace dad
