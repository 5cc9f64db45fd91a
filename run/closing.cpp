#include "run/closing.h"

#include "base/dos_primitives.h"
#include "base/text_format.h"

namespace rastova {

namespace {

const char* const memory_message = "Not Enough Memory - Minimum Free RAM Is 380k";
const char* const trap_message = "Ooops..something went wrong.";
const char* const report_message = "Please report the number above to the RASTOVA developers.";

// Code page 437 box drawing.
constexpr char box_upper_left = '\xDA';
constexpr char box_horizontal = '\xC4';
constexpr char box_upper_right = '\xBF';
constexpr char box_vertical = '\xB3';
constexpr char box_lower_left = '\xC0';
constexpr char box_lower_right = '\xD9';
constexpr int box_indent = 9;
constexpr int box_inner_width = 59;

std::string box_edge(char left, char right) {
    return std::string(box_indent, ' ') + left + std::string(box_inner_width, box_horizontal) + right;
}

std::string box_text(const std::string& text) {
    return std::string(box_indent, ' ') + box_vertical + text + box_vertical;
}

}  // namespace

void error_trap(RunState& state, platform::Machine& machine, int error_number) {
    auto& console = machine.console;
    if (error_number == platform::dos_error::out_of_memory) {
        console.print_line(memory_message);
    } else {
        console.print_line(format_number(error_number));
        console.print_line(trap_message);
        console.print_line(report_message);
    }
    closing_sequence(state, machine);
}

void closing_sequence(RunState& state, platform::Machine& machine) {
    auto& console = machine.console;
    console.beep();
    if (state.floppy_mode == 1) select_drive(machine.files, state.home_drive);
    if (state.no_keypress != 1) console.wait_key();
    machine.video.set_mode(platform::video_mode::text_80x25);
    console.clear_screen();

    console.print_line(version_line);
    console.print_line("Rebuilt for Linux by the RASTOVA developers.");
    console.print_line("Free to copy and share; keep the files together.");
    console.print_line("If it served you well, tell a friend who keeps old pictures.");
    console.print_line("Report faults with the picture that shows them,");
    console.print_line("so that the next release reads it right.");
    console.print_line();
    console.print_line(box_edge(box_upper_left, box_upper_right));
    console.print_line(box_text("           GIF is a trademark of CompuServe Inc.           "));
    console.print_line(box_text(" Deluxe Paint II and LBM are trademarks of Electronic Arts "));
    console.print_line(box_text(" Amiga,IFF, and DAD are trademarks of Commodore-Amiga Inc. "));
    console.print_line(box_edge(box_lower_left, box_lower_right));
    machine.files.close_all();
}

}  // namespace rastova
