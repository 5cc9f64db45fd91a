#include "screen/default_mode.h"

#include <initializer_list>
#include <string>

#include "base/dad_hint.h"
#include "base/plane_buffers.h"
#include "base/run_exits.h"
#include "base/text_format.h"
#include "formats/iff.h"

namespace rastova {

namespace {

namespace vm = platform::video_mode;

// A picture of a mode's screen size is shown in that mode.
constexpr int16_t hercules_width = platform::screen_size(vm::hercules_720x348).width;
constexpr int16_t narrow_width = platform::screen_size(vm::vga_320x200x256).width;
constexpr int16_t wide_width = platform::screen_size(vm::vga_640x480x16).width;
constexpr int16_t least_height = 1;
constexpr int16_t low_height = platform::screen_size(vm::ega_640x200x16).height;
constexpr int16_t ega_height = platform::screen_size(vm::ega_640x350x16).height;
constexpr int16_t vga_least_height = 400;
constexpr int16_t cga_planes = 2;

// The tests run in this order, each on its own; a later one that holds
// overrides the mode an earlier one set.
void choose_mode_and_buffers(RunState& state, const platform::Memory& memory) {
    const int16_t w = state.picture_width, h = state.picture_height, p = state.plane_count;
    // A picture without rows fits no mode: its GIF could hold no pixel.
    if (h < least_height) return;
    auto& buffers = state.plane_buffers;
    if (w == hercules_width && p == 1) {
        reserve_plane_buffers(buffers, buffer_set::hercules, memory, p);
        state.screen_mode = vm::hercules_720x348;
    }
    if (w == narrow_width && p > platform::planar_planes)
        state.screen_mode = vm::vga_320x200x256;
    else if (w == narrow_width && p == platform::planar_planes)
        state.screen_mode = vm::ega_320x200x16;
    if (w == wide_width && h == low_height && p == 1) state.screen_mode = vm::cga_640x200x2;
    if (w == narrow_width && p == cga_planes) state.screen_mode = vm::cga_320x200x4;
    if (w == wide_width && h == low_height && p == platform::planar_planes) state.screen_mode = vm::ega_640x200x16;
    if (w == wide_width && h >= vga_least_height) {
        reserve_plane_buffers(buffers, buffer_set::screen_640x480, memory, p);
        state.screen_mode = vm::vga_640x480x16;
    }
    if (w == wide_width && h == ega_height) {
        reserve_plane_buffers(buffers, buffer_set::screen_640x350, memory, p);
        state.screen_mode = vm::ega_640x350x16;
    }
    if (w == wide_width && h == low_height) reserve_plane_buffers(buffers, buffer_set::screen_640x200, memory, p);
    if (w == narrow_width && p >= cga_planes) reserve_plane_buffers(buffers, buffer_set::screen_320x200, memory, p);
}

struct Availability {
    int16_t mode;
    std::initializer_list<DisplayOption> refused;
    const char* default_name;
};

const Availability availability_table[] = {
    {vm::hercules_720x348,
     {DisplayOption::vga, DisplayOption::ega, DisplayOption::vga16, DisplayOption::cga, DisplayOption::mono},
     "Default Hercules"},
    {vm::cga_320x200x4, {DisplayOption::hercules}, "Default CGA"},
    {vm::cga_640x200x2, {DisplayOption::hercules}, "Default CGA"},
    {vm::ega_320x200x16, {DisplayOption::hercules}, "Default EGA"},
    {vm::ega_640x200x16, {DisplayOption::hercules}, "Default EGA"},
    {vm::ega_640x350x16, {DisplayOption::hercules}, "Default EGA"},
    {vm::vga_640x480x16, {DisplayOption::hercules}, "Default VGA"},
    {vm::vga_320x200x256, {DisplayOption::hercules}, "Default VGA"},
};

void check_availability(RunState& state, platform::Machine& machine) {
    for (const auto& entry : availability_table) {
        if (entry.mode != state.screen_mode) continue;
        for (DisplayOption refused : entry.refused) {
            if (state.display_option == refused) {
                machine.console.print_line(state.not_available_message);
                machine.diagnostics.report(
                    {}, why_not_shown(state, machine.files) + "; leave the display word out to see it");
                throw GoToClosingSequence{};
            }
        }
        if (state.display_option == DisplayOption::standard) state.display_name = entry.default_name;
    }
}

void print_information_lines(const RunState& state, platform::Console& console) {
    console.print_line("Decoding -  " + state.picture_path);
    console.print_line("Res.     - " + format_number(state.picture_width) + "x" + format_number(state.picture_height));
    console.print_line("Planes   - " + format_number(state.plane_count));
    if (state.cmap_seen)
        console.print_line("Colors   - " + format_real(state.cmap_length / 3.0));
    else
        console.print_line("No Color Map - Using Standard Palette");
    console.print_line("Display  -  " + state.display_name + state.no_display_note);
}

void refuse_odd_size(const RunState& state, platform::Machine& machine) {
    if (state.screen_mode != 0 || state.display_name == "ND") return;
    machine.console.print_line("Sorry,this version doesn't handle odd size LBM files");
    machine.console.print_line("But for DAD/IFF files, try the ND no display option");
    machine.diagnostics.report({}, why_not_shown(state, machine.files));
    throw GoToClosingSequence{};
}

}  // namespace

void choose_default_mode(RunState& state, platform::Machine& machine) {
    state.not_available_message = state.display_name + " is not available for this mode";
    choose_mode_and_buffers(state, machine.memory);
    check_availability(state, machine);
    print_information_lines(state, machine.console);
    refuse_odd_size(state, machine);
}

std::string why_not_shown(const RunState& state, const platform::DosFiles& files) {
    // The header's sizes are unsigned 16-bit counts, whatever the run keeps.
    const std::string picture = files.as_typed(state.picture_path);
    std::string why = picture + " is " + std::to_string(static_cast<uint16_t>(state.picture_width)) + "x" +
                      std::to_string(static_cast<uint16_t>(state.picture_height)) + " in " +
                      std::to_string(static_cast<uint16_t>(state.plane_count)) +
                      (state.plane_count == 1 ? " plane" : " planes");
    if (state.screen_mode == 0) {
        why += ", which no PC mode shows";
        const bool mask = state.masking == iff::Masking::has_mask;
        return dad_reads(false, state.plane_count, mask, state.camg_seen) ? why + "; " + dad_converts_it(picture) : why;
    }
    return why + ", which display " + state.display_name + " cannot show";
}

}  // namespace rastova
