#include <array>

#include "platform/pc/adapter_registers.h"
#include "platform/pc/video.h"

namespace platform {

using namespace adapter;

namespace {

struct Rgb {
    uint8_t red, green, blue;
};
using ColourTable = std::array<Rgb, dac_registers>;

uint8_t to_8bit(uint8_t level) {
    return static_cast<uint8_t>(((level & dac_value_mask) * 255 + dac_max / 2) / dac_max);
}

ColourTable dac_colours(const VideoAdapter& v) {
    ColourTable table{};
    for (int i = 0; i < dac_registers; ++i)
        table[i] = {to_8bit(v.dac[3 * i]), to_8bit(v.dac[3 * i + 1]), to_8bit(v.dac[3 * i + 2])};
    return table;
}

// Pixel values 0..15 through the attribute palette, then the DAC.
ColourTable attribute_colours(const VideoAdapter& v) {
    ColourTable dac = dac_colours(v);
    ColourTable table{};
    for (int i = 0; i < overscan; ++i) table[i] = dac[v.palette[i] & palette_value_mask];
    return table;
}

RgbImage blank_image(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    return image;
}

void put(RgbImage& image, size_t pixel, const Rgb& colour) {
    uint8_t* at = image.rgb.data() + 3 * pixel;
    at[0] = colour.red;
    at[1] = colour.green;
    at[2] = colour.blue;
}

// Packed pixels in interleaved banks: CGA (2 banks) and Hercules (4 banks).
RgbImage render_interleaved(const uint8_t* memory, const ModeLayout& layout, const ColourTable& colours) {
    const auto [width, height] = layout.screen;
    RgbImage image = blank_image(width, height);
    const int bits_per_pixel = layout.bits_per_pixel;
    const int pixels_per_byte = bits_per_byte / bits_per_pixel;
    const uint8_t value_mask = static_cast<uint8_t>((1 << bits_per_pixel) - 1);
    for (int y = 0; y < height; ++y) {
        const uint8_t* line = memory + row_offset(layout, y);
        for (int x = 0; x < width; ++x) {
            const int shift = bits_per_pixel * (pixels_per_byte - 1 - x % pixels_per_byte);
            put(image, static_cast<size_t>(y) * width + x, colours[(line[x / pixels_per_byte] >> shift) & value_mask]);
        }
    }
    return image;
}

RgbImage render_hercules(const VideoAdapter& v) {
    ColourTable mono{};
    mono[1] = {255, 255, 255};
    const size_t page = (v.hercules_mode_control & hercules_page1_bit) ? hercules_page_size : 0;
    return render_interleaved(v.b000.data() + page, mode_layout::hercules, mono);
}

RgbImage render_cga(const VideoAdapter& v, const ModeLayout& layout) {
    return render_interleaved(v.b000.data() + cga_start, layout, attribute_colours(v));
}

RgbImage render_planar(const VideoAdapter& v, const ModeLayout& layout) {
    const auto [width, height] = layout.screen;
    RgbImage image = blank_image(width, height);
    const ColourTable colours = attribute_colours(v);
    const int bytes_per_line = layout.bytes_per_line;
    for (int y = 0; y < height; ++y) {
        for (int column = 0; column < bytes_per_line; ++column) {
            const size_t at = static_cast<size_t>(y) * bytes_per_line + column;
            const uint8_t p0 = v.planes[0][at], p1 = v.planes[1][at], p2 = v.planes[2][at], p3 = v.planes[3][at];
            for (int bit = 0; bit < bits_per_byte; ++bit) {
                const int shift = bits_per_byte - 1 - bit;
                const int value = ((p0 >> shift) & 1) | (((p1 >> shift) & 1) << 1) | (((p2 >> shift) & 1) << 2) |
                                  (((p3 >> shift) & 1) << 3);
                put(image, static_cast<size_t>(y) * width + column * bits_per_byte + bit, colours[value]);
            }
        }
    }
    return image;
}

// 256 colours spread over the planes as the unchained screen keeps them:
// chain-4 addressing stores linear memory this way too.
RgbImage render_vga256(const VideoAdapter& v, int height) {
    const ModeLayout& layout = mode_layout::unchained;
    const int width = layout.screen.width;
    constexpr int planes = 4;
    RgbImage image = blank_image(width, height);
    const ColourTable colours = dac_colours(v);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            put(image, static_cast<size_t>(y) * width + x,
                colours[v.planes[x % planes][static_cast<size_t>(y) * layout.bytes_per_line + x / planes]]);
    return image;
}

RgbImage render_banked(const VideoAdapter& v) {
    const auto [width, height] = mode_layout::tseng_640x480.screen;
    RgbImage image = blank_image(width, height);
    const ColourTable colours = dac_colours(v);
    const size_t pixels = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < pixels; ++i) put(image, i, colours[v.banked[i]]);
    return image;
}

}  // namespace

RgbImage VideoAdapter::render() const {
    if ((hercules_mode_control & (hercules_graphics_bit | hercules_screen_on_bit)) ==
        (hercules_graphics_bit | hercules_screen_on_bit))
        return render_hercules(*this);
    const ModeLayout* layout = find_mode_layout(current_mode);
    if (layout == nullptr || !layout->set_by_adapter) return {};
    switch (layout->memory) {
        case PixelMemory::packed:
            if (layout->segment == video_segment::cga) return render_cga(*this, *layout);
            if (layout->segment != video_segment::vga) return {};  // Hercules: shown through its ports alone
            // 0x13: chained or with doubled rows, as its mode set leaves it, or turned unchained.
            if (chain4_on(*this) || (crtc[crtc_register::maximum_scan_line] & scan_line_repeat_mask) != 0)
                return render_vga256(*this, layout->screen.height);
            return render_vga256(*this, mode_layout::unchained.screen.height);
        case PixelMemory::planar: return render_planar(*this, *layout);
        case PixelMemory::banked: return render_banked(*this);
        case PixelMemory::unchained: return {};
    }
    return {};
}

}  // namespace platform
