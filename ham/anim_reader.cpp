#include "ham/anim_reader.h"

#include <array>
#include <deque>
#include <optional>

#include "formats/anim.h"
#include "formats/iff.h"
#include "ham/anim_deltas.h"
#include "ham/colour_rules.h"
#include "ham/graham_delta.h"
#include "ham/ham_reader.h"
#include "ham/ilbm_form.h"
#include "ham/planar_frame.h"

namespace dad {

namespace {

constexpr size_t form_type_bytes = 4;
// A colour map this long holds its own half-brite colours.
constexpr size_t half_brite_map_entries = 64;

// The name of an operation in a reason.
std::string operation_name(uint8_t operation) {
    switch (operation) {
        case 1: return "1 (exclusive or)";
        case 2: return "2 (long delta)";
        case 3: return "3 (short delta)";
        case 4: return "4 (general delta)";
        case 6: return "6 (stereo byte delta)";
        default: return std::to_string(operation);
    }
}

// The frames of the form, counted by their headers alone.
size_t count_frames(SourceFile& file, int64_t end) {
    size_t frames = 0;
    const int64_t first = position(file);
    walk_form_chunks(file, end, [&](const ChunkHeader& chunk) {
        if (chunk.identifier() == iff::form_id) ++frames;
        return frames > most_anim_frames ? iff::Step::stop : iff::Step::next_chunk;
    });
    seek(file, first);
    return frames;
}

// What one frame's form holds.
struct FrameChunks {
    std::optional<anim::AnimHeader> header;
    std::optional<HeldBytes> delta;
};

// The animation as it is decoded: both buffers of the double-buffered
// display and what the frames share.
struct AnimState {
    const platform::Memory* memory = nullptr;
    bool grey_output = false;
    IlbmModes ilbm{};
    PictureKind kind{};
    std::array<PlanarFrame, 2> buffers{};
    int shown = 0;  // the buffer of the frame shown last
    MotionFrame frame{};
    std::vector<FullColour> colours;  // of each pixel, for hold-and-modify and deep frames
    const IndexFrame* index = nullptr;
};

void read_colours(SourceFile& file, uint32_t length, AnimState& state) {
    read_property(file, iff::colour_map_id, length, state.ilbm);
    if (state.kind.half_brite && state.ilbm.colour_map_entries < half_brite_map_entries)
        add_half_brite(state.ilbm.palette);
}

// Reads the chunks of a later frame's form, which ends at end; its BODY
// (operation 0) goes into target, when there is one.
Refusable<FrameChunks> read_frame_chunks(SourceFile& file, int64_t end, AnimState& state, PlanarFrame* target) {
    FrameChunks chunks;
    std::optional<std::string> why;
    walk_form_chunks(file, end, [&](const ChunkHeader& chunk) {
        const uint32_t length = chunk.length.value();
        const std::string_view id = chunk.identifier();
        if (id == iff::colour_map_id) {
            read_colours(file, length, state);
        } else if (id == anim::anim_header_id) {
            anim::AnimHeader header;
            read_bytes(file, formats::bytes_of(header).data(), sizeof header);
            chunks.header = header;
        } else if (id == anim::delta_id) {
            chunks.delta = hold_bytes(file, length, *state.memory);
            if (!chunks.delta) why = "its changes are too large for the memory there is";
        } else if (id == iff::body_id && target) {
            if (!read_body_into(file, length, state.ilbm, *target))
                why = "a whole frame not of the first frame's size and planes, or cut short";
        }
        return why ? iff::Step::stop : iff::Step::next_chunk;
    });
    if (why) return {std::nullopt, *why};
    seek(file, end);
    return {std::move(chunks), {}};
}

// The frame form that starts here: its end, or nothing when it is not an ILBM form.
std::optional<int64_t> enter_frame(SourceFile& file, const ChunkHeader& chunk, int64_t end) {
    std::array<uint8_t, form_type_bytes> type{};
    const int64_t form_end = std::min(end, position(file) + padded(chunk.length.value()));
    if (chunk.identifier() != iff::form_id) return std::nullopt;
    if (read_bytes(file, type.data(), type.size()) < type.size() || identifier_of(type.data()) != iff::ilbm_id) {
        seek(file, form_end);
        return std::nullopt;
    }
    return form_end;
}

void show_state(AnimState& state) {
    const PlanarFrame& planes = state.buffers[static_cast<size_t>(state.shown)];
    if (is_full_colour(state.kind)) {
        frame_colours(planes, state.kind, state.ilbm.palette, state.grey_output, state.colours);
        (*state.index)(state.colours, state.frame);
        return;
    }
    frame_indices(planes, state.frame.indices);
    state.frame.colours = shown_colours(state.ilbm.palette, state.kind, state.grey_output);
}

// Changes a later frame by its operation; why it cannot.
std::optional<std::string> change_frame(SourceFile& file, int64_t form_end, AnimState& state, size_t number,
                                        uint32_t& reltime) {
    // Operation 0 replaces the frame in the buffer it goes to: read its
    // header first to know which.
    const int64_t form_start = position(file);
    Refusable<FrameChunks> peek = read_frame_chunks(file, form_end, state, nullptr);
    if (!peek.value) return peek.why;
    const std::string frame_name = "frame " + std::to_string(number + 1);
    if (!peek.value->header) return frame_name + " has no animation header (ANHD)";
    const anim::AnimHeader& header = *peek.value->header;
    reltime = header.reltime.value();
    const int interleave = header.interleave == 0 ? anim::default_interleave : header.interleave;
    if (interleave > anim::default_interleave)
        return frame_name + " changes the frame " + std::to_string(interleave) + " back; dad keeps two";
    const int target = interleave == 1 ? state.shown : 1 - state.shown;
    PlanarFrame& frame = state.buffers[static_cast<size_t>(target)];
    // A frame without a DLTA changes nothing.
    const std::optional<HeldBytes>& held = peek.value->delta;
    const std::span<const uint8_t> delta =
        held ? std::span<const uint8_t>(held->bytes.get(), held->size) : std::span<const uint8_t>();
    switch (header.operation) {
        case anim::whole_picture: {
            seek(file, form_start);
            Refusable<FrameChunks> whole = read_frame_chunks(file, form_end, state, &frame);
            if (!whole.value) return frame_name + ": " + whole.why;
            break;
        }
        case anim::byte_vertical:
        case anim::short_long_vertical:
        case anim::word_long_vertical: apply_vertical_delta(header.operation, header.bits.value(), delta, frame); break;
        case anim::graham_delta: apply_graham_delta(delta, frame); break;
        case anim::long_vertical: apply_long_vertical_delta(delta, frame); break;
        default:
            return frame_name + " changes by operation " + operation_name(header.operation) +
                   ", which dad does not read (it reads 0, 5, 7, 8, J and l)";
    }
    state.shown = target;
    return std::nullopt;
}

bool same_frame(const MotionFrame& a, const MotionFrame& b) {
    if (a.indices != b.indices) return false;
    for (uint8_t index : a.indices) {
        const PaletteEntry& x = a.colours[index];
        const PaletteEntry& y = b.colours[index];
        if (x.red != y.red || x.green != y.green || x.blue != y.blue) return false;
    }
    return true;
}

struct TimedFrame {
    MotionFrame frame;
    int64_t start = 0;
};

}  // namespace

bool is_anim(SourceFile& file) {
    std::array<uint8_t, iff::identifier_size * 3> bytes{};
    const size_t got = read_bytes(file, bytes.data(), bytes.size());
    seek(file, 0);
    return got == bytes.size() && identifier_of(bytes.data()) == iff::form_id &&
           identifier_of(bytes.data() + iff::identifier_size * 2) == anim::anim_id;
}

Refusable<AnimResult> read_anim(SourceFile& file, const platform::Memory& memory, bool grey_output,
                                const StartAnim& start, const IndexFrame& index, const ShowFrame& show) {
    std::array<uint8_t, iff::identifier_size> type{};
    const int64_t end = enter_file_form(file, type);
    const size_t frames = count_frames(file, end);
    if (frames == 0) return {std::nullopt, "an animation without frames"};
    if (frames > most_anim_frames)
        return {std::nullopt,
                "an animation of more than " + std::to_string(most_anim_frames) + " frames, more than dad converts"};
    AnimState state;
    state.memory = &memory;
    state.grey_output = grey_output;
    state.index = &index;
    bool first = true;
    size_t number = 0;
    // A frame shows for its own ANHD time (the first, without one, for the
    // second's); time is when the frame read last starts.
    int64_t time = 0;
    uint32_t first_reltime = 0;
    uint32_t last_reltime = 0;
    std::deque<TimedFrame> held;  // the last two frames, which may be the closing ones
    std::array<MotionFrame, 2> opening;
    AnimResult result;
    auto pass_on = [&](TimedFrame&& timed) {
        if (result.gif_result == 0) result.gif_result = show(timed.frame, timed.start);
    };
    std::optional<std::string> why;
    // A chunk that is no frame is passed over; a frame's reader stops the
    // walk at what it cannot convert.
    walk_form_chunks(file, end, [&](const ChunkHeader& chunk) {
        const std::optional<int64_t> form_end = enter_frame(file, chunk, end);
        if (!form_end) return iff::Step::next_chunk;
        if (first) {
            Refusable<PlanarPicture> picture =
                read_ilbm_form(file, *form_end, FrameColours::any, [&](const ChunkHeader& inner) {
                    anim::AnimHeader header;
                    if (inner.identifier() == anim::anim_header_id &&
                        read_bytes(file, formats::bytes_of(header).data(), sizeof header) == sizeof header)
                        first_reltime = header.reltime.value();
                });
            if (!picture.value) {
                why = "its first frame: " + picture.why;
                return iff::Step::stop;
            }
            state.ilbm = std::move(picture.value->ilbm);
            state.kind = picture.value->kind;
            state.buffers[0] = std::move(picture.value->planes);
            seek(file, *form_end);
            const PlanarFrame& planes = state.buffers[0];
            if (uint64_t{frames} * static_cast<uint64_t>(planes.width) * static_cast<uint64_t>(planes.height) >
                most_anim_frame_pixels) {
                why = std::to_string(frames) + " frames of " + std::to_string(planes.width) + "x" +
                      std::to_string(planes.height) + " pixels, more than dad converts";
                return iff::Step::stop;
            }
            const bool full_colour = is_full_colour(state.kind);
            if (full_colour) {
                std::optional<std::vector<FullColour>> colours = memory.try_allocate<FullColour>(
                    static_cast<size_t>(planes.width) * static_cast<size_t>(planes.height));
                if (!colours) {
                    why = "its frames are too large for the memory there is";
                    return iff::Step::stop;
                }
                state.colours = std::move(*colours);
            }
            state.buffers[1] = state.buffers[0];
            start(AnimShape{planes.width, planes.height, full_colour ? 8 : frame_bits(planes), frames, full_colour});
            first = false;
        } else {
            uint32_t reltime = 0;
            why = change_frame(file, *form_end, state, number, reltime);
            if (why) return iff::Step::stop;
            time += number == 1 ? (first_reltime != 0 ? first_reltime : reltime) : last_reltime;
            last_reltime = reltime;
        }
        show_state(state);
        if (number < opening.size()) opening[number] = state.frame;
        held.push_back({state.frame, time});
        if (held.size() > 2) {
            pass_on(std::move(held.front()));
            held.pop_front();
        }
        ++number;
        return result.gif_result != 0 ? iff::Step::stop : iff::Step::next_chunk;
    });
    if (why) return {std::nullopt, *why};
    if (first) return {std::nullopt, "no picture data (no BODY chunk)"};
    const bool closing = number >= 4 && same_frame(held[0].frame, opening[0]) && same_frame(held[1].frame, opening[1]);
    if (closing) {
        result.closing_dropped = true;
        result.end = held[0].start;
    } else {
        result.end = held.back().start + (number == 1 ? first_reltime : last_reltime);
        while (!held.empty()) {
            pass_on(std::move(held.front()));
            held.pop_front();
        }
    }
    return {result, {}};
}

}  // namespace dad
