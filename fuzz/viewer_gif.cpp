// The converted-GIF viewer on both routes, and the grey step before it, on
// the scripted machine. The first byte chooses the size of the picture that
// was converted (and so the route and the BIOS mode), the second whether the
// GIF is greyed first and how much memory a block may take; the rest is the
// GIF file.
//
// The grey step either refuses the file untouched or rewrites only its
// colour table, three equal bytes a colour; the viewer ends on the screen, in
// the closing sequence or in the error trap, and changes no file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/run_exits.h"
#include "fuzz_folder.h"
#include "ham_viewer/gif_viewer.h"
#include "handoff/dad_handoff.h"
#include "platform/host/error.h"
#include "support/scripted_machine.h"

namespace {

namespace fs = std::filesystem;
namespace vm = platform::video_mode;

struct Converted {
    int16_t width;
    int16_t height;
    int16_t screen_mode;  // as the default mode choice leaves it for six planes
};

// With ND any size reaches the converter, a header's negative ones too.
const std::array<Converted, 13> pictures{{
    {320, 400, vm::vga_320x200x256},
    {320, 200, vm::vga_320x200x256},
    {320, 256, vm::vga_320x200x256},
    {320, 480, vm::vga_320x200x256},
    {320, 150, vm::vga_320x200x256},
    {640, 480, vm::vga_640x480x16},
    {640, 350, vm::ega_640x350x16},
    {640, 200, 0},
    {352, 240, 0},
    {704, 480, 0},
    {-1, 200, 0},
    {0, 0, 0},
    {-320, -400, 0},
}};

constexpr uint8_t grey_first = 0x01;
constexpr int memory_shift = 1;
// The 320x400 route's read buffer and string table, the row decoder's read
// buffer and string table, refused; or none.
const std::array<std::optional<size_t>, 6> memory_limits{std::nullopt, 64009, 26001, 65279, 12287, std::nullopt};

constexpr size_t packed_offset = 10;
constexpr size_t table_offset = 13;

// Only the colour table changes, each colour into one grey.
void check_greyed(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    if (after.size() != before.size()) fuzz::fail("the grey step changed the file's length");
    const size_t table_end = std::min(before.size(), table_offset + (3u << ((before[packed_offset] & 7) + 1)));
    for (size_t i = 0; i < before.size(); ++i) {
        if ((i < table_offset || i >= table_end) && after[i] != before[i])
            fuzz::fail("the grey step changed a byte outside the table");
    }
    for (size_t i = table_offset; i + 2 < table_end; i += 3) {
        if (after[i] != after[i + 1] || after[i] != after[i + 2]) fuzz::fail("a greyed colour is not grey");
        if (after[i] != rastova::grey_level(before[i], before[i + 1], before[i + 2]))
            fuzz::fail("a grey of another level");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const Converted& picture = pictures[data[0] % pictures.size()];
    const uint8_t flags = data[1];
    const fs::path folder = fuzz::fuzz_folder().path;
    const fs::path drive = folder / "C";
    for (char letter : {'A', 'B', 'C'}) fuzz::fuzz_folder().empty(folder / std::string(1, letter));
    const std::vector<uint8_t> gif(data + 2, data + size);
    test_support::write_file(drive / "PIC.GIF", gif);

    platform::Machine machine;
    test_support::script_machine(machine, folder, {"PIC.IFF"});
    machine.memory.largest_block = memory_limits[(flags >> memory_shift) % memory_limits.size()];
    rastova::RunState state;
    state.picture_path = "PIC.IFF";
    state.gif_path = "PIC.GIF";
    state.picture_width = picture.width;
    state.picture_height = picture.height;
    state.plane_count = 6;
    state.camg_seen = true;
    state.screen_mode = picture.screen_mode;

    std::vector<uint8_t> shown = gif;
    if (flags & grey_first) {
        bool refused = false;
        try {
            rastova::grey_gif_palette(state, machine);
        } catch (const rastova::RunError& error) {
            if (error.number != platform::dos_error::illegal_function_call)
                fuzz::fail("the grey step failed otherwise");
            refused = true;
        }
        machine.files.close_all();
        shown = test_support::read_file(drive / "PIC.GIF");
        if (refused && shown != gif) fuzz::fail("a refused GIF was changed");
        if (!refused) check_greyed(gif, shown);
    }

    try {
        rastova::show_converted_gif(state, machine);
    } catch (const rastova::RunError&) {
    } catch (const platform::PlatformError&) {
    }
    machine.files.close_all();
    if (fuzz::names_in(drive) != std::set<std::string>{"PIC.GIF"}) fuzz::fail("the viewer left another file");
    if (test_support::read_file(drive / "PIC.GIF") != shown) fuzz::fail("the viewer changed the GIF");
    return 0;
}
