// The whole conversion as a user runs it, `rastova PIC.LBM /NK`, against
// netpbm's `ilbmtoppm PIC.LBM | ppmtogif`, against a static program that
// does nothing and against one that only copies the picture to a GIF's name
// (the floor of any converter), interleaved, on the pictures of
// bench/make-pictures: every geometry photo-like (P) and flat (F), compressed
// (C) and not (U), each written as a new GIF and over an older one. With
// RASTOVA_REFERENCE_BIN set, that build of rastova runs in the same turns,
// so that a change is timed against the build before it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/interleaved.h"

namespace {

namespace fs = std::filesystem;

const char* const geometries[] = {"320X200X2", "320X200X4", "320X200X5", "320X200X8", "640X200X1",
                                  "640X200X4", "640X350X4", "640X480X4", "720X348X1"};

const fs::path& pictures() {
    static bench::Folder folder;
    static const bool made = (bench::make_pictures(folder.path), true);
    (void)made;
    return folder.path;
}

bench::Command rastova_command(const std::string& binary, const std::string& picture) {
    return {binary, picture + ".LBM", "/NK"};
}

// Each build writes a GIF of its own name: the picture's copies live in
// folders of their own.
bench::Contender rastova(const std::string& name, const std::string& binary, const std::string& picture, bool replace) {
    const auto folder = [name] {
        const fs::path place = pictures() / name;
        if (!fs::exists(place)) {
            fs::create_directory(place);
            for (const auto& entry : fs::directory_iterator(pictures()))
                if (entry.path().extension() == ".LBM") fs::copy_file(entry.path(), place / entry.path().filename());
        }
        return place;
    };
    return {name,
            [folder, binary, picture, replace] {
                const fs::path place = folder();
                return bench::run_into(place / (picture + ".GIF"), replace,
                                       [&] { return bench::run_pipeline({rastova_command(binary, picture)}, place); });
            },
            bench::Ratio::theirs_over_ours,
            [folder, binary, picture] { return bench::peak_kilobytes(rastova_command(binary, picture), folder()); }};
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
                    std::vector<bench::Contender> contenders{
                        rastova("rastova", bench::program("RASTOVA_BIN", RASTOVA_BIN), picture, replace),
                        netpbm(picture, replace), bench::nothing(pictures),
                        bench::copy(pictures, picture + ".LBM", replace)};
                    if (const char* reference = std::getenv("RASTOVA_REFERENCE_BIN"))
                        contenders.push_back(rastova("reference", reference, picture, replace));
                    bench::register_interleaved(picture + (replace ? "/replaced" : "/new"), contenders);
                }
    return bench::run_benchmarks(argc, argv);
}
