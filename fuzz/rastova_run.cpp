// One whole run of the main program on the scripted machine, the input being
// the picture file after three bytes: the display word, what the run meets
// around it (a key waiting after the display, an older GIF of the same name,
// the name's extension, the converter beside the program and whether it
// writes its GIF) and how much memory a block may take. A DAD.OVL planted in
// the current folder is always there.
//
// Whatever the picture holds, the run must leave no file but the picture, the
// planted DAD.OVL as it was and the GIF, and the converter as it was; only
// the converter beside the program is ever run; a GIF is either the older one
// untouched or complete, and the GIF written from the screen holds the
// pixels of the screen.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "older_gif.h"
#include "run/run_flow.h"
#include "support/gif_reader.h"
#include "support/screen_pixels.h"
#include "support/scripted_machine.h"

namespace {

namespace fs = std::filesystem;

const std::array<std::string, 12> display_words{"", "V", "VG", "EG", "E", "V2", "C", "H", "M", "T", "ND", "D"};

// Refusing the encoder's output buffer, the 640x480 halves, the 640x200
// buffers, the viewer's read buffer; or none.
const std::array<std::optional<size_t>, 6> memory_limits{std::nullopt, 65279, 19199, 15999, 64009, std::nullopt};

constexpr uint8_t key_mask = 0x03;
constexpr uint8_t escape_waiting = 1;
constexpr uint8_t other_key_waiting = 2;
constexpr uint8_t older_gif = 0x04;
constexpr uint8_t iff_name = 0x08;
constexpr uint8_t converter_present = 0x10;  // beside the program
constexpr uint8_t converter_writes = 0x20;
constexpr size_t header_bytes = 3;

// A 2x2 GIF made by Pillow.
const std::vector<uint8_t> converted_gif_bytes{71, 73, 70,  56, 55, 97, 2, 0, 2, 0,  129, 0,  0, 255, 0, 0,
                                               0,  0,  255, 0,  0,  0,  0, 0, 0, 44, 0,   0,  0, 0,   2, 0,
                                               2,  0,  0,   8,  7,  0,  1, 4, 8, 0,  32,  32, 0, 59};
const std::vector<uint8_t> converter_bytes{'D', 'A', 'D'};
const std::vector<uint8_t> planted_bytes{'E', 'V', 'I', 'L'};

void put_program(const fs::path& file, const std::vector<uint8_t>& bytes) {
    test_support::write_file(file, bytes);
    fs::permissions(file, fs::perms(0755));
}

int shown_mode(const platform::VideoAdapter& video) {
    constexpr uint8_t hercules_graphics_on = 0x0A;
    if ((video.hercules_mode_control & hercules_graphics_on) == hercules_graphics_on)
        return platform::video_mode::hercules_720x348;
    return video.mode();
}

bool is_graphics(int mode) {
    switch (mode) {
        case platform::video_mode::cga_320x200x4:
        case platform::video_mode::cga_640x200x2:
        case platform::video_mode::hercules_720x348:
        case platform::video_mode::ega_320x200x16:
        case platform::video_mode::ega_640x200x16:
        case platform::video_mode::ega_640x350x16:
        case platform::video_mode::vga_640x480x16:
        case platform::video_mode::vga_320x200x256: return true;
        default: return false;
    }
}

// The GIF written from the screen holds the screen's pixels in its region.
void check_against_screen(const test_support::DecodedGif& gif, const std::optional<platform::VideoAdapter>& last) {
    if (!last) fuzz::fail("a GIF was written without a picture on the screen");
    platform::VideoAdapter video = *last;
    const int mode = shown_mode(video);
    const auto screen = test_support::screen_geometry(mode);
    const auto pixels = test_support::read_screen_pixels(video, mode);
    if (gif.image_width > screen.width || gif.image_height > screen.height)
        fuzz::fail("the GIF is larger than the screen");
    for (int y = 0; y < gif.image_height; ++y)
        for (int x = 0; x < gif.image_width; ++x)
            if (gif.pixels[static_cast<size_t>(y) * gif.image_width + x] !=
                pixels[static_cast<size_t>(y) * screen.width + x])
                fuzz::fail("GIF pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs from the screen");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < header_bytes) return 0;
    const std::string& word = display_words[data[0] % display_words.size()];
    const uint8_t flags = data[1];
    const std::optional<size_t> memory_limit = memory_limits[data[2] % memory_limits.size()];

    const fs::path folder = fuzz::fuzz_folder().path;
    const fs::path drive = folder / "C";
    for (char letter : {'A', 'B', 'C'}) fuzz::fuzz_folder().empty(folder / std::string(1, letter));
    const std::string picture_name = flags & iff_name ? "PIC.IFF" : "PIC.LBM";
    test_support::write_file(drive / picture_name, std::vector<uint8_t>(data + header_bytes, data + size));
    if (flags & older_gif) test_support::write_file(drive / "PIC.GIF", fuzz::older_gif_bytes);
    put_program(drive / "DAD.OVL", planted_bytes);
    const fs::path program_folder = drive / "BIN";
    if (flags & converter_present) {
        fs::create_directory(program_folder);
        put_program(program_folder / "DAD.OVL", converter_bytes);
    }

    std::vector<std::string> arguments{picture_name};
    if (!word.empty()) arguments.push_back(word);
    arguments.push_back("/NK");
    platform::Machine machine;
    test_support::script_machine(machine, folder, arguments);
    machine.memory.largest_block = memory_limit;
    machine.program.program_folder = program_folder;
    if ((flags & key_mask) == escape_waiting) machine.console.scripted_keys.push_back(platform::key_escape);
    if ((flags & key_mask) == other_key_waiting) machine.console.scripted_keys.push_back(' ');
    bool converter_ran = false;
    machine.program.starter = [&](const fs::path& program, const auto&, const auto&) {
        if (program != fs::canonical(program_folder / "DAD.OVL")) fuzz::fail("ran " + program.string());
        converter_ran = true;
        if (flags & converter_writes) test_support::write_file(drive / "PIC.GIF", converted_gif_bytes);
        return 0;
    };
    // The screen as it stood before each mode set: the last one is what the GIF was written from.
    std::optional<platform::VideoAdapter> last_screen;
    machine.video.before_mode_set = [&] {
        if (!is_graphics(shown_mode(machine.video))) return;
        last_screen = machine.video;
        last_screen->before_mode_set = nullptr;
    };

    (void)rastova::run_rastova(machine);  // any exit status is a fair end for such input

    std::set<std::string> allowed{picture_name, "PIC.GIF", "DAD.OVL"};
    if (flags & converter_present) allowed.insert("BIN");
    const std::set<std::string> left = fuzz::names_in(drive);
    for (const std::string& name : left)
        if (!allowed.count(name)) fuzz::fail("the run left the file " + name);
    if (!left.count("DAD.OVL") || test_support::read_file(drive / "DAD.OVL") != planted_bytes)
        fuzz::fail("the planted DAD.OVL was changed");
    if ((flags & converter_present) && (fuzz::names_in(program_folder) != std::set<std::string>{"DAD.OVL"} ||
                                        test_support::read_file(program_folder / "DAD.OVL") != converter_bytes))
        fuzz::fail("the converter was renamed or changed");

    const bool gif_left = left.count("PIC.GIF") != 0;
    if ((flags & older_gif) && !gif_left) fuzz::fail("the older GIF is gone");
    if (!gif_left) return 0;
    const std::vector<uint8_t> gif = test_support::read_file(drive / "PIC.GIF");
    if ((flags & older_gif) && gif == fuzz::older_gif_bytes) return 0;
    if (converter_ran && !(flags & converter_writes)) fuzz::fail("a GIF the converter never wrote was changed or made");
    std::string error;
    const auto decoded = test_support::decode_gif_bytes(gif, &error);
    if (!decoded) fuzz::fail("the GIF left is not complete: " + error);
    if (!converter_ran) check_against_screen(*decoded, last_screen);
    return 0;
}
