// The converter's command line and its loop over the named files.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ham/progress.h"
#include "ham/text_output.h"
#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "platform/host/diagnostics.h"

namespace dad {

struct DadRun {
    bool grey_output = false;
    bool verbose = false;  // each GIF written is named on standard error
    bool cycle = false;    // a palette picture's colour cycling becomes an animated GIF
    std::vector<std::string> file_args;
    // The folder given with -o, as given and as a DOS path ending in "\"
    // (both empty: each GIF goes beside its picture).
    std::string output_dir;
    std::string output_folder;
};

// The platform parts a conversion uses.
struct DadSystem {
    platform::DosFiles& files;
    const platform::Memory& memory;
    TextOutput& out;
    platform::Diagnostics diagnostics{"dad"};
    Progress progress{};
    // The GIFs this run has written, by host path, with the picture each
    // came from: two pictures whose names differ only in case would else
    // write one GIF, the second over the first.
    std::map<std::filesystem::path, std::string> gifs_written{};
    // The DOS names of the file in hand and its GIF, with the names a
    // reason shows for them: in the folder as the user typed it.
    std::map<std::string, std::string> shown_names{};
    // Files skipped or failed, and names that converted nothing: the exit
    // status tells a script whether there were any.
    size_t failures = 0;
};

// Option groups ("/b" toggles grey output, "?" ends the group) and the file
// names, every one, in the order given.
void parse_arguments(DadRun& run, const std::vector<std::string>& arguments);

// Takes the folder given with -o for every GIF; false, with the reason on
// standard error, when it cannot take them.
bool set_output_dir(DadRun& run, platform::DosFiles& files, const std::string& dir, platform::Diagnostics& diagnostics);

// The absolute DOS path of a file argument, in the case given, or nothing for a bad
// drive or a path that climbs above the root.
[[nodiscard]] std::optional<std::string> canonical_path(platform::DosFiles& files, std::string_view argument);

// Converts every matching file of every name, the matches of a wildcard in
// the byte order of their names (the order a shell in the C locale gives
// them); a name that fails or matches nothing is said to, and the loop goes on.
void convert_file_list(const DadRun& run, DadSystem& system);

// How a file came to be converted: a match of a name with wildcards, or
// named in full.
enum class Naming { matched, named_in_full };

// Converts one .DAD or .IFF file (or .LBM file named in full); others, and
// files that cannot be read, are skipped, each file named in full or read
// in vain with its reason on standard error.
// typed_folder is the folder part of the name the user gave, which reasons
// show; without it they show the host's full path.
void convert_file(const std::string& full_name, const DadRun& run, DadSystem& system, Naming naming = Naming::matched,
                  const std::optional<std::string>& typed_folder = std::nullopt);

}  // namespace dad
