// A soak of both programs as a busy user's folder meets them: 1,000 mixed
// conversions, 16 at a time, in one folder, a third of them sent a random
// signal at a random moment (kill -9 among them). A hostile neighbour keeps
// putting symbolic links to files outside the folder at the names of the
// GIFs that grey runs write and grey; a DAD.OVL and a DAD.EXE are planted in
// the folder, and another process holds a lock on the folder and on the
// converter's folder throughout. Afterwards every GIF must be whole and
// equal to the one a quiet serial run writes, no picture lost, the converter
// beside the program as it was and never renamed, nothing planted run, no
// file outside the folder changed, and nothing else left in the folder (the
// GIFs being written have no name where the file system makes files without
// one).
//
//   build/bench_soak [RUNS [AT_ONCE]]
#include <fcntl.h>
#include <gif_lib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_run.h"
#include "support/netpbm.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int default_runs = 1000;
constexpr size_t default_at_once = 16;
constexpr int pictures_of_each_kind = 6;
constexpr double signalled_share = 1.0 / 3;
constexpr int sent_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                                SIGPIPE, SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM, SIGKILL};
constexpr const char* planted_names[] = {"DAD.OVL", "DAD.EXE"};
// Grey runs on pictures whose GIF names the neighbour keeps turning into links.
constexpr double raced_share = 1.0 / 4;
constexpr int raced_pictures = 3;
constexpr auto link_held = std::chrono::microseconds(300);

struct Picture {
    std::string name;  // NAME.IFF
    bool ham;
};

// The last four characters are dropped whatever they are, so a name needs at least that many:
// "H0.IFF" gives "H0.GIF".
std::string gif_name(const std::string& picture) { return picture.substr(0, picture.size() - 4) + ".GIF"; }

// A conversion: the main program on any picture, the converter on one or
// two hold-and-modify ones.
struct Job {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> gifs;  // written when the run ends well
};

// DGifSlurp reads every record up to the trailer, so a file cut short fails here, and one without
// exactly one image fails on the count.
bool complete_gif(const fs::path& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) return false;
    const bool whole = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1;
    DGifCloseFile(gif, &error);
    return whole;
}

// Called for both folders, since the final comparison needs the same pictures under the same names
// in each. Six of each kind give twelve names: O0, H0, O1, H1 and so on to H5.
std::vector<Picture> make_pictures(const fs::path& folder) {
    std::vector<Picture> pictures;
    for (int i = 0; i < pictures_of_each_kind; ++i) {
        for (const bool ham : {false, true}) {
            std::string name = std::to_string(i);
            name.insert(name.begin(), ham ? 'H' : 'O');
            pictures.push_back({name.append(".IFF"), ham});
        }
    }
    for (const Picture& picture : pictures)
        test_support::write_file(folder / picture.name,
                                 picture.ham ? test_support::ham_picture() : test_support::ordinary_picture());
    return pictures;
}

std::string raced_picture(int i) {
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'R');
    return name.append(".IFF");
}

// The neighbour: again and again, a link to a file outside takes a raced
// GIF's name at once, the GIF moved aside by the same call, and a moment
// later the two change places again; a name with no GIF yet gets the link
// alone for that moment.
struct HostileNeighbour {
    fs::path folder, outside;
    std::atomic<bool> stop = false;
    int swaps = 0;

    void run() {
        const fs::path planted = folder / "planted-link";
        std::error_code ignored;
        for (int i = 0; !stop; i = (i + 1) % raced_pictures) {
            const fs::path gif = folder / gif_name(raced_picture(i));
            fs::remove(planted, ignored);
            fs::create_symlink(outside / "secret.gif", planted, ignored);
            const bool swapped = ::renameat2(AT_FDCWD, planted.c_str(), AT_FDCWD, gif.c_str(), RENAME_EXCHANGE) == 0 ||
                                 ::renameat2(AT_FDCWD, planted.c_str(), AT_FDCWD, gif.c_str(), RENAME_NOREPLACE) == 0;
            if (!swapped) continue;
            ++swaps;
            std::this_thread::sleep_for(link_held);
            if (fs::exists(fs::symlink_status(planted, ignored)))
                ::renameat2(AT_FDCWD, planted.c_str(), AT_FDCWD, gif.c_str(), RENAME_EXCHANGE);
            if (fs::is_symlink(fs::symlink_status(gif, ignored))) fs::remove(gif, ignored);
        }
        fs::remove(planted, ignored);
    }
};

// Every file of a folder with its bytes.
std::map<std::string, Bytes> contents_of(const fs::path& folder) {
    std::map<std::string, Bytes> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = test_support::read_file(entry.path());
    return contents;
}

Job random_job(const std::vector<Picture>& pictures, std::mt19937& random) {
    if (std::uniform_real_distribution<>(0, 1)(random) < raced_share) {
        const std::string picture = raced_picture(static_cast<int>(random() % raced_pictures));
        return {RASTOVA_BIN, {picture, "VG", "ND", "/NK"}, {}};
    }
    const Picture& first = pictures[random() % pictures.size()];
    if (!first.ham || random() % 2 == 0) return {RASTOVA_BIN, {first.name, "/NK"}, {gif_name(first.name)}};
    Job job{DAD_BIN, {first.name}, {gif_name(first.name)}};
    const Picture& second = pictures[random() % pictures.size()];
    if (second.ham && random() % 3 == 0) {
        job.args.push_back(second.name);
        job.gifs.push_back(gif_name(second.name));
    }
    return job;
}

struct Running {
    Job job;
    int signal_number;  // 0: none sent
};

// Scripts that leave a mark outside the folder should anything run them.
void plant_converters(const fs::path& folder, const fs::path& marker) {
    for (const char* name : planted_names) {
        test_support::write_text(folder / name, "#!/bin/sh\ntouch '" + marker.string() + "'\n");
        fs::permissions(folder / name, fs::perms(0755));
    }
}

// A neighbour that takes an exclusive flock on each folder and keeps it
// until it is killed.
pid_t hold_locks(const std::vector<fs::path>& folders) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t holder = fork();
    if (holder == 0) {
        for (const fs::path& folder : folders) {
            const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (descriptor >= 0) flock(descriptor, LOCK_EX);
        }
        (void)!write(ready[1], "l", 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char locked = 0;
    (void)!read(ready[0], &locked, 1);
    close(ready[0]);
    return holder;
}

// A count from the command line; anything but a positive whole number ends
// the soak at once rather than running it zero or a garbled number of times.
int count_of(const char* text, const char* what) {
    int count = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, failure] = std::from_chars(text, end, count);
    if (failure != std::errc() || stop != end || count < 1) {
        std::fprintf(stderr, "bench_soak: %s must be a positive whole number, not \"%s\"\n", what, text);
        std::exit(2);
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? count_of(argv[1], "RUNS") : default_runs;
    const size_t at_once = argc > 2 ? static_cast<size_t>(count_of(argv[2], "AT_ONCE")) : default_at_once;
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT's core would be a stray file

    test_support::TempDir serial, soak;
    const std::vector<Picture> pictures = make_pictures(soak.path);
    make_pictures(serial.path);
    std::map<std::string, Bytes> serial_gifs;
    for (const Picture& picture : pictures) {
        test_support::wait_child(test_support::start_child(RASTOVA_BIN, {picture.name, "/NK"}, serial.path));
        serial_gifs[gif_name(picture.name)] = test_support::read_file(serial / gif_name(picture.name));
    }
    std::map<std::string, Bytes> kept;  // what must still be there, unchanged
    for (const Picture& picture : pictures) kept[picture.name] = test_support::read_file(soak / picture.name);
    std::set<std::string> raced_gifs;  // may be there or not, but whole when they are
    for (int i = 0; i < raced_pictures; ++i) {
        test_support::write_file(soak / raced_picture(i), test_support::ham_picture());
        kept[raced_picture(i)] = test_support::read_file(soak / raced_picture(i));
        raced_gifs.insert(gif_name(raced_picture(i)));
    }
    test_support::TempDir outside;
    const fs::path converter = fs::path(RASTOVA_BIN).parent_path() / "DAD.OVL";
    const Bytes converter_bytes = test_support::read_file(converter);
    const fs::path marker = outside / "planted-converter-ran";
    plant_converters(soak.path, marker);
    for (const char* name : planted_names) kept[name] = test_support::read_file(soak / name);
    const pid_t lock_holder = hold_locks({soak.path, converter.parent_path()});
    test_support::write_file(outside / "secret.gif", test_support::read_file(serial / gif_name(pictures[1].name)));
    test_support::write_text(outside / "notes.txt", "a neighbour's file");
    const std::map<std::string, Bytes> outside_before = contents_of(outside.path);
    HostileNeighbour neighbour{soak.path, outside.path};
    std::thread neighbour_thread([&neighbour] { neighbour.run(); });

    // A run takes about this long; signals fall anywhere up to twice it.
    const auto probe_start = std::chrono::steady_clock::now();
    test_support::wait_child(test_support::start_child(RASTOVA_BIN, {"H0.IFF", "/NK"}, serial.path));
    const auto typical = std::chrono::steady_clock::now() - probe_start;

    std::mt19937 random(20261224);
    std::map<pid_t, Running> running;
    int signalled = 0, ended_by_signal = 0, ended_well = 0, failed = 0, quiet_ends = 0, equal_right_after = 0;
    auto finish_one = [&] {
        int status = 0;
        const pid_t done = waitpid(-1, &status, 0);
        const Running& run = running.at(done);
        if (WIFSIGNALED(status)) {
            ++ended_by_signal;
        } else if (WEXITSTATUS(status) == 0) {
            ++ended_well;
            bool equal = true;
            for (const std::string& gif : run.job.gifs)
                equal = equal && fs::exists(soak / gif) && test_support::read_file(soak / gif) == serial_gifs[gif];
            if (run.signal_number == 0) {
                ++quiet_ends;
                equal_right_after += equal ? 1 : 0;
            }
        } else {
            ++failed;
        }
        running.erase(done);
    };
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        if (running.size() == at_once) finish_one();
        Running run{random_job(pictures, random), 0};
        const pid_t child = test_support::start_child(run.job.program, run.job.args, soak.path, true);
        if (std::uniform_real_distribution<>(0, 1)(random) < signalled_share) {
            run.signal_number = sent_signals[random() % std::size(sent_signals)];
            ++signalled;
            // Sent from a thread of its own, so that the others keep starting.
            const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
                typical * std::uniform_real_distribution<>(0, 2)(random));
            const int signal_number = run.signal_number;
            std::thread([child, delay, signal_number] {
                std::this_thread::sleep_for(delay);
                kill(-child, signal_number);  // the group, as a terminal's Ctrl-C
            }).detach();
        }
        running[child] = run;
    }
    while (!running.empty()) finish_one();
    neighbour.stop = true;
    neighbour_thread.join();
    kill(lock_holder, SIGKILL);
    waitpid(lock_holder, nullptr, 0);
    // Let the last signal threads fire at nothing before looking.
    std::this_thread::sleep_for(typical * 3);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int present = 0, complete = 0, equal = 0, lost = 0, stray = 0, finished_strays = 0;
    for (const auto& [gif, bytes] : serial_gifs) {
        if (!fs::exists(soak / gif)) continue;
        ++present;
        complete += complete_gif(soak / gif) ? 1 : 0;
        equal += test_support::read_file(soak / gif) == bytes ? 1 : 0;
    }
    for (const auto& [name, bytes] : kept)
        if (!fs::exists(soak / name) || test_support::read_file(soak / name) != bytes) ++lost;
    if (!fs::exists(converter) || test_support::read_file(converter) != converter_bytes) ++lost;
    const bool converter_renamed = fs::exists(converter.parent_path() / "DAD.EXE");
    const bool planted_ran = fs::exists(marker);
    int raced_whole = 0, raced_broken = 0;
    for (const std::string& gif : raced_gifs) {
        if (!fs::exists(fs::symlink_status(soak / gif))) continue;
        (complete_gif(soak / gif) && !fs::is_symlink(soak / gif) ? raced_whole : raced_broken) += 1;
    }
    std::map<std::string, Bytes> outside_after = contents_of(outside.path);
    outside_after.erase(marker.filename().string());  // counted on its own
    int outside_changed = 0;
    for (const auto& [name, bytes] : outside_before) outside_changed += outside_after.at(name) != bytes ? 1 : 0;
    outside_changed += static_cast<int>(outside_after.size() - outside_before.size());
    for (const auto& entry : fs::directory_iterator(soak.path)) {
        const std::string name = entry.path().filename().string();
        if (!kept.count(name) && !serial_gifs.count(name) && !raced_gifs.count(name)) {
            ++stray;
            // Replacing an older file, a finished GIF is linked under a hidden
            // name and renamed over it by the next call: kill -9 between the
            // two leaves it there, whole.
            const bool finished = name.rfind(".partial-", 0) == 0 && complete_gif(entry.path());
            finished_strays += finished ? 1 : 0;
            std::printf("stray: %s%s\n", name.c_str(), finished ? " (a whole GIF)" : "");
        }
    }
    std::printf("runs:                        %d (%zu at a time, %.1f s)\n", runs, at_once, seconds);
    std::printf("signals sent:                %d; runs ended by one: %d\n", signalled, ended_by_signal);
    std::printf("runs that ended well:        %d; other ends: %d\n", ended_well, failed);
    std::printf("unsignalled runs whose GIFs equalled the serial run's as they ended: %d of %d\n", equal_right_after,
                quiet_ends);
    std::printf("GIFs complete:               %d of %d present (%zu names)\n", complete, present, serial_gifs.size());
    std::printf("GIFs equal to the serial run: %d\n", equal);
    std::printf("links put at raced GIF names: %d; raced GIFs whole: %d, broken: %d (must be 0)\n", neighbour.swaps,
                raced_whole, raced_broken);
    std::printf("files lost:                  %d (must be 0)\n", lost);
    std::printf("files outside changed:       %d (must be 0)\n", outside_changed);
    std::printf("stray files:                 %d (must be 0); whole GIFs among them: %d\n", stray, finished_strays);
    std::printf("planted converters run:      %d (must be 0)\n", planted_ran ? 1 : 0);
    std::printf("converter renamed:           %d (must be 0)\n", converter_renamed ? 1 : 0);
    const bool converter_sound = !planted_ran && !converter_renamed;
    return lost == 0 && stray == 0 && outside_changed == 0 && raced_broken == 0 && converter_sound &&
                   complete == present && equal == present
               ? 0
               : 1;
}
