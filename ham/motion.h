// dad's animated GIFs: a Deluxe Paint animation (FORM ANIM) frame by
// frame, and a palette picture's colour cycling as a loop of palettes.
#pragma once

#include <string>

#include "ham/file_loop.h"
#include "ham/source_file.h"

namespace dad {

// What became of a picture dad was asked to animate.
enum class MotionOutcome {
    written,   // its animated GIF is there
    failed,    // refused or not written, with the reason on standard error
    no_motion  // a picture with nothing to animate, said on standard error: its still GIF is for the caller
};

// Writes the animation's GIF under gif_name; name is the file as reasons
// show it. With grey output every colour is a grey level, as in a still GIF.
MotionOutcome write_anim_gif(SourceFile& file, const std::string& name, const std::string& gif_name, bool grey_output,
                             DadSystem& system);

// Writes the picture's colour cycling as a looping GIF under gif_name.
MotionOutcome write_cycling_gif(SourceFile& file, const std::string& name, const std::string& gif_name,
                                bool grey_output, DadSystem& system);

}  // namespace dad
