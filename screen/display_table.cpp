#include "screen/display_table.h"

#include <utility>

#include "base/run_state.h"
#include "platform/pc/video.h"

namespace rastova {

namespace {

namespace vm = platform::video_mode;
using P = PaletteStep;
using T = ScreenTransfer;
using C = PictureCut;

constexpr std::pair<int16_t, DisplayOption> default_options[] = {
    {vm::hercules_720x348, DisplayOption::hercules}, {vm::cga_640x200x2, DisplayOption::cga},
    {vm::cga_320x200x4, DisplayOption::cga},         {vm::vga_320x200x256, DisplayOption::vga},
    {vm::ega_320x200x16, DisplayOption::ega},        {vm::ega_640x200x16, DisplayOption::ega},
    {vm::vga_640x480x16, DisplayOption::vga16},      {vm::ega_640x350x16, DisplayOption::ega},
};

// "0 or 2" rows are written as two rows.
constexpr DisplayRow display_rows[] = {
    {vm::hercules_720x348, DisplayOption::hercules, vm::hercules_720x348, P::none, T::hercules, C::none},
    {vm::cga_640x200x2, DisplayOption::ega, vm::ega_640x200x16, P::ega_setup, T::planar_640x200, C::none},
    {vm::cga_640x200x2, DisplayOption::vga, vm::ega_640x200x16, P::ega_setup, T::planar_640x200, C::none},
    {vm::cga_640x200x2, DisplayOption::vga16, vm::ega_640x200x16, P::ega_setup, T::planar_640x200, C::none},
    {vm::cga_640x200x2, DisplayOption::cga, vm::cga_640x200x2, P::none, T::cga_2_colour, C::none},
    {vm::cga_320x200x4, DisplayOption::ega, vm::ega_320x200x16, P::ega_setup, T::planar_320x200, C::none},
    {vm::cga_320x200x4, DisplayOption::vga, vm::vga_320x200x256, P::vga_setup, T::colours_256, C::none},
    {vm::cga_320x200x4, DisplayOption::cga, vm::cga_320x200x4, P::none, T::cga_4_colour, C::none},
    {vm::cga_320x200x4, DisplayOption::vga16, vm::ega_320x200x16, P::ega_setup, T::planar_320x200, C::none},
    {vm::vga_320x200x256, DisplayOption::ega, vm::ega_320x200x16, P::ega_setup, T::planar_320x200,
     C::four_planes_and_16_colours},
    {vm::vga_320x200x256, DisplayOption::cga, vm::cga_320x200x4, P::none, T::cga_4_colour, C::none},
    {vm::vga_320x200x256, DisplayOption::vga, vm::vga_320x200x256, P::vga_setup, T::colours_256, C::none},
    {vm::vga_320x200x256, DisplayOption::vga16, vm::ega_320x200x16, P::ega_setup, T::planar_320x200, C::four_planes},
    {vm::ega_320x200x16, DisplayOption::vga16, vm::ega_320x200x16, P::ega_setup, T::planar_320x200, C::none},
    {vm::ega_320x200x16, DisplayOption::vga, vm::vga_320x200x256, P::vga_setup, T::colours_256, C::none},
    {vm::ega_320x200x16, DisplayOption::cga, vm::cga_320x200x4, P::none, T::cga_4_colour, C::none},
    {vm::ega_320x200x16, DisplayOption::ega, vm::ega_320x200x16, P::ega_setup, T::planar_320x200, C::none},
    {vm::ega_640x200x16, DisplayOption::cga, vm::cga_640x200x2, P::none, T::cga_2_colour, C::none},
    {vm::ega_640x200x16, DisplayOption::vga, vm::ega_640x200x16, P::ega_setup, T::planar_640x200, C::none},
    {vm::ega_640x200x16, DisplayOption::vga16, vm::ega_640x200x16, P::ega_setup, T::planar_640x200, C::none},
    {vm::ega_640x200x16, DisplayOption::ega, vm::ega_640x200x16, P::ega_setup, T::planar_640x200, C::none},
    {vm::vga_640x480x16, DisplayOption::ega, vm::vga_640x480x16, P::ega_setup, T::planar_640x480, C::none},
    {vm::vga_640x480x16, DisplayOption::vga, vm::vga_640x480x16, P::ega_setup, T::planar_640x480, C::none},
    {vm::vga_640x480x16, DisplayOption::vga16, vm::vga_640x480x16, P::ega_setup, T::planar_640x480, C::none},
    {vm::ega_640x350x16, DisplayOption::ega, vm::ega_640x350x16, P::ega_setup, T::planar_640x350, C::none},
    {vm::ega_640x350x16, DisplayOption::vga, vm::ega_640x350x16, P::ega_setup, T::planar_640x350, C::none},
    {vm::ega_640x350x16, DisplayOption::vga16, vm::ega_640x350x16, P::ega_setup, T::planar_640x350, C::none},
};

}  // namespace

std::optional<DisplayOption> default_option_of(int16_t mode) {
    for (auto [row_mode, option] : default_options)
        if (row_mode == mode) return option;
    return std::nullopt;
}

std::optional<DisplayRow> find_display_row(int16_t mode, DisplayOption option) {
    for (const auto& row : display_rows)
        if (row.mode == mode && row.option == option) return row;
    return std::nullopt;
}

}  // namespace rastova
