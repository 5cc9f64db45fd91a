// Where rastova refuses a picture that dad converts, it says so: the one
// wording of that hint, and which pictures get it.
#pragma once

#include <string>

#include "formats/picture_kinds.h"

namespace rastova {

// "dad NAME converts it to a 256-colour GIF".
inline std::string dad_converts_it(const std::string& picture_path) {
    return "dad " + picture_path + " converts it to a 256-colour GIF";
}

// "dad NAME converts it to an animated GIF", for a Deluxe Paint animation.
inline std::string dad_animates_it(const std::string& picture_path) {
    return "dad " + picture_path + " converts it to an animated GIF";
}

// Whether dad reads a picture of this form, plane count and masking; with a
// CAMG chunk, whatever its mode (rastova keeps only that there is one).
inline bool dad_reads(bool chunky, int planes, bool mask, bool camg_seen) {
    return formats::dad_reads_any_mode(chunky, planes, mask, camg_seen);
}

}  // namespace rastova
