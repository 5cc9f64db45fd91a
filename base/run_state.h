// The one record of a run's values, shared by every step of the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/display_option.h"
#include "base/plane_buffers.h"
#include "formats/iff.h"
#include "platform/dos/files.h"

namespace rastova {

constexpr int bit_value_entries = 9;

struct RunState {
    // Command line (set when read, may be changed by the file checks).
    std::string command_tail;
    std::string picture_path;
    std::string gif_path;
    DisplayOption display_option = DisplayOption::vga;
    std::string display_name;
    std::string no_display_note;
    int grey_shades = 0;
    int ham_display = 0;
    int no_keypress = 0;
    bool tandy_present = false;

    // Two-drive arrangement.
    int floppy_mode = 0;
    std::string home_drive;

    // From the chunk parser.
    int16_t picture_width = 0;
    int16_t picture_height = 0;
    int16_t plane_count = 0;
    iff::Masking masking = iff::Masking::none;
    bool compression = false;
    bool mask_flag = false;
    bool bmhd_seen = false;
    bool cmap_seen = false;
    bool camg_seen = false;
    // The chunk that changes the picture's palette from line to line (PCHG,
    // SHAM, CTBL, BEAM), if one came before the BODY; the PC modes show the
    // first palette only.
    std::string line_palettes_chunk;
    int16_t cmap_length = 0;
    std::vector<uint8_t> cmap_data;

    // Display.
    int16_t screen_mode = 0;
    std::string not_available_message;
    std::array<int16_t, bit_value_entries> bit_value{};
    PlaneBuffers plane_buffers;
    std::vector<uint8_t> ega_palette;
    std::vector<uint8_t> ega_colour_table;
    std::vector<uint8_t> dac_table;

    // The open picture file, while it is open.
    platform::FileHandle picture_file = -1;

    // The host's additions. The folder given with -o, as given and as a DOS
    // name ending in a separator (both empty: the GIF goes beside the
    // picture); and whether the run has its GIF, which the exit status tells.
    std::string output_dir;
    std::string output_folder;
    bool gif_written = false;
};

}  // namespace rastova
