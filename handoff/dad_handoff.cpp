#include "handoff/dad_handoff.h"

#include <algorithm>
#include <optional>

#include "base/dos_primitives.h"
#include "base/run_exits.h"
#include "ham_viewer/gif_viewer.h"
#include "ham_viewer/half_even.h"
#include "handoff/converter_place.h"
#include "platform/host/error.h"

namespace rastova {

namespace {

constexpr int dad_minimum_planes = 6;
constexpr int standard_height = 200;

constexpr int64_t gif_packed_offset = 10;
constexpr int64_t gif_colour_table_offset = 13;
constexpr uint8_t table_size_bits = 0x07;
constexpr long red_weight = 11;
constexpr long green_weight = 60;
constexpr long blue_weight = 29;
constexpr long weight_total = 100;
constexpr size_t copy_block_bytes = 64 * 1024;

void print_patience_lines(const RunState& state, platform::Console& console) {
    console.print_line();
    console.print_line("Patience..This may take a couple of minutes");
    console.print_line("A beep will sound when the GIF file has been created");
    if (state.grey_shades == 1) console.print_line("and converted to Grey Shades");
    if (state.ham_display == 1) {
        console.print("and ");
        if (state.picture_height > standard_height)
            console.print("displayed in a special MVGA 320x400 mode ");
        else if (state.picture_height == standard_height)
            console.print("displayed in standard VGA 320x200 mode ");
    }
}

// Only a GIF that the converter wrote, new or in the place of an older one,
// shows that the conversion worked. Without one there is nothing to grey or
// show, and an older GIF of that name stays as it was; the error is the one
// that greying or showing a missing GIF would meet, and a run that asked for
// neither ends without its GIF.
bool check_converted(const RunState& state, platform::Machine& machine,
                     const std::optional<platform::FileStamp>& older_gif) {
    const auto gif = machine.files.stamp(state.gif_path);
    if (gif && gif != older_gif) return true;
    const std::string why = "the converter wrote no GIF";
    if (state.grey_shades != 1 && state.ham_display != 1) {
        machine.diagnostics.report(state.gif_path, why);
        return false;
    }
    throw RunError{
        state.grey_shades == 1 ? platform::dos_error::illegal_function_call : platform::dos_error::file_not_found,
        machine.files.as_typed(state.gif_path) + ": " + why};
}

// Closes the GIF before throwing, so callers need no cleanup of their own.
[[noreturn]] void refuse_cut_gif(platform::DosFiles& files, platform::FileHandle handle) {
    files.close(handle);
    throw RunError{platform::dos_error::illegal_function_call, "the converted GIF ends inside its colour table"};
}

}  // namespace

bool is_dad_picture(const RunState& state) { return state.camg_seen && state.plane_count >= dad_minimum_planes; }

// The weights add up to 100, so white stays 255 and the result fits a byte. Red 50 alone gives 550
// / 100 = 5.5, rounded to 6; red 150 alone gives 16.5, rounded to 16.
uint8_t grey_level(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint8_t>(
        divide_half_to_even(red_weight * red + green_weight * green + blue_weight * blue, weight_total));
}

void grey_gif_palette(const RunState& state, platform::Machine& machine) {
    platform::DosFiles& files = machine.files;
    // A missing GIF is refused like one cut before its packed byte, and not made.
    if (!files.file_exists(state.gif_path))
        throw RunError{platform::dos_error::illegal_function_call, state.gif_path + ": the converter wrote no GIF"};
    // The greyed GIF is a new version put in the old one's place: nothing is
    // rewritten in place, so a link put at the name meanwhile leads nowhere.
    const platform::FileHandle source = files.open_read(state.gif_path, platform::DosFiles::Links::refuse);
    std::vector<uint8_t> head = files.read(source, gif_colour_table_offset);
    if (head.size() <= gif_packed_offset) refuse_cut_gif(files, source);
    const size_t table_size = 3u << ((head[gif_packed_offset] & table_size_bits) + 1);
    const std::vector<uint8_t> table = files.read(source, table_size);
    if (table.size() % 3 != 0) refuse_cut_gif(files, source);
    for (size_t i = 0; i < table.size(); i += 3)
        head.insert(head.end(), 3, grey_level(table[i], table[i + 1], table[i + 2]));
    const platform::FileHandle greyed = files.create_replacement(state.gif_path);
    files.write(greyed, head);
    for (std::vector<uint8_t> rest; !(rest = files.read(source, copy_block_bytes)).empty();) files.write(greyed, rest);
    files.close(source);
    files.commit_replacement(greyed);
}

HandOffOutcome hand_off_to_dad(RunState& state, platform::Machine& machine) {
    machine.files.close_all();
    state.picture_file = -1;
    print_patience_lines(state, machine.console);
    const auto older_gif = machine.files.stamp(state.gif_path);
    run_converter(state.picture_path, state.output_dir, machine, find_converter(machine));
    // Without a GIF of its own neither greying nor showing was asked for.
    const bool converted = check_converted(state, machine, older_gif);
    if (state.grey_shades == 1) {
        grey_gif_palette(state, machine);
        machine.files.close_all();
        state.grey_shades = 0;
    }
    machine.files.close_all();
    if (state.ham_display == 1) show_converted_gif(state, machine);
    return converted ? HandOffOutcome::gif_written : HandOffOutcome::no_gif;
}

}  // namespace rastova
