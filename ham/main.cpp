// DAD: converts Amiga and Deluxe Paint pictures (.DAD, .IFF, .LBM) into 256-colour GIF files.
#include <cstdio>
#include <string>
#include <vector>

#include "ham/colour_reduction.h"
#include "ham/file_loop.h"
#include "ham/text_output.h"
#include "platform/dos/files.h"
#include "platform/dos/memory.h"
#include "platform/host/conventions.h"

namespace {

constexpr const char* version_line = "DAD - v.2.02 - Amiga hold-and-modify pictures to 256-colour GIF87a";

constexpr const char* usage_line = "Usage: dad [/b] [-o DIR] [--verbose] [--cycle] PICTURE ...\n";
constexpr const char* usage_rest =
    "Converts each .DAD or .IFF picture named, and each .LBM file named in\n"
    "full (* and ? match several, taken in name order), into a GIF of at most\n"
    "256 colours beside it, under the same name.\n"
    "HAM6, palette pictures of up to 6 planes and raw files keep 12-bit colours\n"
    "(the 256 most frequent kept, the rest to the nearest); every other kind is\n"
    "read at 8 bits a component, kept exactly up to 256 colours, beyond that\n"
    "reduced to 256 (Wu's cut, k-means, the nearest colour, no dithering).\n"
    "Line-by-line palettes (PCHG, SHAM, CTBL, BEAM), RGB8, RGBN, ACBM, DEEP, 48\n"
    "and 64 planes are read; of a CAT or LIST, the first picture is converted.\n"
    "A Deluxe Paint animation (FORM ANIM) named in full, whatever its name\n"
    "ends in, becomes a looping GIF89a of its frames: pictures of bit planes\n"
    "(palette, HAM6, HAM8, deep), changed by ANHD operations 0, 5, 7, 8, J\n"
    "and l, interleave 1 or 2, at most 20000 frames; its two closing frames\n"
    "that repeat the first two are shown once. HAM and deep frames keep their\n"
    "colours when each frame has at most 256, else share one table of 256.\n"
    "  /b          grey shades instead of colours (given twice: colours again)\n"
    "  -o DIR, --output-dir DIR\n"
    "              the GIFs go into the folder DIR, which must exist\n"
    "  --verbose   each GIF written is named on standard error\n"
    "  --cycle     a palette picture's colour cycling ranges (CRNG, CCRT,\n"
    "              DRNG) become a looping GIF89a over one period of them all\n"
    "              (at most 1000 frames, else cut where the colours are nearest\n"
    "              the first frame's); a picture without an active range,\n"
    "              hold-and-modify or deep, or in a CAT or LIST, is written\n"
    "              still, with the reason\n"
    "  -h, --help  this text\n"
    "  --version   the version line\n"
    "A name that begins with \"/\" is an option group unless it names an\n"
    "existing file or folder or holds a second \"/\"; one that begins with \"-\"\n"
    "is given with its folder (./-o). Exit status: 0 every file converted,\n"
    "1 a file skipped or failed or a name that converted nothing, 2 no name\n"
    "given or a wrong option.\n";

}  // namespace

int main(int argc, char** argv) {
    platform::tune_host_allocator();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    dad::TextOutput out = dad::TextOutput::host();
    platform::Diagnostics diagnostics = platform::Diagnostics::host("dad");
    const platform::HostOptions options = platform::read_host_options(arguments, {.verbose = true, .cycle = true});
    if (!options.refused.empty()) {
        diagnostics.report(options.refused, options.why_refused);
        return platform::exit_status::usage;
    }
    switch (options.convention) {
        case platform::Convention::help:
            out.write(std::string(usage_line) + usage_rest);
            return platform::exit_status::done;
        case platform::Convention::version:
            out.write(std::string(version_line) + '\n');
            return platform::exit_status::done;
        case platform::Convention::none: break;
    }
    dad::DadRun run;
    run.verbose = options.verbose;
    run.cycle = options.cycle;
    dad::parse_arguments(run, options.operands);
    if (run.file_args.empty()) {
        // Standard output stays the converter's own, empty.
        std::fputs(usage_line, stderr);
        diagnostics.report({}, "no picture named; dad --help tells more");
        return platform::exit_status::usage;
    }
    platform::DosFiles files = platform::DosFiles::host();
    if (!options.output_dir.empty() && !dad::set_output_dir(run, files, options.output_dir, diagnostics))
        return platform::exit_status::failed;
    const platform::Memory memory;
    dad::DadSystem system{files, memory, out, std::move(diagnostics), dad::Progress::host()};
    try {
        dad::convert_file_list(run, system);
    } catch (const dad::AbnormalEnd&) {
        std::fputs(dad::abnormal_end_text, stderr);
        return dad::abnormal_exit_status;
    }
    return system.failures == 0 ? platform::exit_status::done : platform::exit_status::failed;
}
