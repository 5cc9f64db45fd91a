#include "ham/animated_gif.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "ham/gif_stream.h"

namespace dad {

namespace {

constexpr std::array<char, 3> version_89a{'8', '9', 'a'};
constexpr uint8_t extension_introducer = 0x21;
constexpr uint8_t graphic_control_label = 0xF9;
constexpr uint8_t application_label = 0xFF;
constexpr uint8_t graphic_control_bytes = 4;
// Disposal 1: what a frame drew stays for the next to draw over.
constexpr uint8_t keep_frame_disposal = 1 << 2;
constexpr std::string_view looping_application = "NETSCAPE2.0";
constexpr uint8_t looping_sub_block_bytes = 3;
constexpr uint8_t looping_sub_block_id = 1;
constexpr uint16_t loop_forever = 0;
constexpr int transparent_flag = 1;

bool same_colour(const PaletteEntry& a, const PaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

int put_bytes(const OutputSink& sink, std::initializer_list<int> bytes) {
    for (int byte : bytes) {
        if (int result = sink(byte)) return result;
    }
    return 0;
}

int put_little_16(const OutputSink& sink, int value) { return put_bytes(sink, {value & 0xFF, value >> 8 & 0xFF}); }

int write_looping_extension(const OutputSink& sink) {
    if (int result =
            put_bytes(sink, {extension_introducer, application_label, static_cast<int>(looping_application.size())}))
        return result;
    for (char c : looping_application) {
        if (int result = sink(c)) return result;
    }
    if (int result = put_bytes(sink, {looping_sub_block_bytes, looping_sub_block_id})) return result;
    if (int result = put_little_16(sink, loop_forever)) return result;
    return sink(gif::block_terminator);
}

// Marks the transparent index, when there is one (transparent >= 0).
int write_graphic_control(const OutputSink& sink, int delay, int transparent) {
    const int packed = keep_frame_disposal | (transparent >= 0 ? transparent_flag : 0);
    if (int result = put_bytes(sink, {extension_introducer, graphic_control_label, graphic_control_bytes, packed}))
        return result;
    if (int result = put_little_16(sink, delay)) return result;
    return put_bytes(sink, {std::max(transparent, 0), gif::block_terminator});
}

// The rows of a frame's rectangle, each pixel that shows what the canvas
// already holds given as the transparent index.
struct RectangleRows {
    const MotionFrame& frame;
    const MotionFrame* canvas;  // none: every pixel is drawn
    int transparent;
    size_t width;
    size_t left;
    size_t rectangle_width;
    int bottom;
    mutable int row;
    mutable std::vector<uint8_t> buffer;

    std::span<const uint8_t> next_row() const {
        if (row >= bottom) return {};
        const size_t start = static_cast<size_t>(row++) * width + left;
        for (size_t x = 0; x < rectangle_width; ++x) {
            const uint8_t index = frame.indices[start + x];
            buffer[x] = canvas && same_colour(frame.colours[index], canvas->colours[canvas->indices[start + x]])
                            ? static_cast<uint8_t>(transparent)
                            : index;
        }
        return buffer;
    }
};

}  // namespace

AnimatedGif::AnimatedGif(const OutputSink& sink, int width, int height, int bits, const platform::Memory& memory)
    : sink(sink), width(width), height(height), bits(bits), memory(memory) {}

AnimatedGif::Rectangle AnimatedGif::changed_rectangle(const MotionFrame& frame) const {
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            const size_t at = row + static_cast<size_t>(x);
            if (same_colour(frame.colours[frame.indices[at]], pending.colours[pending.indices[at]])) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// An index that no pixel the frame draws in the rectangle takes, or one
// past the table (which then doubles), or none (-1) when all 256 are taken.
int AnimatedGif::transparent_index(const Rectangle& r) const {
    std::array<bool, palette_entries> used{};
    for (int y = r.top; y < r.top + r.height; ++y)
        for (int x = r.left; x < r.left + r.width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            const uint8_t index = pending.indices[at];
            if (!same_colour(pending.colours[index], shown.colours[shown.indices[at]])) used[index] = true;
        }
    const auto unused = std::find(used.begin(), used.begin() + (1 << bits), false);
    if (unused != used.begin() + (1 << bits)) return static_cast<int>(unused - used.begin());
    return bits < max_bits ? 1 << bits : -1;
}

int AnimatedGif::write_pending(int64_t end) {
    int64_t delay = std::max<int64_t>(end - pending_start, 0);
    if (delay > longest_frame_delay) {
        delay = longest_frame_delay;
        ++delays_cut;
    }
    const Rectangle& r = pending_rectangle;
    const bool first = frames_written == 0;
    const int transparent = first ? -1 : transparent_index(r);
    const int frame_bits = transparent >= 1 << bits ? bits + 1 : bits;
    if (int result = write_graphic_control(sink, static_cast<int>(delay), transparent)) return result;
    const bool own_colours =
        frame_bits != bits || !std::equal(pending.colours.begin(), pending.colours.begin() + (1 << bits),
                                          global_colours.begin(), same_colour);
    if (int result = write_image_descriptor(sink, r.left, r.top, r.width, r.height, 8, 0, frame_bits, false,
                                            own_colours ? Palette(pending.colours) : std::nullopt))
        return result;
    const RectangleRows rows{pending,
                             transparent >= 0 ? &shown : nullptr,
                             transparent,
                             static_cast<size_t>(width),
                             static_cast<size_t>(r.left),
                             static_cast<size_t>(r.width),
                             r.top + r.height,
                             r.top,
                             std::vector<uint8_t>(static_cast<size_t>(r.width))};
    if (int result = lzw_compress(frame_bits, rows, sink, memory)) return result;
    ++frames_written;
    return 0;
}

int AnimatedGif::add(const MotionFrame& frame, int64_t start) {
    if (!started) {
        started = true;
        global_colours = frame.colours;
        pending = frame;
        pending_rectangle = {0, 0, width, height};
        pending_start = 0;
        gif::Header header;
        header.version = version_89a;
        if (int result = put_record(sink, header)) return result;
        const int packed = gif::colour_table_flag | (8 - 1) << gif::colour_resolution_shift | (bits - 1);
        const gif::ScreenDescriptor screen{static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                           static_cast<uint8_t>(packed), 0};
        if (int result = put_record(sink, screen)) return result;
        if (int result = write_colour_table(sink, 8, bits, false, global_colours)) return result;
        return write_looping_extension(sink);
    }
    const Rectangle changed = changed_rectangle(frame);
    if (changed.width == 0) return 0;
    if (int result = write_pending(start)) return result;
    shown = std::move(pending);
    pending = frame;
    pending_rectangle = changed;
    pending_start = start;
    return 0;
}

int AnimatedGif::finish(int64_t end) {
    if (int result = write_pending(end)) return result;
    return sink(gif::trailer);
}

}  // namespace dad
