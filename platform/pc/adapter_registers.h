// The adapter's memory map and register bits, as its parts (the ports and
// memory, the BIOS mode set, the rendering) all read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/video.h"

namespace platform::adapter {

// Memory as the CPU addresses it.
inline constexpr uint32_t address_mask = 0xFFFFF;  // 20 address lines wrap as on the 8086
inline constexpr uint32_t bios_data_start = 0x400;
inline constexpr uint32_t vga_window_start = 0xA0000;
inline constexpr uint32_t b000_start = 0xB0000;
inline constexpr uint32_t rom_text_start = 0xFC000;
inline constexpr size_t window_size = 0x10000;
inline constexpr size_t b000_size = 0x10000;
inline constexpr size_t rom_text_size = 0x4000;
inline constexpr uint8_t open_bus = 0xFF;  // what a read of nothing returns on the PC bus
inline constexpr std::string_view default_rom_text = "IBM COMPATIBLE BIOS  (C) COPYRIGHT 1987  ALL RIGHTS RESERVED";

// Layouts inside the 0xB0000 array.
inline constexpr size_t cga_start = 0x8000;  // 0xB8000

// Register bits.
inline constexpr uint8_t chain4_bit = 0x08;       // sequencer Memory Mode
inline constexpr uint8_t write_mode_mask = 0x03;  // graphics Graphics Mode
inline constexpr uint8_t read_mode_bit = 0x08;
inline constexpr uint8_t rotate_count_mask = 0x07;  // graphics Data Rotate
inline constexpr int logical_function_shift = 3;
inline constexpr uint8_t logical_function_mask = 0x03;
inline constexpr uint8_t scan_line_repeat_mask = 0x1F;  // CRTC Maximum Scan Line
inline constexpr uint8_t tseng_bank_mask = 0x07;        // port 0x3CD: write bank, read bank above it
inline constexpr int tseng_read_bank_shift = 3;
inline constexpr uint8_t hercules_graphics_bit = 0x02;  // port 0x3B8
inline constexpr uint8_t hercules_screen_on_bit = 0x08;
inline constexpr uint8_t hercules_page1_bit = 0x80;
inline constexpr uint8_t attribute_index_mask = 0x1F;
inline constexpr uint8_t attribute_overscan_index = 0x11;
inline constexpr uint8_t palette_value_mask = 0x3F;  // palette registers hold 6-bit colour codes
inline constexpr uint8_t dac_value_mask = 0x3F;
inline constexpr int dac_max = 63;
inline constexpr int overscan = palette_block_size - 1;
inline constexpr uint8_t vertical_retrace_bits = 0x09;  // 0x3DA: display disabled and retrace
inline constexpr uint8_t hercules_retrace_bit = 0x80;

inline constexpr uint16_t attribute_data_read = 0x3C1;
inline constexpr uint16_t input_status = 0x3DA;
inline constexpr uint16_t hercules_status = 0x3BA;

inline bool chain4_on(const VideoAdapter& v) { return v.sequencer[sequencer_register::memory_mode] & chain4_bit; }

}  // namespace platform::adapter
