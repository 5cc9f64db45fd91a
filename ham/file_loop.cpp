#include "ham/file_loop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <new>

#include "formats/iff.h"
#include "ham/anim_reader.h"
#include "ham/dos_path.h"
#include "ham/gif_encoder.h"
#include "ham/ham_reader.h"
#include "ham/motion.h"
#include "ham/source_file.h"
#include "platform/dos/letter_case.h"
#include "platform/host/code_page.h"
#include "platform/host/conventions.h"
#include "platform/host/error.h"

namespace dad {

namespace {

constexpr char option_mark = '/';
constexpr char grey_option = 'b';
constexpr char end_of_group = '?';
constexpr const char* any_extension = ".*";

bool same_extension(std::string_view extension, std::string_view wanted) {
    // Only the file's extension is folded, so wanted has to be in upper case.
    return platform::upper_cased(extension) == wanted;
}

// Deluxe Paint's own .LBM files are taken when named, not when a wildcard
// happens to match them.
bool converted_extension(std::string_view extension, Naming naming) {
    return same_extension(extension, ".DAD") || same_extension(extension, ".IFF") ||
           (naming == Naming::named_in_full && same_extension(extension, ".LBM"));
}

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Reasons name a file as the user gave it, else as the host knows it.
std::string shown_name(const DadSystem& system, std::string_view name) {
    if (const auto shown = system.shown_names.find(std::string(name)); shown != system.shown_names.end())
        return shown->second;
    try {
        return system.files.resolve(name).string();
    } catch (const platform::PlatformError&) {
        return std::string(name);  // the DOS name says it as well as can be
    }
}

// A name that converted nothing, shown as given.
void report_argument(DadSystem& system, const std::string& argument, std::string_view why) {
    ++system.failures;
    system.diagnostics.report(argument, why);
}

// A file skipped or failed.
void report(DadSystem& system, const std::string& dos_name, std::string_view why) {
    report_argument(system, shown_name(system, dos_name), why);
}

// The folder part of a name as typed, separator included.
std::string typed_folder_of(const std::string& argument) {
    const size_t separator = argument.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : argument.substr(0, separator + 1);
}

std::string with_separator(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + '/';
}

void apply_option_group(DadRun& run, std::string_view group) {
    for (char c : group) {
        const char letter = platform::lower_ascii(c);
        if (letter == end_of_group) return;
        // Each b flips the one flag of the run, so "/bb" changes nothing, and the flag holds for
        // names before the option as well as after it.
        if (letter == grey_option) run.grey_output = !run.grey_output;
    }
}

// The path climbs one directory: "C:\A\B\" becomes "C:\A\"; false at the root.
bool climb(std::string& result) {
    // The closing backslash has to go first, or rfind would find it again. "C:\" becomes "C:",
    // where none is left; the caller then drops the result.
    result.pop_back();
    const size_t previous = result.rfind('\\');
    if (previous == std::string::npos) return false;
    result.resize(previous + 1);
    return true;
}

// An absolute host path is a file name, though it begins like an option
// group: it names what exists, or it goes through a folder. The lone "/"
// stays the group that does nothing.
bool is_host_path(const std::string& argument) {
    if (argument.size() < 2) return false;
    if (argument.find(option_mark, 1) != std::string::npos) return true;
    // Does not follow a link, so one whose target is gone still counts as a name. Errors land in
    // failure instead of being thrown.
    std::error_code failure;
    return std::filesystem::exists(std::filesystem::symlink_status(argument, failure));
}

}  // namespace

void parse_arguments(DadRun& run, const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument[0] == option_mark && !is_host_path(argument)) {
            apply_option_group(run, std::string_view(argument).substr(1));
        } else {
            run.file_args.push_back(argument);
        }
    }
}

bool set_output_dir(DadRun& run, platform::DosFiles& files, const std::string& dir,
                    platform::Diagnostics& diagnostics) {
    auto problem = platform::output_dir_problem(dir);
    const auto dos_form = platform::dos_name_from_host(dir);
    std::optional<std::string> path;
    if (!problem && !dos_form) problem = platform::no_dos_form_reason;
    if (!problem && !(path = canonical_path(files, *dos_form))) problem = "climbs above the root";
    if (problem) {
        diagnostics.report(dir, *problem);
        return false;
    }
    run.output_dir = dir;
    run.output_folder = path->back() == '\\' ? *path : *path + '\\';
    return true;
}

std::optional<std::string> canonical_path(platform::DosFiles& files, std::string_view argument) {
    std::string text(argument);
    std::replace(text.begin(), text.end(), '/', '\\');
    char drive = files.get_current_drive();
    std::string_view rest = text;
    const size_t colon = text.find(':');
    if (colon != std::string::npos) {
        if (colon != 1) return std::nullopt;
        drive = platform::upper_ascii(text[0]);
        const char remembered = files.get_current_drive();
        files.select_drive(drive);
        const bool exists = files.get_current_drive() == drive;
        files.select_drive(remembered);
        if (!exists) return std::nullopt;
        rest.remove_prefix(2);
    }

    std::string result{drive, ':', '\\'};
    if (!rest.empty() && rest[0] == '\\') {
        rest.remove_prefix(1);
    } else {
        std::string current = files.current_directory(drive);
        std::replace(current.begin(), current.end(), '/', '\\');
        if (!current.empty() && current[0] == '\\') current.erase(0, 1);
        result += current;
        if (result.back() != '\\') result += '\\';
    }

    std::vector<std::string_view> components;
    for (size_t start = 0; start <= rest.size();) {
        const size_t end = std::min(rest.find('\\', start), rest.size());
        if (end > start) components.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i < components.size(); ++i) {
        if (components[i] == ".") continue;
        if (components[i] == "..") {
            if (!climb(result)) return std::nullopt;
            continue;
        }
        result += components[i];
        if (i + 1 < components.size()) result += '\\';
    }
    // Kept in the case given: where a file or folder is there in exactly
    // that case, it is the one meant, not a twin that differs in case.
    return result;
}

namespace {

struct ClearedAtEnd {
    Progress& progress;
    // Runs on the early returns of convert_file_list too.
    ~ClearedAtEnd() { progress.clear(); }
};

}  // namespace

void convert_file_list(const DadRun& run, DadSystem& system) {
    const ClearedAtEnd cleared{system.progress};
    system.diagnostics.before_line = [&progress = system.progress] { progress.clear(); };
    system.out.before_text = [&progress = system.progress] { progress.clear(); };
    // The GIF encoder names the GIF by its DOS name.
    system.diagnostics.name_as_given = [&shown = system.shown_names](std::string_view name) {
        const auto found = shown.find(std::string(name));
        return found == shown.end() ? std::string(name) : found->second;
    };
    for (const std::string& argument : run.file_args) {
        // A name that leads nowhere is said to, and the names after it are
        // still converted: a script's one vanished file must not cost the rest.
        auto pass_over = [&](std::string_view why) { report_argument(system, argument, why); };
        const std::optional<std::string> dos_argument = platform::dos_name_from_host(argument);
        if (!dos_argument) {
            pass_over(platform::no_dos_form_reason);
            continue;
        }
        const std::optional<std::string> path = canonical_path(system.files, *dos_argument);
        if (!path) {
            pass_over("names no drive here, or climbs above the root");
            continue;
        }
        DosPathParts parts = split_path(*path);
        if (parts.extension.empty()) parts.extension = any_extension;
        std::vector<std::string> matches;
        std::vector<platform::DosFiles::PassedOver> passed_over;
        try {
            matches = system.files.find_files(join_path(parts), &passed_over);
        } catch (const platform::PlatformError& error) {
            pass_over(error.reason);
            continue;
        }
        const std::string typed_folder = typed_folder_of(argument);
        for (const auto& [file, reason] : passed_over)
            report_argument(system, typed_folder + std::filesystem::path(file).filename().string(),
                            std::string(reason) + "; skipped");
        if (matches.empty()) {
            pass_over("matches no file");
            continue;
        }
        const Naming naming = has_wildcard(parts.base + parts.extension) ? Naming::matched : Naming::named_in_full;
        if (std::none_of(matches.begin(), matches.end(), [naming](const std::string& name) {
                return converted_extension(split_path(name).extension, naming);
            })) {
            if (naming == Naming::matched) {
                report_argument(system, argument,
                                "no .DAD or .IFF file matches; an .LBM file is converted when named in full");
                continue;
            }
        }
        std::sort(matches.begin(), matches.end(), [](const std::string& a, const std::string& b) {
            return platform::host_name_from_dos(a) < platform::host_name_from_dos(b);
        });
        system.progress.found(matches.size());
        for (const std::string& name : matches) {
            system.progress.converting(platform::host_name_from_dos(name));
            convert_file(parts.drive + parts.directory + name, run, system, naming, typed_folder);
            system.progress.converted();
        }
    }
}

namespace {

// What reasons show for the file and its GIF while the file is in hand: the
// folder as typed, or with -o the folder as given, and the host's names.
struct ShownNames {
    DadSystem& system;
    const std::optional<std::string>& typed_folder;
    ShownNames(DadSystem& system, const std::string& full_name, const std::optional<std::string>& typed_folder)
        : system(system), typed_folder(typed_folder) {
        if (typed_folder)
            system.shown_names[full_name] =
                *typed_folder + std::filesystem::path(shown_name(system, full_name)).filename().string();
    }
    void add_gif(const std::string& gif_name, const std::filesystem::path& gif, const DadRun& run) {
        if (!typed_folder) return;
        const std::string folder = run.output_dir.empty() ? *typed_folder : with_separator(run.output_dir);
        system.shown_names[gif_name] = folder + gif.filename().string();
    }
    ~ShownNames() { system.shown_names.clear(); }
    ShownNames(const ShownNames&) = delete;
    ShownNames& operator=(const ShownNames&) = delete;
};

// Whether the file is a Deluxe Paint animation; one that cannot be
// opened is said to be no animation by its name.
bool names_anim(DadSystem& system, const std::string& full_name) {
    try {
        SourceFile file = open_source(system.files, full_name);
        return is_anim(file);
    } catch (const platform::PlatformError&) {
        return false;
    }
}

void note_written(bool written, const std::string& full_name, const std::string& gif_name,
                  const std::filesystem::path& gif, const DadRun& run, DadSystem& system) {
    if (!written) {
        ++system.failures;
        return;
    }
    system.gifs_written[gif] = shown_name(system, full_name);
    if (run.verbose)
        system.diagnostics.report(shown_name(system, gif_name), "written from " + shown_name(system, full_name));
}

}  // namespace

void convert_file(const std::string& full_name, const DadRun& run, DadSystem& system, Naming naming,
                  const std::optional<std::string>& typed_folder) {
    const DosPathParts parts = split_path(full_name);
    ShownNames shown(system, full_name, typed_folder);
    // An animation named in full is taken whatever its name ends in.
    if (!converted_extension(parts.extension, naming) &&
        (naming == Naming::matched || !names_anim(system, full_name))) {
        if (naming == Naming::named_in_full)
            report(system, full_name, "not a .DAD, .IFF or .LBM file, nor a Deluxe Paint animation");
        return;
    }
    try {
        system.files.name_new_files_after(full_name);
        const std::string gif_name = gif_name_for(full_name, run.output_folder);
        const std::filesystem::path gif = system.files.path_to_create(gif_name);
        shown.add_gif(gif_name, gif, run);
        if (const auto twin = system.gifs_written.find(gif); twin != system.gifs_written.end()) {
            report(
                system, full_name,
                "its GIF " + shown_name(system, gif_name) + " was written from " + twin->second + " just now; skipped");
            return;
        }
        SourceFile file = open_source(system.files, full_name);
        std::array<uint8_t, iff::identifier_size> signature{};
        read_bytes(file, signature.data(), signature.size());
        seek(file, 0);
        const bool form = std::memcmp(signature.data(), iff::form_id.data(), iff::identifier_size) == 0;
        MotionOutcome motion = MotionOutcome::no_motion;
        if (form && is_anim(file)) {
            motion = write_anim_gif(file, shown_name(system, full_name), gif_name, run.grey_output, system);
        } else if (form && run.cycle) {
            motion = write_cycling_gif(file, shown_name(system, full_name), gif_name, run.grey_output, system);
        }
        if (!is_iff_signature(signature) && run.cycle)
            system.diagnostics.report(shown_name(system, full_name),
                                      "a raw hold-and-modify picture has no colour cycling; written as a still GIF");
        // A container's first picture is what its still GIF shows; its
        // ranges may stand in a PROP apart from it, so none are read.
        if (is_iff_signature(signature) && !form && run.cycle)
            system.diagnostics.report(shown_name(system, full_name),
                                      "a CAT, LIST or PROP of pictures: dad cycles the colours of a picture on its "
                                      "own only; written as a still GIF");
        if (motion != MotionOutcome::no_motion) {
            note_written(motion == MotionOutcome::written, full_name, gif_name, gif, run, system);
            return;
        }
        Refusable<HamPicture> read = is_iff_signature(signature) ? read_iff(file, system.memory, run.grey_output)
                                                                 : read_raw_ham(file, system.memory, run.grey_output);
        if (!read.value) {
            report(system, full_name, read.why);
            return;
        }
        read.value->source_name = full_name;
        const bool written =
            write_gif_for(*read.value, gif_name, system.files, system.memory, system.out, system.diagnostics);
        if (const int further = read.value->pictures_passed_over; written && further > 0)
            system.diagnostics.report(shown_name(system, full_name),
                                      "the first of its pictures converted; " + std::to_string(further) +
                                          (further == 1 ? " further picture" : " further pictures") + " passed over");
        note_written(written, full_name, gif_name, gif, run, system);
        release_picture(read.value);
    } catch (const platform::PlatformError& error) {
        // A file that cannot be opened or read is skipped, with nothing on standard output.
        report(system, full_name, platform::advised_reason(error));
    } catch (const std::bad_alloc&) {
        report(system, full_name, "too large for the memory there is");
    }
}

}  // namespace dad
