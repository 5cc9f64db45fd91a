#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/dos/dos_names.h"
#include "platform/dos/files.h"
#include "platform/dos/host_entries.h"
#include "platform/dos/host_failures.h"
#include "platform/dos/letter_case.h"
#include "platform/host/code_page.h"
#include "platform/host/error.h"

namespace platform {

namespace {

using Path = std::filesystem::path;

// What lstat told of a listed entry, when it was asked.
std::optional<mode_t> mode_if_asked(const FolderListings::Found& entry) {
    return entry.mode != 0 ? std::optional(entry.mode) : std::nullopt;
}

// Whether the entry is a folder, through a link; what lstat told of it
// answers unless it is a link or was not asked.
bool is_folder(const Path& directory, const FolderListings::Found& entry) {
    if (entry.mode != 0 && !S_ISLNK(entry.mode)) return S_ISDIR(entry.mode);
    return names_directory(directory / entry.name);
}

// Whether a regular file stands at the entry, through a link; what lstat
// told of it answers unless it was a link or was not asked.
bool holds_regular_file(const DosFiles::HostEntry& entry) {
    if (entry.mode && !S_ISLNK(*entry.mode)) return S_ISREG(*entry.mode);
    return names_regular_file(entry.path);
}

// The host entry of directory that a DOS component names: the exact name
// when it exists, else a listed entry that differs only in case.
std::optional<FolderListings::Found> match_entry(FolderListings& listings, const Path& directory,
                                                 const std::string& component) {
    if (const auto mode = entry_mode(directory / component)) return FolderListings::Found{component, *mode};
    return listings.entry_like(directory, component);
}

// The path a DOS name names when it is there as the host spells it, or all
// of it but its last name: every step of the walk would then take the name
// as it stands, so one or two look-ups stand for the walk. "." steps are
// left out; one after the last name makes that name a folder. A path that
// climbs is left to the walk, as ".." never climbs above the drive's root.
std::optional<DosFiles::HostEntry> path_as_it_stands(FolderListings& listings, Path path,
                                                     const std::vector<std::string>& components) {
    std::vector<std::string_view> names;
    for (const std::string& component : components) {
        if (component == "..") return std::nullopt;
        if (component != ".") names.emplace_back(component);
    }
    if (names.empty()) return std::nullopt;
    // Joined as text and parsed once: what appending each name would give.
    std::string text = std::move(path).native();
    for (std::string_view name : names) {
        if (!text.empty() && text.back() != Path::preferred_separator) text += Path::preferred_separator;
        text += name;
    }
    path = std::move(text);
    if (components.back() == ".")
        return names_directory(path) ? std::optional(DosFiles::HostEntry{path, std::nullopt}) : std::nullopt;
    if (const auto mode = entry_mode(path)) return DosFiles::HostEntry{path, *mode};
    const Path directory = path.parent_path();
    struct stat folder {};
    if (::stat(directory.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return std::nullopt;
    const std::string last(names.back());
    const std::optional<FolderListings::Found> entry = listings.entry_like(directory, last, &folder);
    if (!entry) return DosFiles::HostEntry{std::move(path), nothing_there};
    return DosFiles::HostEntry{directory / entry->name, mode_if_asked(*entry)};
}

}  // namespace

void DosFiles::remember_spelling(std::string dos_name, std::string typed) {
    typed_spellings[std::move(dos_name)] = std::move(typed);
}

std::string DosFiles::as_typed(std::string_view dos_name) const {
    if (typed_spellings.empty()) return std::string(dos_name);
    const auto typed = typed_spellings.find(upper_cased(dos_name));
    return typed == typed_spellings.end() ? std::string(dos_name) : typed->second;
}

Path DosFiles::resolve(std::string_view dos_name) const { return look_up(dos_name).path; }

DosFiles::HostEntry DosFiles::look_up(std::string_view given_name) const {
    const std::string typed = as_typed(given_name);
    const std::string_view dos_name = typed;
    DosName name = parse_dos_name(dos_name, current_drive);
    auto root = drive_roots.find(name.drive);
    if (root == drive_roots.end()) fail(dos_error::device_unavailable, dos_name, "no such drive");

    // Walk from the drive's root; ".." never climbs above it, as on DOS.
    std::vector<std::string> walked;
    std::vector<std::string> components;
    const std::vector<std::string> current = split_components(current_directory(name.drive));
    const auto host_current = host_current_directories.find(name.drive);
    if (host_current != host_current_directories.end() &&
        (!name.rooted || begins_with_folders(name.components, current))) {
        // The current directory, reached relatively or named in full as
        // programs build full names, is where the host says it is: no
        // folder on the way there need be listed to find it.
        for (const Path& step : host_current->second) walked.push_back(step.string());
        if (name.rooted) name.components.erase(name.components.begin(), name.components.begin() + current.size());
    } else if (!name.rooted) {
        components = current;
    }
    components.insert(components.end(), name.components.begin(), name.components.end());
    for (std::string& component : components) component = host_name_from_dos(component);
    // Names are mostly given as the host spells them.
    Path start = root->second;
    for (const std::string& step : walked) start /= step;
    if (std::optional<HostEntry> entry = path_as_it_stands(listings, start, components)) return *entry;
    std::optional<mode_t> last_mode;
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        bool last = i + 1 == components.size();
        last_mode.reset();
        if (component == ".") continue;
        if (component == "..") {
            if (walked.empty()) fail(dos_error::path_not_found, dos_name, "climbs above the root");
            walked.pop_back();
            continue;
        }
        Path directory = root->second;
        for (const std::string& step : walked) directory /= step;
        std::optional<FolderListings::Found> entry = match_entry(listings, directory, component);
        if (last) {
            walked.push_back(entry ? entry->name : component);
            last_mode = entry ? mode_if_asked(*entry) : nothing_there;
        } else if (!entry || !is_folder(directory, *entry)) {
            fail(dos_error::path_not_found, dos_name, "path not found");
        } else {
            walked.push_back(entry->name);
        }
    }
    Path path = root->second;
    for (const std::string& step : walked) path /= step;
    return {std::move(path), last_mode};
}

void DosFiles::forget_listings() { listings.forget(); }

std::optional<FileStamp> DosFiles::stamp(std::string_view dos_name) const {
    Path path;
    try {
        path = resolve(dos_name);
    } catch (const PlatformError&) {
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                     static_cast<int64_t>(info.st_size), modified_ns(info)};
}

std::optional<std::string> DosFiles::odd_kind(std::string_view dos_name) const {
    try {
        return odd_kind_of(resolve(dos_name));
    } catch (const PlatformError&) {
        return std::nullopt;
    }
}

std::optional<std::string> DosFiles::dos_name_of(const Path& host_path) const {
    std::optional<std::string> best;
    size_t best_root_length = 0;
    for (const auto& [letter, root] : drive_roots) {
        const Path relative = host_path.lexically_normal().lexically_relative(root.lexically_normal());
        if (relative.empty() || *relative.begin() == "..") continue;
        const size_t root_length = root.lexically_normal().string().size();
        if (best && root_length <= best_root_length) continue;
        std::string name{letter, ':', '\\'};
        bool fits = true;
        for (const Path& component : relative) {
            if (component == ".") continue;
            fits = fits && component.string().find('\\') == std::string::npos;
            if (name.back() != '\\') name += '\\';
            name += component.string();
        }
        if (!fits) continue;
        best = name;
        best_root_length = root_length;
    }
    return best;
}

bool DosFiles::file_exists(std::string_view dos_name) const {
    try {
        const HostEntry entry = look_up(dos_name);
        return holds_regular_file(entry) && ::access(entry.path.c_str(), R_OK) == 0;
    } catch (const PlatformError&) {
        return false;
    }
}

void DosFiles::name_new_files_after(std::string_view dos_name) {
    new_file_case_model = resolve(dos_name).filename().string();
}

const std::string& DosFiles::case_model() const { return new_file_case_model; }

// Where a file of that name is, or is to be made in the case of the model.
DosFiles::HostEntry DosFiles::entry_to_create(std::string_view dos_name) const {
    HostEntry entry = look_up(dos_name);
    if (new_file_case_model.empty()) return entry;
    if (entry.mode ? *entry.mode != nothing_there : entry_exists(entry.path)) return entry;
    const std::string cased = cased_like(entry.path.filename().string(), new_file_case_model);
    if (cased != entry.path.filename()) entry = {entry.path.parent_path() / cased, std::nullopt};
    return entry;
}

Path DosFiles::path_to_create(std::string_view dos_name) const { return entry_to_create(dos_name).path; }

}  // namespace platform
