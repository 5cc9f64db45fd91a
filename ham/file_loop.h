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
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace dad {

constexpr size_t max_file_args = 50;

struct DadRun {
    bool grey_output = false;
    std::vector<std::string> file_args;
    std::vector<std::string> dropped_args;  // the names past the fiftieth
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
};

// Option groups ("/b" toggles grey output, "?" ends the group) and up to 50
// file names, in the order given.
void parse_arguments(DadRun& run, const std::vector<std::string>& arguments);

// The absolute DOS path of a file argument, in the case given, or nothing for a bad
// drive or a path that climbs above the root.
[[nodiscard]] std::optional<std::string> canonical_path(platform::DosFiles& files, std::string_view argument);

// Converts every matching file of every name; a name that fails or matches
// nothing ends the loop.
void convert_file_list(const DadRun& run, DadSystem& system);

// How a file came to be converted: a match of a name with wildcards, or
// named in full.
enum class Naming { matched, named_in_full };

// Converts one .DAD or .IFF file (or .LBM file named in full); others, and
// files that cannot be read, are skipped, each file named in full or read
// in vain with its reason on standard error.
void convert_file(const std::string& full_name, const DadRun& run, DadSystem& system, Naming naming = Naming::matched);

}  // namespace dad
