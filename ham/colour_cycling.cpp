#include "ham/colour_cycling.h"

#include <algorithm>
#include <numeric>

namespace dad {

namespace {

constexpr int64_t centiseconds_per_second = 100;
// Past this a period cannot be reckoned in 64 bits with room to round.
constexpr int64_t largest_reckoned = int64_t{1} << 52;
// Steps reckoned for one loop at most, also when many fall in one frame.
constexpr size_t most_steps = size_t{1} << 20;

std::string register_text(int low, int high) {
    return "registers " + std::to_string(low) + " to " + std::to_string(high);
}

// The registers low..high, clipped to those there are.
std::optional<std::vector<uint8_t>> register_run(int low, int high, int registers, std::string& why) {
    if (low > high) {
        why = "a range of " + register_text(low, high) + " runs backwards; left out";
        return std::nullopt;
    }
    if (low >= registers) {
        why = "a range of " + register_text(low, high) + " lies outside the " + std::to_string(registers) +
              " colours; left out";
        return std::nullopt;
    }
    if (high >= registers) {
        why = "a range of " + register_text(low, high) + " is cut to the " + std::to_string(registers) + " colours";
        high = registers - 1;
    }
    if (low == high) return std::nullopt;  // one colour moves nowhere
    std::vector<uint8_t> run;
    for (int r = low; r <= high; ++r) run.push_back(static_cast<uint8_t>(r));
    return run;
}

// A rate of 16,384 is 60 steps a second.
std::optional<Seconds> rate_step(uint16_t rate) {
    if (rate == 0) return std::nullopt;
    return Seconds{anim::full_rate, int64_t{anim::steps_per_second_at_full_rate} * rate};
}

Seconds reduced(Seconds s) {
    const int64_t divisor = std::gcd(s.numerator, s.denominator);
    return {s.numerator / divisor, s.denominator / divisor};
}

// The least common multiple of the periods, or none past what can be reckoned.
std::optional<Seconds> common_period(const std::vector<CycleRange>& ranges) {
    Seconds period{0, 1};
    for (const CycleRange& range : ranges) {
        const auto length = static_cast<int64_t>(range.registers.size());
        const Seconds own = reduced({range.step.numerator * length, range.step.denominator});
        if (period.numerator == 0) {
            period = own;
            continue;
        }
        const int64_t divisor = std::gcd(period.numerator, own.numerator);
        const __int128 numerator = static_cast<__int128>(period.numerator / divisor) * own.numerator;
        if (numerator > largest_reckoned) return std::nullopt;
        period = {static_cast<int64_t>(numerator), std::gcd(period.denominator, own.denominator)};
    }
    return period;
}

// count steps of step, in centiseconds, rounded half up.
int64_t centiseconds(__int128 count, const Seconds& step) {
    const __int128 twice = 2 * count * step.numerator * centiseconds_per_second + step.denominator;
    return static_cast<int64_t>(twice / (2 * static_cast<__int128>(step.denominator)));
}

// Whether count steps of step reach the period.
bool reaches(__int128 count, const Seconds& step, const Seconds& period) {
    return count * step.numerator * period.denominator >= static_cast<__int128>(period.numerator) * step.denominator;
}

int registers_apart(const std::array<PaletteEntry, palette_entries>& a,
                    const std::array<PaletteEntry, palette_entries>& b) {
    int apart = 0;
    for (size_t i = 0; i < a.size(); ++i)
        apart += a[i].red != b[i].red || a[i].green != b[i].green || a[i].blue != b[i].blue;
    return apart;
}

// Ends a loop that outran the budget where it looks least abrupt.
void cut_loop(CycleLoop& loop, size_t budget) {
    loop.cut = true;
    const std::array<PaletteEntry, palette_entries>& first = loop.frames.front().colours;
    size_t best = loop.frames.size() - 1;
    int fewest = palette_entries + 1;
    for (size_t i = std::max<size_t>(budget / 2, 1); i < loop.frames.size(); ++i) {
        const int apart = registers_apart(loop.frames[i].colours, first);
        if (apart <= fewest) {
            fewest = apart;
            best = i;
        }
    }
    loop.end = loop.frames[best].start;
    loop.frames.resize(best);
}

}  // namespace

std::optional<CycleRange> crng_range(const anim::ColourRange& range, int registers, std::string& why) {
    const uint16_t flags = range.flags.value();
    if ((flags & anim::range_active_bit) == 0) return std::nullopt;
    const std::optional<Seconds> step = rate_step(range.rate.value());
    if (!step) return std::nullopt;
    std::optional<std::vector<uint8_t>> run = register_run(range.low, range.high, registers, why);
    if (!run) return std::nullopt;
    return CycleRange{std::move(*run), (flags & anim::range_reverse_bit) != 0, *step};
}

std::optional<CycleRange> ccrt_range(const anim::CyclingRange& range, int registers, std::string& why) {
    const auto direction = static_cast<int16_t>(range.direction.value());
    if (direction == 0) return std::nullopt;
    const int64_t microseconds =
        int64_t{range.seconds.value()} * anim::microseconds_per_second + range.microseconds.value();
    if (microseconds <= 0) return std::nullopt;
    std::optional<std::vector<uint8_t>> run = register_run(range.start, range.end, registers, why);
    if (!run) return std::nullopt;
    return CycleRange{std::move(*run), direction < 0, reduced({microseconds, anim::microseconds_per_second})};
}

std::optional<CycleRange> drng_range(const anim::DpaintRange& range, std::span<const uint8_t> cells, int registers,
                                     std::string& why) {
    if ((range.flags.value() & anim::range_active_bit) == 0) return std::nullopt;
    const std::optional<Seconds> step = rate_step(range.rate.value());
    if (!step) return std::nullopt;
    const size_t colour_bytes = size_t{range.ntrue} * anim::drng_colour_bytes;
    if (cells.size() < colour_bytes) return std::nullopt;
    // The register cells, in cell order, within min..max.
    std::vector<std::pair<uint8_t, uint8_t>> named;
    const std::span<const uint8_t> indices = cells.subspan(colour_bytes);
    for (size_t i = 0; i < range.nregs && (i + 1) * anim::drng_index_bytes <= indices.size(); ++i) {
        const uint8_t cell = indices[i * anim::drng_index_bytes];
        const uint8_t reg = indices[i * anim::drng_index_bytes + 1];
        if (cell < range.min || cell > range.max) continue;
        if (reg >= registers) {
            why = "a range names register " + std::to_string(reg) + ", outside the " + std::to_string(registers) +
                  " colours; it is left out of the range";
            continue;
        }
        named.emplace_back(cell, reg);
    }
    std::sort(named.begin(), named.end());
    // A register named by two cells cycles once, at its first: twice, its
    // colour would be lost to the other's.
    CycleRange cycle{{}, false, *step};
    for (const auto& [cell, reg] : named)
        if (std::find(cycle.registers.begin(), cycle.registers.end(), reg) == cycle.registers.end())
            cycle.registers.push_back(reg);
    if (cycle.registers.size() < 2) return std::nullopt;
    return cycle;
}

void step_range(const CycleRange& range, std::array<PaletteEntry, palette_entries>& colours) {
    std::vector<PaletteEntry> moved;
    for (uint8_t r : range.registers) moved.push_back(colours[r]);
    if (range.reverse) {
        std::rotate(moved.begin(), moved.begin() + 1, moved.end());
    } else {
        std::rotate(moved.begin(), moved.end() - 1, moved.end());
    }
    for (size_t i = 0; i < moved.size(); ++i) colours[range.registers[i]] = moved[i];
}

CycleLoop cycle_loop(const std::vector<CycleRange>& ranges, const std::array<PaletteEntry, palette_entries>& colours,
                     size_t budget) {
    CycleLoop loop;
    loop.frames.push_back({0, colours});
    if (ranges.empty()) return loop;
    const std::optional<Seconds> period = common_period(ranges);
    if (period) loop.period = centiseconds(1, *period);
    std::vector<int64_t> steps_taken(ranges.size(), 0);
    std::array<PaletteEntry, palette_entries> shown = colours;
    for (size_t steps = 0; steps < most_steps;) {
        // The next centisecond a range steps in.
        int64_t next = INT64_MAX;
        bool any = false;
        for (size_t i = 0; i < ranges.size(); ++i) {
            const int64_t count = steps_taken[i] + 1;
            if (period && reaches(count, ranges[i].step, *period)) continue;
            next = std::min(next, centiseconds(count, ranges[i].step));
            any = true;
        }
        // A frame shows for a centisecond at least: the first steps of a
        // fast range join the frame after the picture's own.
        const int64_t last = loop.frames.back().start;
        if (!any) {
            loop.end = std::max(*loop.period, last + 1);
            return loop;
        }
        next = std::max(next, last + 1);
        for (size_t i = 0; i < ranges.size(); ++i) {
            // Every step up to that centisecond, in the order of the ranges.
            for (;;) {
                const int64_t count = steps_taken[i] + 1;
                if ((period && reaches(count, ranges[i].step, *period)) || centiseconds(count, ranges[i].step) > next)
                    break;
                step_range(ranges[i], shown);
                ++steps_taken[i];
                ++steps;
            }
        }
        loop.frames.push_back({next, shown});
        if (loop.frames.size() > budget) break;
    }
    cut_loop(loop, budget);
    return loop;
}

}  // namespace dad
