// The whole conversion as a user runs it, `rastova PIC.LBM /NK`, against
// netpbm's `ilbmtoppm PIC.LBM | ppmtogif`, against a static program that
// does nothing and against one that only copies the picture to a GIF's name
// (the floor of any converter), interleaved, on the pictures of
// bench/make-pictures: every geometry photo-like (P) and flat (F), compressed
// (C) and not (U), each written as a new GIF and over an older one.
#include <filesystem>
#include <string>

#include "support/interleaved.h"

namespace {

namespace fs = std::filesystem;

const char* const geometries[] = {"320X200X2", "320X200X4", "320X200X5", "320X200X8",
                                  "640X200X4", "640X350X4", "640X480X4"};

const fs::path& pictures() {
    static bench::Folder folder;
    static const bool made = (bench::make_pictures(folder.path), true);
    (void)made;
    return folder.path;
}

bench::Command rastova_command(const std::string& picture) {
    return {bench::program("RASTOVA_BIN", RASTOVA_BIN), picture + ".LBM", "/NK"};
}

bench::Contender rastova(const std::string& picture, bool replace) {
    return {"rastova",
            [picture, replace] {
                return bench::run_into(pictures() / (picture + ".GIF"), replace,
                                       [&] { return bench::run_pipeline({rastova_command(picture)}, pictures()); });
            },
            bench::Ratio::theirs_over_ours,
            [picture] { return bench::peak_kilobytes(rastova_command(picture), pictures()); }};
}

bench::Contender netpbm(const std::string& picture, bool replace) {
    return {"netpbm", [picture, replace] {
                const fs::path gif = pictures() / ("NETPBM-" + picture + ".GIF");
                return bench::run_into(gif, replace, [&] {
                    return bench::run_pipeline({{"ilbmtoppm", picture + ".LBM"}, {"ppmtogif"}}, pictures(), "/dev/null",
                                               gif);
                });
            }};
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* geometry : geometries)
        for (const char* kind : {"P", "F"})
            for (const char* packing : {"C", "U"})
                for (const bool replace : {false, true}) {
                    const std::string picture = std::string(kind) + geometry + packing;
                    bench::register_interleaved(
                        picture + (replace ? "/replaced" : "/new"),
                        {rastova(picture, replace), netpbm(picture, replace), bench::nothing(pictures),
                         bench::copy(pictures, picture + ".LBM", replace)});
                }
    return bench::run_benchmarks(argc, argv);
}
