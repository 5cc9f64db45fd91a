#include "handoff/dad_handoff.h"

#include <algorithm>
#include <optional>

#include "base/dos_primitives.h"
#include "base/run_exits.h"
#include "ham_viewer/gif_viewer.h"
#include "ham_viewer/half_even.h"
#include "platform/error.h"

namespace rastova {

namespace {

constexpr int dad_minimum_planes = 6;
constexpr int standard_height = 200;

constexpr const char* shipped_name = "DAD.OVL";
constexpr const char* runnable_name = "DAD.EXE";

constexpr int64_t gif_packed_offset = 10;
constexpr int64_t gif_colour_table_offset = 13;
constexpr uint8_t table_size_bits = 0x07;
constexpr long red_weight = 11;
constexpr long green_weight = 60;
constexpr long blue_weight = 29;
constexpr long weight_total = 100;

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

struct ConverterNames {
    std::string ham_program = shipped_name;
    std::string ham_runnable = runnable_name;
};

// The converter in the current directory, or where the user says it is; the
// directory is taken as typed.
ConverterNames find_converter(platform::Machine& machine) {
    ConverterNames names;
    if (file_exists(machine.files, shipped_name) != 0) return names;
    machine.console.print_line("The DAD overlay file is not in this directory");
    machine.console.print("Where is it ? (FULL Path Please - example C:\\GIF\\) ");
    std::string ham_dir = machine.console.read_line(false);
    names.ham_program = ham_dir + shipped_name;
    names.ham_runnable = ham_dir + runnable_name;
    return names;
}

// The converter takes an argument that begins with "/" for its options; the
// same name with DOS separators (which it reads alike) stays a file name.
std::string converter_argument(std::string picture_path) {
    std::replace(picture_path.begin(), picture_path.end(), '/', '\\');
    return picture_path;
}

// The converter carries its runnable name only while it runs, and gets its
// shipped name back also when it cannot be started, so that the next run
// finds it. It is started directly with the picture's name as its one
// argument: no command interpreter sees the name.
void run_converter(const RunState& state, platform::Machine& machine, const ConverterNames& names) {
    machine.files.rename(names.ham_program, names.ham_runnable);
    try {
        std::filesystem::path program = machine.files.resolve(names.ham_runnable);
        machine.program.run_child(program, {program.string(), converter_argument(state.picture_path)});
    } catch (...) {
        machine.files.rename(names.ham_runnable, names.ham_program);
        throw;
    }
    machine.files.rename(names.ham_runnable, names.ham_program);
}

// The converter reports nothing: only a GIF that it wrote, new or in the
// place of an older one, shows that the conversion worked. Without one there
// is nothing to grey or show, and an older GIF of that name stays as it was;
// the error is the one that greying or showing a missing GIF would meet.
void check_converted(const RunState& state, const platform::DosFiles& files,
                     const std::optional<platform::FileStamp>& older_gif) {
    if (state.grey_shades != 1 && state.ham_display != 1) return;
    const auto gif = files.stamp(state.gif_path);
    if (gif && gif != older_gif) return;
    throw RunError{state.grey_shades == 1 ? platform::dos_error::illegal_function_call
                                          : platform::dos_error::file_not_found};
}

[[noreturn]] void refuse_cut_gif(platform::DosFiles& files, platform::FileHandle handle) {
    files.close(handle);
    throw RunError{platform::dos_error::illegal_function_call};
}

}  // namespace

bool is_dad_picture(const RunState& state) {
    return state.camg_seen && state.plane_count >= dad_minimum_planes;
}

uint8_t grey_level(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint8_t>(
        divide_half_to_even(red_weight * red + green_weight * green + blue_weight * blue, weight_total));
}

void grey_gif_palette(const RunState& state, platform::Machine& machine) {
    platform::DosFiles& files = machine.files;
    // A missing GIF is refused like one cut before its packed byte, and not made.
    if (!files.file_exists(state.gif_path)) throw RunError{platform::dos_error::illegal_function_call};
    platform::FileHandle handle = files.open_read_write(state.gif_path);
    files.seek(handle, gif_packed_offset);
    uint8_t packed = 0;
    if (files.read(handle, &packed, 1) != 1) refuse_cut_gif(files, handle);
    const size_t table_size = 3u << ((packed & table_size_bits) + 1);
    files.seek(handle, gif_colour_table_offset);
    std::vector<uint8_t> table = files.read(handle, table_size);
    if (table.size() % 3 != 0) refuse_cut_gif(files, handle);
    std::vector<uint8_t> grey_table;
    for (size_t i = 0; i < table.size(); i += 3)
        grey_table.insert(grey_table.end(), 3, grey_level(table[i], table[i + 1], table[i + 2]));
    files.seek(handle, gif_colour_table_offset);
    files.write(handle, grey_table);
    files.close(handle);
}

void hand_off_to_dad(RunState& state, platform::Machine& machine) {
    machine.files.close_all();
    state.picture_file = -1;
    print_patience_lines(state, machine.console);
    ConverterNames names = find_converter(machine);
    const auto older_gif = machine.files.stamp(state.gif_path);
    run_converter(state, machine, names);
    check_converted(state, machine.files, older_gif);
    if (state.grey_shades == 1) {
        grey_gif_palette(state, machine);
        machine.files.close_all();
        state.grey_shades = 0;
    }
    machine.files.close_all();
    if (state.ham_display == 1) show_converted_gif(state, machine);
    throw GoToClosingSequence{};
}

}  // namespace rastova
