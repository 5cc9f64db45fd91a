#include "ham/quantizer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

namespace dad {

namespace {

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

// A counted colour's pixels as moments.
Moments moments_of(const WeightedColour& counted) {
    Moments m;
    m.weight = counted.pixels;
    const std::array<int, 3> components = {red_of(counted.colour), green_of(counted.colour), blue_of(counted.colour)};
    for (size_t c = 0; c < components.size(); ++c) {
        m.sums[c] = static_cast<int64_t>(counted.pixels) * components[c];
        m.squares += static_cast<double>(counted.pixels) * components[c] * components[c];
    }
    return m;
}

// Wu's cut works on a coarser grid than the histogram: 5 bits a component,
// with a leading zero plane so that every box's moments come from 8 of the
// grid's cumulative sums.
constexpr int wu_bits = 5;
constexpr int wu_side = (1 << wu_bits) + 1;

class CumulativeMoments {
public:
    explicit CumulativeMoments(std::span<const WeightedColour> counted)
        : moments_(size_t{wu_side} * wu_side * wu_side) {
        constexpr int shift = 8 - wu_bits;
        for (const WeightedColour& c : counted)
            at((red_of(c.colour) >> shift) + 1, (green_of(c.colour) >> shift) + 1, (blue_of(c.colour) >> shift) + 1) +=
                moments_of(c);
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

std::vector<FullColour> wu_cut(std::span<const WeightedColour> counted, int colours) {
    const CumulativeMoments grid(counted);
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

// Moves each palette colour to the mean of the colours nearest to it; false
// when none moves.
bool refine(std::span<const WeightedColour> counted, std::vector<FullColour>& palette) {
    NearestColour nearest(palette, NearestColour::Asked::each_colour_once);
    std::vector<Moments> members(palette.size());
    for (const WeightedColour& c : counted) members[nearest.index_of(c.colour)] += moments_of(c);
    bool moved = false;
    for (size_t i = 0; i < palette.size(); ++i) {
        if (members[i].weight == 0 || members[i].mean() == palette[i]) continue;
        palette[i] = members[i].mean();
        moved = true;
    }
    return moved;
}

uint32_t squared_distance(int dr, int dg, int db) { return static_cast<uint32_t>(dr * dr + dg * dg + db * db); }

// Distance from a level to the levels lo..hi: the nearest and the farthest.
int nearest_offset(int level, int lo, int hi) { return level < lo ? lo - level : level > hi ? level - hi : 0; }
int farthest_offset(int level, int lo, int hi) { return std::max(std::abs(level - lo), std::abs(level - hi)); }

}  // namespace

ColourCounts::ColourCounts(const platform::Memory& memory) : memory_(memory) { rebuild(first_slots); }

std::vector<WeightedColour> ColourCounts::colours() const {
    // Each component's dropped bits, set to their middle.
    const FullColour lowest_kept = kept_bits_ & (0 - kept_bits_) & 0xFF;
    const FullColour middle = lowest_kept > 1 ? (lowest_kept >> 1) * 0x010101 : 0;
    std::vector<WeightedColour> counted;
    counted.reserve(count_);
    for (const WeightedColour& s : slots_) {
        if (s.colour != 0) counted.push_back({(s.colour & kept_bits_) | middle, s.pixels});
    }
    return counted;
}

void ColourCounts::make_room() {
    if (slots_.size() < 2 * most_colours) return rebuild(slots_.size() * 2);
    while (count_ > most_colours) {
        kept_bits_ = (kept_bits_ << 1) & every_bit & ~FullColour{0x010101};
        rebuild(slots_.size());
    }
}

// The colours counted so far into a table of so many slots, under the bits
// kept now.
void ColourCounts::rebuild(size_t slots) {
    std::vector<WeightedColour> counted;
    counted.reserve(count_);
    for (const WeightedColour& s : slots_) {
        if (s.colour != 0) counted.push_back(s);
    }
    slots_ = {};
    slots_ = memory_.allocate<WeightedColour>(slots);
    slot_bits_ = std::countr_zero(slots);
    count_ = 0;
    for (const WeightedColour& c : counted) {
        const uint32_t key = (c.colour & kept_bits_) | used_bit;
        for (size_t slot = slot_of(key);; slot = (slot + 1) & (slots_.size() - 1)) {
            WeightedColour& s = slots_[slot];
            if (s.colour == 0) {
                s = {key, c.pixels};
                ++count_;
                break;
            }
            if (s.colour == key) {
                s.pixels += c.pixels;
                break;
            }
        }
    }
}

std::vector<FullColour> quantize(std::span<const WeightedColour> counted, int colours, int refining_passes) {
    std::vector<FullColour> palette = wu_cut(counted, colours);
    for (int pass = 0; pass < refining_passes && refine(counted, palette); ++pass) {
    }
    return palette;
}

NearestColour::NearestColour(std::span<const FullColour> palette, Asked asked)
    : outer_(outer_regions), inner_(inner_regions), cache_(asked == Asked::pixels ? size_t{1} << cache_bits : 0) {
    // The whole palette, as the candidates of the cube.
    for (size_t i = 0; i < palette.size(); ++i) {
        const FullColour p = palette[i];
        whole_.push_back({0, static_cast<uint8_t>(red_of(p)), static_cast<uint8_t>(green_of(p)),
                          static_cast<uint8_t>(blue_of(p)), static_cast<uint8_t>(i)});
    }
}

// The entries of `from` that may be nearest to some colour of the region
// whose lowest levels are lo and whose side is side levels: those nearer to
// its nearest point than the best of them is to its farthest. Sorted by that
// least distance.
void NearestColour::find_candidates(Region& region, std::array<int, 3> lo, int side, std::span<const Candidate> from) {
    const int last = side - 1;
    const auto offsets = [&](const Candidate& c, auto offset) {
        return squared_distance(offset(c.red, lo[0], lo[0] + last), offset(c.green, lo[1], lo[1] + last),
                                offset(c.blue, lo[2], lo[2] + last));
    };
    uint32_t bound = std::numeric_limits<uint32_t>::max();
    for (const Candidate& c : from) bound = std::min(bound, offsets(c, farthest_offset));
    region.first = static_cast<uint32_t>(candidates_.size());
    for (const Candidate& c : from) {
        const uint32_t least = offsets(c, nearest_offset);
        if (least <= bound) candidates_.push_back({least, c.red, c.green, c.blue, c.index});
    }
    region.count = static_cast<uint32_t>(candidates_.size()) - region.first;
    std::sort(candidates_.begin() + region.first, candidates_.end(),
              [](const Candidate& a, const Candidate& b) { return a.least_distance < b.least_distance; });
    region.found = true;
}

// The candidates of the region of the colour at the given bits a component,
// found among those of the region around it (of one bit fewer), or of the
// whole palette for the outer regions.
std::span<const NearestColour::Candidate> NearestColour::candidates_of(FullColour colour, int bits) {
    const std::array<int, 3> levels = {red_of(colour), green_of(colour), blue_of(colour)};
    const int shift = 8 - bits;
    const int index = (levels[0] >> shift) << (2 * bits) | (levels[1] >> shift) << bits | levels[2] >> shift;
    Region& region = (bits == outer_bits ? outer_ : inner_)[static_cast<size_t>(index)];
    if (!region.found) {
        const std::span<const Candidate> from =
            bits == outer_bits ? std::span<const Candidate>(whole_) : candidates_of(colour, outer_bits);
        // Taken before find_candidates adds to the store that it lies in.
        const std::vector<Candidate> sources(from.begin(), from.end());
        find_candidates(region, {levels[0] >> shift << shift, levels[1] >> shift << shift, levels[2] >> shift << shift},
                        1 << shift, sources);
    }
    return std::span<const Candidate>(candidates_).subspan(region.first, region.count);
}

uint8_t NearestColour::search(FullColour colour) {
    if (whole_.empty()) return 0;
    const int r = red_of(colour);
    const int g = green_of(colour);
    const int b = blue_of(colour);
    uint32_t best_distance = std::numeric_limits<uint32_t>::max();
    uint8_t best = 0;
    for (const Candidate& c : candidates_of(colour, inner_bits)) {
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

}  // namespace dad
