#include "screen/display_decision.h"

#include "base/run_exits.h"
#include "screen/default_mode.h"
#include "screen/display_table.h"
#include "screen/palettes.h"
#include "screen/plane_transfer.h"

namespace rastova {

namespace {

constexpr size_t ega_colour_map_bytes = 48;  // 16 colours

void apply_cut(RunState& state, PictureCut cut) {
    if (cut == PictureCut::none) return;
    state.plane_count = platform::planar_planes;
    if (cut == PictureCut::four_planes_and_16_colours && state.cmap_data.size() > ega_colour_map_bytes)
        state.cmap_data.resize(ega_colour_map_bytes);
}

void set_final_mode(platform::VideoAdapter& video, int16_t mode) {
    if (mode == platform::video_mode::hercules_720x348)
        hercules_graphics_on(video);
    else
        video.set_mode(mode);
}

}  // namespace

void decide_display(RunState& state, platform::Machine& machine) {
    if (state.display_option == DisplayOption::standard) {
        if (auto option = default_option_of(state.screen_mode)) state.display_option = *option;
    }
    auto row = find_display_row(state.screen_mode, state.display_option);
    if (!row) {
        machine.diagnostics.report({}, why_not_shown(state, machine.files));
        throw GoToClosingSequence{};
    }
    state.screen_mode = row->final_mode;
    apply_cut(state, row->cut);
    set_final_mode(machine.video, state.screen_mode);
    if (row->palette == PaletteStep::ega_setup) setup_ega_palette(state, machine.video);
    if (row->palette == PaletteStep::vga_setup) setup_vga_palette(state, machine.video);
    transfer_planes(state, machine.video, row->transfer);
}

}  // namespace rastova
