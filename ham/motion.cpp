#include "ham/motion.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "formats/anim.h"
#include "ham/anim_colours.h"
#include "ham/anim_reader.h"
#include "ham/animated_gif.h"
#include "ham/colour_cycling.h"
#include "ham/gif_encoder.h"
#include "ham/ham_reader.h"
#include "ham/ilbm_form.h"
#include "ham/planar_frame.h"

namespace dad {

namespace {

// The encoder's result when the reading refused the file midway.
constexpr int refused_midway = -100;
constexpr int64_t centiseconds_per_second = 100;

// Sixtieths of a second to centiseconds, rounded half up from the exact time.
int64_t jiffies_to_centiseconds(int64_t jiffies) {
    return (jiffies * centiseconds_per_second * 2 + anim::jiffies_per_second) / (2 * anim::jiffies_per_second);
}

std::string seconds_text(int64_t centiseconds) {
    const int64_t whole = centiseconds / centiseconds_per_second;
    const int64_t rest = centiseconds % centiseconds_per_second;
    return std::to_string(whole) + "." + (rest < 10 ? "0" : "") + std::to_string(rest) + " s";
}

void report_cut_delays(DadSystem& system, const std::string& name, const AnimatedGif& gif) {
    if (gif.delays_cut > 0)
        system.diagnostics.report(
            name, std::to_string(gif.delays_cut) + " frame delays are longer than a GIF holds; cut to 655.35 s");
}

// The cycling ranges of the chunks, in the order the file has them.
struct RangeChunks {
    std::vector<anim::ColourRange> crng;
    std::vector<anim::CyclingRange> ccrt;
    std::vector<std::pair<anim::DpaintRange, std::vector<uint8_t>>> drng;
};

void read_range_chunk(SourceFile& file, const ChunkHeader& chunk, RangeChunks& ranges) {
    const uint32_t length = chunk.length.value();
    auto read_record = [&](auto& record) {
        return length >= sizeof record &&
               read_bytes(file, formats::bytes_of(record).data(), sizeof record) == sizeof record;
    };
    if (identifier_of(chunk.id.data()) == anim::colour_range_id) {
        anim::ColourRange range;
        if (read_record(range)) ranges.crng.push_back(range);
    } else if (identifier_of(chunk.id.data()) == anim::cycling_id) {
        anim::CyclingRange range;
        if (read_record(range)) ranges.ccrt.push_back(range);
    } else if (identifier_of(chunk.id.data()) == anim::dpaint_range_id) {
        anim::DpaintRange range;
        if (!read_record(range)) return;
        // The cells, as many as the chunk holds of what the record claims.
        const size_t claimed =
            size_t{range.ntrue} * anim::drng_colour_bytes + size_t{range.nregs} * anim::drng_index_bytes;
        std::vector<uint8_t> cells(std::min<size_t>(claimed, length - sizeof range));
        cells.resize(read_bytes(file, cells.data(), cells.size()));
        ranges.drng.emplace_back(range, std::move(cells));
    }
}

std::vector<CycleRange> cycle_ranges(const RangeChunks& chunks, int registers, DadSystem& system,
                                     const std::string& name) {
    std::vector<CycleRange> ranges;
    auto keep = [&](std::optional<CycleRange> range, const std::string& why) {
        if (!why.empty()) system.diagnostics.report(name, why);
        if (range) ranges.push_back(std::move(*range));
    };
    for (const auto& range : chunks.crng) {
        std::string why;
        keep(crng_range(range, registers, why), why);
    }
    for (const auto& range : chunks.ccrt) {
        std::string why;
        keep(ccrt_range(range, registers, why), why);
    }
    for (const auto& [range, cells] : chunks.drng) {
        std::string why;
        keep(drng_range(range, cells, registers, why), why);
    }
    return ranges;
}

// The colours of an animation whose frames are colours of their own,
// counted over all its frames into colours, in a reading of their own
// from the file's start, after which the file is where it was; colours
// stay empty when that reading finds no such frames.
void survey_colours(SourceFile& file, const std::string& name, bool grey_output, DadSystem& system,
                    std::optional<AnimColours>& colours) {
    const int64_t resume = position(file);
    seek(file, 0);
    size_t frames = 0;
    size_t counted = 0;
    const auto start = [&](const AnimShape& shape) {
        if (shape.full_colour) colours.emplace(system.memory);
        frames = shape.frames;
    };
    const auto count = [&](std::span<const FullColour> pixels, MotionFrame&) {
        system.progress.frames(name + ": counting colours", ++counted, frames);
        colours->count(pixels);
    };
    // Whatever the survey finds wrong, the reading that writes finds again.
    const auto show = [&](const MotionFrame&, int64_t) { return colours ? 0 : refused_midway; };
    static_cast<void>(read_anim(file, system.memory, grey_output, start, count, show));
    seek(file, resume);
    if (colours) colours->settle();
}

}  // namespace

MotionOutcome write_anim_gif(SourceFile& file, const std::string& name, const std::string& gif_name, bool grey_output,
                             DadSystem& system) {
    std::string refusal;
    std::optional<AnimatedGif> gif;
    std::optional<AnimColours> colours;
    const bool written =
        write_gif_file(gif_name, system.files, system.out, system.diagnostics, [&](const OutputSink& sink) {
            size_t frames = 0;
            size_t shown = 0;
            const auto start = [&](const AnimShape& shape) {
                // Hold-and-modify and deep frames take their tables from
                // every frame's colours, counted before the first is
                // written: where they must be reduced, one table serves all
                // frames, so that what stays does not change colour from
                // frame to frame. Frames the count could not take (for want
                // of memory) take tables of their own.
                if (shape.full_colour) {
                    survey_colours(file, name, grey_output, system, colours);
                    if (!colours) colours.emplace(system.memory);
                }
                const int bits = shape.full_colour ? colours->bits() : shape.bits;
                gif.emplace(sink, shape.width, shape.height, bits, system.memory);
                frames = shape.frames;
            };
            const auto index = [&](std::span<const FullColour> pixels, MotionFrame& frame) {
                colours->index(pixels, frame);
            };
            const auto show = [&](const MotionFrame& frame, int64_t jiffies) {
                system.progress.frames(name, ++shown, frames);
                return gif->add(frame, jiffies_to_centiseconds(jiffies));
            };
            const Refusable<AnimResult> read = read_anim(file, system.memory, grey_output, start, index, show);
            if (!read.value) {
                refusal = read.why;
                return refused_midway;
            }
            if (read.value->gif_result != 0) return read.value->gif_result;
            return gif->finish(jiffies_to_centiseconds(read.value->end));
        });
    if (!refusal.empty()) {
        system.diagnostics.report(name, refusal);
        return MotionOutcome::failed;
    }
    if (gif) report_cut_delays(system, name, *gif);
    return written ? MotionOutcome::written : MotionOutcome::failed;
}

MotionOutcome write_cycling_gif(SourceFile& file, const std::string& name, const std::string& gif_name,
                                bool grey_output, DadSystem& system) {
    std::array<uint8_t, iff::identifier_size> type{};
    const int64_t end = enter_file_form(file, type);
    RangeChunks chunks;
    Refusable<PlanarPicture> picture = read_ilbm_form(
        file, end, FrameColours::palette, [&](const ChunkHeader& chunk) { read_range_chunk(file, chunk, chunks); });
    auto no_motion = [&](const std::string& why) {
        system.diagnostics.report(name, why + "; written as a still GIF");
        seek(file, 0);
        return MotionOutcome::no_motion;
    };
    if (!picture.value) return no_motion("no colour cycling: " + picture.why);
    const int registers = 1 << frame_bits(picture.value->planes);
    const std::vector<CycleRange> ranges = cycle_ranges(chunks, registers, system, name);
    if (ranges.empty()) return no_motion("no colour cycling range is active");
    MotionFrame frame;
    frame_indices(picture.value->planes, frame.indices);
    const CycleLoop loop =
        cycle_loop(ranges, shown_colours(picture.value->ilbm.palette, picture.value->kind, grey_output));
    if (loop.frames.size() < 2 || loop.end <= 0) return no_motion("its colours cycle faster than a GIF shows");
    if (loop.cut)
        system.diagnostics.report(
            name, "its colours take " +
                      (loop.period ? seconds_text(*loop.period) : std::string("longer than can be reckoned")) +
                      " to come round, more than " + std::to_string(cycle_frame_budget) +
                      " frames; the loop ends after " + seconds_text(loop.end) + " (" +
                      std::to_string(loop.frames.size()) + " frames), where its colours are nearest the first's");
    std::optional<AnimatedGif> gif;
    const bool written =
        write_gif_file(gif_name, system.files, system.out, system.diagnostics, [&](const OutputSink& sink) {
            gif.emplace(sink, picture.value->planes.width, picture.value->planes.height,
                        frame_bits(picture.value->planes), system.memory);
            for (const CycleFrame& step : loop.frames) {
                frame.colours = step.colours;
                if (int result = gif->add(frame, step.start)) return result;
            }
            return gif->finish(loop.end);
        });
    if (gif) report_cut_delays(system, name, *gif);
    return written ? MotionOutcome::written : MotionOutcome::failed;
}

}  // namespace dad
