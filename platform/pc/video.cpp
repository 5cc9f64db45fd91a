#include "platform/pc/video.h"

#include <algorithm>
#include <string_view>

#include "platform/pc/adapter_registers.h"
#include "platform/pc/chain_four_lanes.h"

namespace platform {

using namespace adapter;

namespace {

constexpr uint16_t text_blank = 0x0720;  // a space in light grey on black

void fill_text_blank(VideoAdapter& v) {
    auto cga = v.b000.begin() + cga_start;
    for (size_t i = 0; i < cga_memory_size; i += 2) {
        cga[i] = static_cast<uint8_t>(text_blank & 0xFF);
        cga[i + 1] = static_cast<uint8_t>(text_blank >> 8);
    }
}

// The planar pipeline of the graphics controller.

uint8_t rotate_right(uint8_t value, int count) {
    return count == 0 ? value : static_cast<uint8_t>((value >> count) | (value << (8 - count)));
}

uint8_t logical_function(uint8_t data, uint8_t latch, int function) {
    switch (function) {
        case 1: return data & latch;
        case 2: return data | latch;
        case 3: return data ^ latch;
        default: return data;
    }
}

uint8_t expand_bit(uint8_t bits, int plane) { return (bits >> plane) & 1 ? 0xFF : 0x00; }

void write_planar(VideoAdapter& v, uint32_t window_offset, uint8_t value) {
    uint8_t enabled = v.sequencer[sequencer_register::map_mask];
    uint32_t at = window_offset;
    if (chain4_on(v)) {
        enabled &= static_cast<uint8_t>(1 << (at & 3));
        at >>= 2;
    }
    const auto& g = v.graphics;
    const int write_mode = g[graphics_register::graphics_mode] & write_mode_mask;
    const uint8_t rotated = rotate_right(value, g[graphics_register::data_rotate] & rotate_count_mask);
    const int function = (g[graphics_register::data_rotate] >> logical_function_shift) & logical_function_mask;
    uint8_t mask = g[graphics_register::bit_mask];
    if (write_mode == 3) mask &= rotated;
    for (int p = 0; p < 4; ++p) {
        if (!((enabled >> p) & 1)) continue;
        const uint8_t latch = v.latches[p];
        uint8_t result = latch;
        if (write_mode != 1) {
            uint8_t data;
            if (write_mode == 0)
                data = (g[graphics_register::enable_set_reset] >> p) & 1
                           ? expand_bit(g[graphics_register::set_reset], p)
                           : rotated;
            else if (write_mode == 2)
                data = expand_bit(value, p);
            else
                data = expand_bit(g[graphics_register::set_reset], p);
            result = static_cast<uint8_t>((logical_function(data, latch, function) & mask) | (latch & ~mask));
        }
        v.planes[p][at] = result;
    }
}

uint8_t read_planar(VideoAdapter& v, uint32_t window_offset) {
    uint32_t at = window_offset;
    int plane = v.graphics[graphics_register::read_map_select] & 3;
    if (chain4_on(v)) {
        plane = static_cast<int>(at & 3);
        at >>= 2;
    }
    for (int p = 0; p < 4; ++p) v.latches[p] = v.planes[p][at];
    if (!(v.graphics[graphics_register::graphics_mode] & read_mode_bit)) return v.latches[plane];
    // Read mode 1: a bit is set where every plane that counts matches the compare colour.
    uint8_t matches = 0xFF;
    const uint8_t care = v.graphics[graphics_register::colour_dont_care];
    const uint8_t colour = v.graphics[graphics_register::colour_compare];
    for (int p = 0; p < 4; ++p)
        if ((care >> p) & 1) matches &= static_cast<uint8_t>(~(v.latches[p] ^ expand_bit(colour, p)));
    return matches;
}

size_t write_bank_base(const VideoAdapter& v) { return (v.tseng_segment & tseng_bank_mask) * window_size; }
size_t read_bank_base(const VideoAdapter& v) {
    return ((v.tseng_segment >> tseng_read_bank_shift) & tseng_bank_mask) * window_size;
}

}  // namespace

VideoAdapter::VideoAdapter() {
    for (auto& plane : planes) plane = zero_page_memory(plane_size);
    b000 = zero_page_memory(b000_size);
    rom_text = zero_page_memory(rom_text_size);
    std::copy(default_rom_text.begin(), default_rom_text.end(), rom_text.begin());
    set_mode(video_mode::text_80x25);
}

void VideoAdapter::set_palette_register(uint8_t reg, uint8_t value) {
    if (reg < overscan)
        palette[reg] = value & palette_value_mask;
    else if (reg == attribute_overscan_index)
        palette[overscan] = value;
    ++change_count;
}

void VideoAdapter::set_palette_block(const uint8_t* block17) {
    for (int i = 0; i < overscan; ++i) palette[i] = block17[i] & palette_value_mask;
    palette[overscan] = block17[overscan];
    ++change_count;
}

void VideoAdapter::get_palette_block(uint8_t* block17) const { std::copy(palette.begin(), palette.end(), block17); }

void VideoAdapter::set_dac_register(uint8_t reg, uint8_t red, uint8_t green, uint8_t blue) {
    dac[3 * reg] = red & dac_value_mask;
    dac[3 * reg + 1] = green & dac_value_mask;
    dac[3 * reg + 2] = blue & dac_value_mask;
    ++change_count;
}

// Register numbers wrap past 255, as the DAC's own index does.
void VideoAdapter::set_dac_block(int first, int count, const uint8_t* rgb) {
    for (int i = 0; i < count; ++i)
        set_dac_register(static_cast<uint8_t>(first + i), rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

void VideoAdapter::get_dac_block(int first, int count, uint8_t* rgb) const {
    for (int i = 0; i < count; ++i) {
        const size_t reg = static_cast<uint8_t>(first + i);
        std::copy_n(dac.begin() + 3 * reg, 3, rgb + 3 * i);
    }
}

void VideoAdapter::grey_sum(int first, int count) {
    constexpr int red_weight = 30, green_weight = 59, blue_weight = 11, total_weight = 100;
    for (int i = 0; i < count; ++i) {
        const size_t at = 3 * static_cast<size_t>(static_cast<uint8_t>(first + i));
        const int sum = red_weight * dac[at] + green_weight * dac[at + 1] + blue_weight * dac[at + 2];
        const auto grey = static_cast<uint8_t>((sum + total_weight / 2) / total_weight);
        dac[at] = dac[at + 1] = dac[at + 2] = grey;
    }
    ++change_count;
}

void VideoAdapter::out(uint16_t port, uint8_t value) {
    switch (port) {
        case video_port::sequencer_index: sequencer_index = value; break;
        case video_port::sequencer_data:
            if (sequencer_index < sequencer.size()) sequencer[sequencer_index] = value;
            break;
        case video_port::graphics_index: graphics_index = value; break;
        case video_port::graphics_data:
            if (graphics_index < graphics.size()) graphics[graphics_index] = value;
            break;
        case video_port::crtc_index: crtc_index = value; break;
        case video_port::crtc_data:
            if (crtc_index < crtc.size()) crtc[crtc_index] = value;
            break;
        case video_port::attribute:
            if (attribute_expects_index) {
                attribute_index = value & attribute_index_mask;
            } else if (attribute_index < overscan) {
                palette[attribute_index] = value & palette_value_mask;
            } else if (attribute_index == attribute_overscan_index) {
                palette[overscan] = value;
            }
            attribute_expects_index = !attribute_expects_index;
            break;
        case video_port::dac_read_index:
            dac_read_index = value;
            dac_component = 0;
            break;
        case video_port::dac_write_index:
            dac_write_index = value;
            dac_component = 0;
            break;
        case video_port::dac_data:
            dac[3 * dac_write_index + dac_component] = value & dac_value_mask;
            if (++dac_component == 3) {
                dac_component = 0;
                ++dac_write_index;
            }
            break;
        case video_port::tseng_segment_select: tseng_segment = value; break;
        case video_port::hercules_crtc_index: hercules_crtc_index = value; break;
        case video_port::hercules_crtc_data:
            if (hercules_crtc_index < hercules_crtc.size()) hercules_crtc[hercules_crtc_index] = value;
            break;
        case video_port::hercules_mode_control:
            if (value & hercules_page1_bit) write_pending_text_blank(b000_start + hercules_page_size, 1);  // shown
            hercules_mode_control = value;
            break;
        case video_port::hercules_configuration: hercules_configuration = value; break;
        default: return;
    }
    ++change_count;
}

void VideoAdapter::out16(uint16_t port, uint16_t value) {
    out(port, static_cast<uint8_t>(value & 0xFF));
    out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

uint8_t VideoAdapter::in(uint16_t port) {
    switch (port) {
        case video_port::sequencer_index: return sequencer_index;
        case video_port::sequencer_data:
            return sequencer_index < sequencer.size() ? sequencer[sequencer_index] : open_bus;
        case video_port::graphics_index: return graphics_index;
        case video_port::graphics_data: return graphics_index < graphics.size() ? graphics[graphics_index] : open_bus;
        case video_port::crtc_index: return crtc_index;
        case video_port::crtc_data: return crtc_index < crtc.size() ? crtc[crtc_index] : open_bus;
        case video_port::attribute: return attribute_index;
        case attribute_data_read:
            if (attribute_index < overscan) return palette[attribute_index];
            return attribute_index == attribute_overscan_index ? palette[overscan] : 0;
        case video_port::dac_write_index: return dac_write_index;
        case video_port::dac_data: {
            const uint8_t level = dac[3 * dac_read_index + dac_component];
            if (++dac_component == 3) {
                dac_component = 0;
                ++dac_read_index;
            }
            return level;
        }
        case video_port::tseng_segment_select: return tseng_segment;
        case video_port::hercules_crtc_index: return hercules_crtc_index;
        case video_port::hercules_crtc_data:
            return hercules_crtc_index < hercules_crtc.size() ? hercules_crtc[hercules_crtc_index] : open_bus;
        case input_status:
            attribute_expects_index = true;
            in_retrace = !in_retrace;
            return in_retrace ? vertical_retrace_bits : 0;
        case hercules_status: in_retrace = !in_retrace; return in_retrace ? 0 : hercules_retrace_bit;
        default: return open_bus;
    }
}

void VideoAdapter::write_pending_text_blank(uint32_t address, size_t count) {
    if (text_blank_pending && address < b000_start + b000_size && address + count > b000_start + cga_start) {
        fill_text_blank(*this);
        text_blank_pending = false;
    }
}

uint8_t VideoAdapter::read(uint16_t segment, uint16_t offset) {
    const uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & address_mask;
    write_pending_text_blank(address, 1);
    if (address >= bios_data_start && address < bios_data_start + bios_data.size())
        return bios_data[address - bios_data_start];
    if (address >= vga_window_start && address < vga_window_start + window_size) {
        const uint32_t at = address - vga_window_start;
        if (current_mode == video_mode::tseng_640x480x256) return banked[read_bank_base(*this) + at];
        return read_planar(*this, at);
    }
    if (address >= b000_start && address < b000_start + b000.size()) return b000[address - b000_start];
    if (address >= rom_text_start && address - rom_text_start < rom_text.size())
        return rom_text[address - rom_text_start];
    return open_bus;
}

void VideoAdapter::write(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & address_mask;
    write_pending_text_blank(address, 1);
    if (address >= bios_data_start && address < bios_data_start + bios_data.size()) {
        bios_data[address - bios_data_start] = value;
        return;
    }
    if (address >= vga_window_start && address < vga_window_start + window_size) {
        const uint32_t at = address - vga_window_start;
        if (current_mode == video_mode::tseng_640x480x256)
            banked[write_bank_base(*this) + at] = value;
        else
            write_planar(*this, at, value);
        ++change_count;
        return;
    }
    if (address >= b000_start && address < b000_start + b000.size()) {
        b000[address - b000_start] = value;
        ++change_count;
    }
    // The ROM and the memory outside the adapter take no writes here.
}

namespace {

// A run of bytes that stays inside one memory area: the fast paths below
// take it whole instead of byte by byte.
bool run_within(uint32_t address, size_t count, uint16_t offset, uint32_t start, size_t size) {
    return address >= start && address + count <= start + size && offset + count <= window_size;
}

// The graphics controller passing data straight through: in chain-4 each
// byte goes to plane (address AND 3) at (address / 4), otherwise to every
// plane the map mask lets it reach, at the address.
bool plain_writes(const VideoAdapter& v) {
    const auto& g = v.graphics;
    return (g[graphics_register::graphics_mode] & write_mode_mask) == 0 && g[graphics_register::data_rotate] == 0 &&
           g[graphics_register::enable_set_reset] == 0 && g[graphics_register::bit_mask] == 0xFF;
}

constexpr uint8_t all_planes_mask = 0x0F;
constexpr size_t chain4_run = 4 * lane_count;  // bytes of one group of lanes from each plane

// Read mode 0: the byte of one plane, chosen by the address in chain-4 and
// by Read Map Select otherwise.
bool plain_reads(const VideoAdapter& v) { return !(v.graphics[graphics_register::graphics_mode] & read_mode_bit); }

}  // namespace

void VideoAdapter::write_block(uint16_t segment, uint16_t offset, const uint8_t* bytes, size_t count) {
    const uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & address_mask;
    if (count == 0) return;
    if (run_within(address, count, offset, vga_window_start, window_size)) {
        const uint32_t at = address - vga_window_start;
        // The 256-colour window of the Tseng modes is plain memory: one copy.
        if (current_mode == video_mode::tseng_640x480x256) {
            std::copy_n(bytes, count, banked.begin() + static_cast<std::ptrdiff_t>(write_bank_base(*this) + at));
            ++change_count;
            return;
        }
        if (plain_writes(*this) && !chain4_on(*this)) {
            const uint8_t enabled = sequencer[sequencer_register::map_mask];
            for (int p = 0; p < 4; ++p)
                if ((enabled >> p) & 1) std::copy_n(bytes, count, planes[p].begin() + at);
            ++change_count;
            return;
        }
        if (plain_writes(*this)) {
            const uint8_t enabled = sequencer[sequencer_register::map_mask];
            std::array<uint8_t*, 4> plane{planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
            size_t i = 0;
            auto one = [&] {
                const uint32_t a = at + static_cast<uint32_t>(i);
                if ((enabled >> (a & 3)) & 1) plane[a & 3][a >> 2] = bytes[i];
                ++i;
            };
            if (enabled == all_planes_mask) {
                // Whole groups of four: one byte into each plane, sixteen groups at a time.
                while (i < count && (at + i) % 4 != 0) one();
                for (; i + chain4_run <= count; i += chain4_run) {
                    const uint32_t q = (at + static_cast<uint32_t>(i)) >> 2;
                    ByteLanes lanes[4];
                    deinterleave_four(bytes + i, lanes);
                    for (int p = 0; p < 4; ++p) store_lanes(plane[p] + q, lanes[p]);
                }
                for (; i + 4 <= count; i += 4) {
                    const uint32_t q = (at + static_cast<uint32_t>(i)) >> 2;
                    for (int p = 0; p < 4; ++p) plane[p][q] = bytes[i + p];
                }
            }
            while (i < count) one();
            ++change_count;
            return;
        }
    }
    if (run_within(address, count, offset, b000_start, b000.size())) {
        write_pending_text_blank(address, count);
        std::copy_n(bytes, count, b000.begin() + static_cast<std::ptrdiff_t>(address - b000_start));
        ++change_count;
        return;
    }
    for (size_t i = 0; i < count; ++i) write(segment, static_cast<uint16_t>(offset + i), bytes[i]);
}

void VideoAdapter::read_block(uint16_t segment, uint16_t offset, uint8_t* bytes, size_t count) {
    const uint32_t address = ((static_cast<uint32_t>(segment) << 4) + offset) & address_mask;
    if (count == 0) return;
    if (run_within(address, count, offset, vga_window_start, window_size) &&
        current_mode != video_mode::tseng_640x480x256 && plain_reads(*this) && !chain4_on(*this)) {
        const uint32_t at = address - vga_window_start;
        const auto& plane = planes[graphics[graphics_register::read_map_select] & 3];
        std::copy_n(plane.begin() + at, count, bytes);
        read_planar(*this, at + static_cast<uint32_t>(count) - 1);  // the latches hold the last byte read
        return;
    }
    if (run_within(address, count, offset, vga_window_start, window_size) &&
        current_mode != video_mode::tseng_640x480x256 && plain_reads(*this)) {
        const uint32_t at = address - vga_window_start;
        const std::array<const uint8_t*, 4> plane{planes[0].data(), planes[1].data(), planes[2].data(),
                                                  planes[3].data()};
        size_t i = 0;
        for (; i < count && (at + i) % 4 != 0; ++i) bytes[i] = plane[(at + i) & 3][(at + i) >> 2];
        for (; i + chain4_run <= count; i += chain4_run) {
            const uint32_t q = (at + static_cast<uint32_t>(i)) >> 2;
            const ByteLanes lanes[4]{load_lanes(plane[0] + q), load_lanes(plane[1] + q), load_lanes(plane[2] + q),
                                     load_lanes(plane[3] + q)};
            interleave_four(lanes, bytes + i);
        }
        for (; i + 4 <= count; i += 4) {
            const uint32_t q = (at + static_cast<uint32_t>(i)) >> 2;
            for (int p = 0; p < 4; ++p) bytes[i + p] = plane[p][q];
        }
        for (; i < count; ++i) bytes[i] = plane[(at + i) & 3][(at + i) >> 2];
        read_planar(*this, at + static_cast<uint32_t>(count) - 1);  // the latches hold the last byte read
        return;
    }
    if (run_within(address, count, offset, b000_start, b000.size())) {
        write_pending_text_blank(address, count);
        std::copy_n(b000.begin() + static_cast<std::ptrdiff_t>(address - b000_start), count, bytes);
        return;
    }
    for (size_t i = 0; i < count; ++i) bytes[i] = read(segment, static_cast<uint16_t>(offset + i));
}

}  // namespace platform
