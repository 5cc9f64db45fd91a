// Converting hold-and-modify pictures of thousands of colours: in the
// process; as a user runs `dad`, interleaved with netpbm's
// `ilbmtoppm | pnmquant 256 | pamtogif`, with a static program that does
// nothing and with one that only copies the picture; and `dad *.IFF` over
// 200 pictures in folders of 200 and of 20,000 files, whose cost per picture
// should not grow with the folder. Every GIF is written new and over an
// older one.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "ham/file_loop.h"
#include "support/interleaved.h"

namespace {

namespace fs = std::filesystem;

constexpr int batch_pictures = 200;
const int folder_sizes[] = {200, 20000};

// Both statics are set up on the first call only, so the benchmarks share one folder and one set
// of pictures. The comma expression exists to run make_pictures inside that one-time
// initialisation.
const fs::path& pictures() {
    static bench::Folder folder;
    static const bool made = (bench::make_pictures(folder.path), true);
    (void)made;
    return folder.path;
}

// Calls the converter directly, so the figure leaves out the process start that the dad contenders
// below include.
void convert_in_process(benchmark::State& state) {
    platform::DosFiles files = platform::DosFiles::host();
    const platform::Memory memory;
    const std::string picture = "C:" + (pictures() / "HAM320X400.IFF").string();
    for (auto _ : state) {
        // Output and system are built anew for each conversion, so text from one iteration does
        // not pile up in the next.
        dad::TextOutput out;
        dad::DadSystem system{files, memory, out};
        dad::convert_file(picture, dad::DadRun{}, system);
    }
}

bench::Command dad_command(const std::string& picture) {
    return {bench::program("DAD_BIN", DAD_BIN), picture + ".IFF"};
}

// The lambdas hold picture and replace by value because they run after this function has returned.
// The inner one may capture by reference, as it is used within the outer lambda's call.
bench::Contender dad_one(const std::string& picture, bool replace) {
    return {"dad",
            [picture, replace] {
                return bench::run_into(pictures() / (picture + ".GIF"), replace,
                                       [&] { return bench::run_pipeline({dad_command(picture)}, pictures()); });
            },
            bench::Ratio::theirs_over_ours,
            [picture] { return bench::peak_kilobytes(dad_command(picture), pictures()); }};
}

bench::Contender netpbm(const std::string& picture, bool replace) {
    return {"netpbm", [picture, replace] {
                // The prefix keeps this GIF apart from the one dad writes for the same picture, so
                // neither contender replaces the other's file.
                const fs::path gif = pictures() / ("NETPBM-" + picture + ".GIF");
                return bench::run_into(gif, replace, [&] {
                    return bench::run_pipeline({{"ilbmtoppm", picture + ".IFF"}, {"pnmquant", "256"}, {"pamtogif"}},
                                               pictures(), "/dev/null", gif);
                });
            }};
}

// 200 pictures among other files, all links to two files.
fs::path batch_folder(int files) {
    const fs::path folder = pictures() / ("BATCH" + std::to_string(files));
    // The folder is filled once per size; the new and the replaced runs then share it, and later
    // calls return here at once.
    if (fs::exists(folder)) return folder;
    fs::create_directory(folder);
    const fs::path other = pictures() / "OTHER.TXT";
    std::ofstream(other) << "not a picture\n";
    for (int i = 0; i < files; ++i) {
        char name[16];
        // "*.IFF" matches the same 200 names whatever the folder's size. With 20,000 files,
        // P00000.IFF to P00199.IFF are followed by N00200.TXT to N19999.TXT.
        std::snprintf(name, sizeof name, i < batch_pictures ? "P%05d.IFF" : "N%05d.TXT", i);
        const fs::path target = i < batch_pictures ? pictures() / "HAM320X200.IFF" : other;
        // Hard links give thousands of directory entries without copying any data. They need both
        // names on one file system, which holds here as the batch folder lies inside the pictures
        // folder.
        if (link(target.c_str(), (folder / name).c_str()) != 0) throw std::runtime_error("cannot link");
    }
    return folder;
}

bench::Contender dad_batch(int files, bool replace) {
    return {"dad", [files, replace] {
                const fs::path folder = batch_folder(files);
                const auto run = [&] {
                    return bench::run_pipeline({{bench::program("DAD_BIN", DAD_BIN), "*.IFF"}}, folder);
                };
                // Sets the scene for the run whose outcome is returned. For new files the GIFs of
                // an earlier run are removed. For replaced ones a missing P00000.GIF stands for
                // the whole batch missing, and an extra run, whose outcome is dropped, writes them
                // first.
                if (!replace)
                    for (int i = 0; i < batch_pictures; ++i) {
                        char name[16];
                        std::snprintf(name, sizeof name, "P%05d.GIF", i);
                        fs::remove(folder / name);
                    }
                else if (!fs::exists(folder / "P00000.GIF"))
                    run();
                return run();
            }};
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("in_process/HAM320X400", convert_in_process)->Unit(benchmark::kMillisecond);
    // The new and replaced variants differ only in this flag and the suffix of the name, which
    // keeps their results apart in the report.
    for (const bool replace : {false, true}) {
        const std::string gif = replace ? "/replaced" : "/new";
        for (const char* picture : {"HAM320X200", "HAM320X400"})
            bench::register_interleaved(std::string(picture) + gif,
                                        {dad_one(picture, replace), netpbm(picture, replace), bench::nothing(pictures),
                                         bench::copy(pictures, std::string(picture) + ".IFF", replace)});
        // The same 200 conversions run in both folder sizes, so a difference between the two
        // figures comes from the files around them.
        for (const int files : folder_sizes)
            bench::register_interleaved("batch_of_" + std::to_string(files) + "_files" + gif,
                                        {dad_batch(files, replace)}, batch_pictures, 3);
    }
    return bench::run_benchmarks(argc, argv);
}
