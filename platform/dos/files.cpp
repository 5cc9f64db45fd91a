#include "platform/dos/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/dos/letter_case.h"
#include "platform/host/code_page.h"
#include "platform/host/error.h"
#include "platform/host/signals.h"

namespace platform {

namespace {

constexpr int first_file_handle = 5;  // 0..4 are the DOS standard devices
constexpr uint32_t largest_cluster_count = 0xFFFF;
constexpr mode_t new_file_mode = 0666;  // narrowed by the umask
constexpr char current_drive_code = '@';
constexpr const char* symbolic_link_problem = "is a symbolic link; left as it is";

using Path = std::filesystem::path;

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::vector<std::string> split_components(std::string_view text) {
    std::vector<std::string> components;
    std::string current;
    for (char c : text) {
        if (is_separator(c)) {
            if (!current.empty()) components.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) components.push_back(std::move(current));
    return components;
}

// True when the components start with the folders, letters in either case.
bool begins_with_folders(const std::vector<std::string>& components, const std::vector<std::string>& folders) {
    if (folders.size() > components.size()) return false;
    for (size_t i = 0; i < folders.size(); ++i)
        if (!same_ignoring_case(folders[i], components[i])) return false;
    return true;
}

// A DOS name taken apart: the drive it names, whether it starts at the root,
// and its components.
struct DosName {
    char drive = 0;
    bool rooted = false;
    std::vector<std::string> components;
    bool names_a_directory = false;  // empty, or ends with a separator
};

DosName parse_dos_name(std::string_view text, char current_drive) {
    DosName name;
    name.drive = current_drive;
    if (text.size() >= 2 && text[1] == ':') {
        name.drive = upper_ascii(text[0]);
        text.remove_prefix(2);
    }
    name.rooted = !text.empty() && is_separator(text.front());
    name.names_a_directory = text.empty() || is_separator(text.back());
    name.components = split_components(text);
    return name;
}

[[noreturn]] void fail(int number, std::string_view dos_name, std::string_view problem) {
    throw PlatformError(number, std::string(dos_name), std::string(problem));
}

[[noreturn]] void fail_errno(int number, std::string_view dos_name, int errno_value) {
    PlatformError error(number, std::string(dos_name), std::strerror(errno_value));
    error.host_errno = errno_value;
    throw error;
}

// The run-time error for a failed open, read or write.
int error_for_errno(int errno_value) {
    switch (errno_value) {
        case ENOENT: return dos_error::file_not_found;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG: return dos_error::path_not_found;
        case EEXIST: return dos_error::file_already_exists;
        case EXDEV: return dos_error::rename_across_disks;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return dos_error::disk_full;
        case EMFILE:
        case ENFILE: return dos_error::too_many_files;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM: return dos_error::device_unavailable;
        case EIO: return dos_error::device_io_error;
        case EBADF: return dos_error::bad_file_number;
        default: return dos_error::path_file_access_error;
    }
}

bool names_directory(const Path& path) {
    std::error_code failure;
    return std::filesystem::is_directory(path, failure);
}

bool names_regular_file(const Path& path) {
    std::error_code failure;
    return std::filesystem::is_regular_file(path, failure);
}

// Whether a regular file stands at the entry, through a link; what lstat
// told of it answers unless it was a link or was not asked.
bool holds_regular_file(const DosFiles::HostEntry& entry) {
    if (entry.mode && !S_ISLNK(*entry.mode)) return S_ISREG(*entry.mode);
    return names_regular_file(entry.path);
}

bool entry_exists(const Path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// What an entry that is no regular file is, in a user's words.
std::string_view kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// The kind of what the path names, through links, when it is there and no
// regular file.
std::optional<std::string> odd_kind_of(const Path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return std::nullopt;
    struct stat link {};
    const bool linked = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    return (linked ? "a symbolic link to " : "") + std::string(kind_of(info.st_mode));
}

// The entries of a host directory, in the order the host lists them.
std::vector<std::string> directory_entries(const Path& directory) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

std::string folded(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = lower_ascii(c);
    return lower;
}

int64_t modified_ns(const struct stat& info) {
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

void stamp_listing(DosFiles::FolderListing& listing, const struct stat& folder) {
    listing.device = static_cast<uint64_t>(folder.st_dev);
    listing.inode = static_cast<uint64_t>(folder.st_ino);
    listing.modified_ns = modified_ns(folder);
}

bool listing_is_current(const DosFiles::FolderListing& listing, const struct stat& folder) {
    return listing.device == static_cast<uint64_t>(folder.st_dev) &&
           listing.inode == static_cast<uint64_t>(folder.st_ino) && listing.modified_ns == modified_ns(folder);
}

// Longer than the steps in which the host's file times advance.
constexpr int64_t settled_ns = 100'000'000;
// Longer than a conversion's work between two look-ups of its GIF's name,
// far shorter than anything a person does in the folder meanwhile.
constexpr int64_t moment_ns = 50'000'000;

int64_t now_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Keeps the entries of a folder listed just after it had this status, so
// that a change made while listing shows next time.
const DosFiles::FolderListing& keep_listing(std::map<Path, DosFiles::FolderListing>& listings, const Path& directory,
                                            const struct stat& folder, const std::vector<std::string>& entries) {
    DosFiles::FolderListing listing;
    stamp_listing(listing, folder);
    const auto known = listings.find(directory);
    listing.listed_ns = now_ns();
    listing.trusted = listing.listed_ns - listing.modified_ns > settled_ns ||
                      (known != listings.end() && known->second.own_change_ns == listing.modified_ns);
    for (const std::string& entry : entries) listing.entries[folded(entry)].push_back(entry);
    return listings[directory] = std::move(listing);
}

// The folder's entries, listed again only when the folder has changed since
// (or may have changed unseen, and the listing is more than a moment old);
// its status is asked unless it was just seen.
const DosFiles::FolderListing& listing_of(std::map<Path, DosFiles::FolderListing>& listings, const Path& directory,
                                          const struct stat* seen) {
    static const DosFiles::FolderListing no_folder;
    struct stat folder {};
    if (seen)
        folder = *seen;
    else if (::stat(directory.c_str(), &folder) != 0)
        return no_folder;
    auto known = listings.find(directory);
    if (known != listings.end() && listing_is_current(known->second, folder) &&
        (known->second.trusted || now_ns() - known->second.listed_ns < moment_ns))
        return known->second;
    return keep_listing(listings, directory, folder, directory_entries(directory));
}

// An entry of a folder, with what lstat told of it when it was looked at
// (0 when it was only listed).
struct FoundEntry {
    std::string name;
    mode_t mode = 0;
};

std::optional<mode_t> entry_mode(const Path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info.st_mode;
}

// The entry of directory that differs from a DOS component only in case:
// the first the host lists. An entry found so before is taken again while
// it is there: only a name that matches nothing needs the folder as it
// stands now.
std::optional<FoundEntry> listed_entry(std::map<Path, DosFiles::FolderListing>& listings, const Path& directory,
                                       const std::string& component, const struct stat* seen = nullptr) {
    if (const auto known = listings.find(directory); known != listings.end()) {
        const auto found = known->second.entries.find(folded(component));
        if (found != known->second.entries.end() && !found->second.empty())
            if (const auto mode = entry_mode(directory / found->second.front()))
                return FoundEntry{found->second.front(), *mode};
    }
    const auto& entries = listing_of(listings, directory, seen).entries;
    const auto found = entries.find(folded(component));
    if (found == entries.end() || found->second.empty()) return std::nullopt;
    return FoundEntry{found->second.front()};
}

// The host entry of directory that a DOS component names: the exact name
// when it exists, else a listed entry that differs only in case.
std::optional<FoundEntry> match_entry(std::map<Path, DosFiles::FolderListing>& listings, const Path& directory,
                                      const std::string& component) {
    if (const auto mode = entry_mode(directory / component)) return FoundEntry{component, *mode};
    return listed_entry(listings, directory, component);
}

// What lstat told of a listed entry, when it was asked.
std::optional<mode_t> mode_if_asked(const FoundEntry& entry) {
    return entry.mode != 0 ? std::optional(entry.mode) : std::nullopt;
}
constexpr mode_t nothing_there = 0;

// Whether the entry is a folder, through a link; what lstat told of it
// answers unless it is a link or was not asked.
bool is_folder(const Path& directory, const FoundEntry& entry) {
    if (entry.mode != 0 && !S_ISLNK(entry.mode)) return S_ISDIR(entry.mode);
    return names_directory(directory / entry.name);
}

// The path a DOS name names when it is there as the host spells it, or all
// of it but its last name: every step of the walk would then take the name
// as it stands, so one or two look-ups stand for the walk. "." steps are
// left out; one after the last name makes that name a folder. A path that
// climbs is left to the walk, as ".." never climbs above the drive's root.
std::optional<DosFiles::HostEntry> path_as_it_stands(std::map<Path, DosFiles::FolderListing>& listings, Path path,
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
    const std::optional<FoundEntry> entry = listed_entry(listings, directory, last, &folder);
    if (!entry) return DosFiles::HostEntry{std::move(path), nothing_there};
    return DosFiles::HostEntry{directory / entry->name, mode_if_asked(*entry)};
}

// DOS wildcard matching of one part (name or extension): "*" takes the rest
// of the part; "?" takes one character, or none at the end of the part.
bool part_matches(std::string_view pattern, std::string_view text) {
    size_t t = 0;
    for (char p : pattern) {
        if (p == '*') return true;
        if (p == '?') {
            if (t < text.size()) ++t;
            continue;
        }
        if (t >= text.size() || lower_ascii(p) != lower_ascii(text[t])) return false;
        ++t;
    }
    return t == text.size();
}

std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// The DOS form of a host folder; nothing when a name on the way has none.
std::optional<std::string> host_to_dos_directory(const Path& working_directory) {
    std::string dos;
    for (const std::string& component : split_components(working_directory.string())) {
        std::optional<std::string> name = dos_name_from_host(component);
        if (!name) return std::nullopt;
        if (!dos.empty()) dos += '\\';
        dos += *name;
    }
    return dos;
}

}  // namespace

std::string cased_like(std::string_view name, std::string_view model) {
    auto [stem, extension] = split_extension(name);
    auto [model_stem, model_extension] = split_extension(model);
    std::string result(same_ignoring_case(stem, model_stem) ? model_stem : stem);
    if (name.find('.') == std::string_view::npos) return result;
    result += '.';
    // Letter by letter, and past the model's end as its last letter was.
    bool upper = true;
    for (size_t i = 0; i < extension.size(); ++i) {
        if (i < model_extension.size()) {
            const char m = model_extension[i];
            if (lower_ascii(m) != upper_ascii(m)) upper = m == upper_ascii(m);
        }
        result += upper ? upper_ascii(extension[i]) : lower_ascii(extension[i]);
    }
    return result;
}

bool wildcard_matches(std::string_view pattern, std::string_view name) {
    auto [pattern_base, pattern_extension] = split_extension(pattern);
    auto [base, extension] = split_extension(name);
    return part_matches(pattern_base, base) && part_matches(pattern_extension, extension);
}

FreeSpace free_space_for(uint64_t free_bytes) {
    uint64_t sectors = free_bytes / bytes_per_sector;
    uint16_t sectors_per_cluster = 1;
    while (sectors / sectors_per_cluster > largest_cluster_count && sectors_per_cluster < largest_sectors_per_cluster)
        sectors_per_cluster *= 2;
    uint64_t clusters = std::min<uint64_t>(sectors / sectors_per_cluster, largest_cluster_count);
    return {sectors_per_cluster, static_cast<uint16_t>(clusters), bytes_per_sector};
}

DosFiles::~DosFiles() { close_all(); }

DosFiles::DosFiles(DosFiles&& other) noexcept
    : drive_roots(std::move(other.drive_roots)),
      current_directories(std::move(other.current_directories)),
      current_drive(other.current_drive),
      scripted_free_space(std::move(other.scripted_free_space)),
      host_current_directories(std::move(other.host_current_directories)),
      typed_spellings(std::move(other.typed_spellings)),
      case_model(std::move(other.case_model)),
      listings(std::move(other.listings)),
      open_files(std::exchange(other.open_files, {})),
      replacements(std::exchange(other.replacements, {})),
      handle_names(std::move(other.handle_names)) {}

DosFiles& DosFiles::operator=(DosFiles&& other) noexcept {
    if (this != &other) {
        close_all();
        drive_roots = std::move(other.drive_roots);
        current_directories = std::move(other.current_directories);
        current_drive = other.current_drive;
        scripted_free_space = std::move(other.scripted_free_space);
        host_current_directories = std::move(other.host_current_directories);
        typed_spellings = std::move(other.typed_spellings);
        case_model = std::move(other.case_model);
        listings = std::move(other.listings);
        open_files = std::exchange(other.open_files, {});
        replacements = std::exchange(other.replacements, {});
        handle_names = std::move(other.handle_names);
    }
    return *this;
}

DosFiles DosFiles::host() {
    DosFiles files;
    files.drive_roots['C'] = "/";
    std::error_code ignored;
    const Path working_directory = std::filesystem::current_path(ignored);
    // A name with no DOS form is shown as near as code page 437 comes.
    const std::optional<std::string> dos = host_to_dos_directory(working_directory);
    files.current_directories['C'] = dos ? *dos : utf8_to_cp437(working_directory.relative_path().string());
    files.host_current_directories['C'] = working_directory.relative_path();
    files.current_drive = 'C';
    return files;
}

char DosFiles::get_current_drive() const { return current_drive; }

int DosFiles::select_drive(char letter) {
    letter = upper_ascii(letter);
    if (drive_exists(letter)) current_drive = letter;
    return static_cast<int>(drive_roots.size());
}

bool DosFiles::drive_exists(char letter) const { return drive_roots.count(upper_ascii(letter)) != 0; }

std::string DosFiles::current_directory(char letter) const {
    if (letter == 0 || letter == current_drive_code) letter = current_drive;
    auto found = current_directories.find(upper_ascii(letter));
    return found == current_directories.end() ? std::string() : found->second;
}

std::optional<FreeSpace> DosFiles::disk_free_space(char letter) const {
    letter = (letter == 0 || letter == current_drive_code) ? current_drive : upper_ascii(letter);
    if (!drive_exists(letter)) return std::nullopt;
    if (auto scripted = scripted_free_space.find(letter); scripted != scripted_free_space.end())
        return scripted->second;
    // Ask about the drive's current directory: that is where output lands,
    // and on the host it may lie on another file system than the root.
    Path where;
    try {
        where = resolve(std::string(1, letter) + ":.");
    } catch (const PlatformError&) {
        where = drive_roots.at(letter);
    }
    struct statvfs info {};
    if (::statvfs(where.c_str(), &info) != 0) return free_space_for(0);
    return free_space_for(static_cast<uint64_t>(info.f_bavail) * info.f_frsize);
}

Path DosFiles::resolve(std::string_view dos_name) const { return look_up(dos_name).path; }

std::string DosFiles::as_typed(std::string_view dos_name) const {
    if (typed_spellings.empty()) return std::string(dos_name);
    const auto typed = typed_spellings.find(upper_cased(dos_name));
    return typed == typed_spellings.end() ? std::string(dos_name) : typed->second;
}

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
        std::optional<FoundEntry> entry = match_entry(listings, directory, component);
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

void DosFiles::forget_listings() { listings.clear(); }

namespace {

struct EntryChange {
    std::string name;
    bool present;
};

// Keeps a listed folder true to entries this object has just made or
// removed in it, with one look at the folder.
void note_changes(std::map<Path, DosFiles::FolderListing>& listings, const Path& folder_path,
                  std::initializer_list<EntryChange> changes) {
    const auto known = listings.find(folder_path);
    if (known == listings.end()) return;
    struct stat folder {};
    if (::stat(known->first.c_str(), &folder) != 0) {
        listings.erase(known);
        return;
    }
    for (const EntryChange& change : changes) {
        auto& names = known->second.entries[folded(change.name)];
        const auto at = std::find(names.begin(), names.end(), change.name);
        if (change.present && at == names.end()) names.push_back(change.name);
        if (!change.present && at != names.end()) names.erase(at);
    }
    stamp_listing(known->second, folder);
    known->second.own_change_ns = known->second.modified_ns;
}

}  // namespace

void DosFiles::note_entry(const Path& path, bool present) const {
    note_changes(listings, path.parent_path(), {{path.filename().string(), present}});
}

void DosFiles::note_move(const Path& from, const Path& to) const {
    if (from.parent_path() != to.parent_path()) {
        note_entry(from, false);
        note_entry(to, true);
        return;
    }
    note_changes(listings, from.parent_path(), {{from.filename().string(), false}, {to.filename().string(), true}});
}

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
                     static_cast<int64_t>(info.st_size),
                     static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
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

void DosFiles::name_new_files_after(std::string_view dos_name) { case_model = resolve(dos_name).filename().string(); }

namespace {

// What lstat tells of the entry, asked only when the look-up did not; 0 when
// nothing is there.
mode_t entry_mode(const DosFiles::HostEntry& entry) {
    return entry.mode ? *entry.mode : entry_mode(entry.path).value_or(nothing_there);
}

// Where a file of that name is, or is to be made in the case of the model.
DosFiles::HostEntry entry_to_create(const DosFiles& files, std::string_view dos_name) {
    DosFiles::HostEntry entry = files.look_up(dos_name);
    if (files.case_model.empty()) return entry;
    if (entry.mode ? *entry.mode != nothing_there : entry_exists(entry.path)) return entry;
    const std::string cased = cased_like(entry.path.filename().string(), files.case_model);
    if (cased != entry.path.filename()) entry = {entry.path.parent_path() / cased, std::nullopt};
    return entry;
}

int open_host_file(const DosFiles& files, std::string_view dos_name, int flags) {
    if (parse_dos_name(dos_name, files.current_drive).names_a_directory)
        fail(dos_error::file_not_found, dos_name, "no file name");
    Path path = (flags & O_CREAT) != 0 ? entry_to_create(files, dos_name).path : files.resolve(dos_name);
    // A file is written only where its name stands, never through a link;
    // opened without waiting, so that a named pipe cannot hang the open.
    if ((flags & O_ACCMODE) != O_RDONLY) flags |= O_NOFOLLOW;
    int descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, new_file_mode);
    if (descriptor < 0 && errno == ELOOP && (flags & O_NOFOLLOW) != 0)
        fail(dos_error::path_file_access_error, dos_name, symbolic_link_problem);
    if (descriptor < 0) fail_errno(error_for_errno(errno), dos_name, errno);
    if ((flags & O_CREAT) != 0) files.note_entry(path, true);
    // Reads and writes wait again; no other status flag was asked for.
    ::fcntl(descriptor, F_SETFL, 0);
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        fail(dos_error::path_file_access_error, dos_name, "is a directory");
    }
    return descriptor;
}

using OpenFiles = std::vector<DosFiles::OpenFile>;

// DOS hands out the lowest free handle.
FileHandle adopt(OpenFiles& open_files, int descriptor) {
    if (open_files.size() < first_file_handle) open_files.resize(first_file_handle);
    for (size_t handle = first_file_handle; handle < open_files.size(); ++handle) {
        if (open_files[handle].descriptor < 0) {
            open_files[handle] = {descriptor, 0};
            return static_cast<FileHandle>(handle);
        }
    }
    open_files.push_back({descriptor, 0});
    return static_cast<FileHandle>(open_files.size() - 1);
}

FileHandle named_handle(std::map<FileHandle, std::string>& handle_names, std::string_view dos_name, FileHandle handle) {
    handle_names[handle] = std::string(dos_name);
    return handle;
}

template <class Files>
auto& open_file_of(Files& open_files, FileHandle handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= open_files.size() || open_files[handle].descriptor < 0)
        throw PlatformError(dos_error::bad_file_number, "file handle " + std::to_string(handle) + " is not open");
    return open_files[handle];
}

[[noreturn]] void fail_handle(const std::map<FileHandle, std::string>& handle_names, FileHandle handle,
                              int errno_value) {
    auto named = handle_names.find(handle);
    fail_errno(error_for_errno(errno_value),
               named != handle_names.end() ? named->second : "file handle " + std::to_string(handle), errno_value);
}

}  // namespace

std::filesystem::path DosFiles::path_to_create(std::string_view dos_name) const {
    return entry_to_create(*this, dos_name).path;
}

FileHandle DosFiles::open_read(std::string_view dos_name, Links links) {
    const int flags = O_RDONLY | (links == Links::refuse ? O_NOFOLLOW : 0);
    return named_handle(handle_names, dos_name, adopt(open_files, open_host_file(*this, dos_name, flags)));
}

FileHandle DosFiles::create(std::string_view dos_name) {
    return named_handle(handle_names, dos_name,
                        adopt(open_files, open_host_file(*this, dos_name, O_RDWR | O_CREAT | O_TRUNC)));
}

namespace {

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Temporary files being written under a name, for the signal handler to
// remove. Changed only with the signals blocked, so that the handler never
// meets it half changed; never destroyed, so that a late signal still finds it.
std::vector<std::string>& temporaries_in_progress() {
    static auto* const paths = new std::vector<std::string>;
    return *paths;
}

void remove_temporaries_in_progress() {
    for (const std::string& path : temporaries_in_progress()) ::unlink(path.c_str());
}

void forget_temporary(const Path& temporary) {
    auto& paths = temporaries_in_progress();
    std::erase(paths, temporary.string());
}

// Every name that fits the file system gets a temporary name that fits as
// well: a fixed length, hidden, in the same folder (the rename that puts it
// in place never crosses file systems); mkostemp fills in the Xs.
constexpr const char* temporary_pattern = ".partial-XXXXXX";

// The mode bits a new version takes from the older one: its permissions,
// never a set-user, set-group or sticky bit.
constexpr mode_t permission_bits = 0777;

// Only a regular file is replaced: a link (to anything), device, pipe,
// socket or folder in its place is refused and left as it is.
std::optional<std::string> replacement_refusal(mode_t mode) {
    if (S_ISLNK(mode)) return std::string(symbolic_link_problem);
    if (S_ISREG(mode)) return std::nullopt;
    return "is " + std::string(kind_of(mode)) + ", not a regular file; left as it is";
}

// The refusal for what stands at the path now, if anything does.
std::optional<std::string> refusal_at(const Path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? replacement_refusal(info.st_mode) : std::nullopt;
}

Path folder_of(const Path& path) { return path.has_parent_path() ? path.parent_path() : Path("."); }

// A file made with O_TMPFILE has no name until it is linked in, so neither a
// kill -9 nor a failed write can leave it behind. It is linked in through
// /proc, which needs no privilege, so it is used only where /proc is there.
constexpr const char* own_descriptors = "/proc/self/fd/";

bool unnamed_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

int open_unnamed(const Path& folder, mode_t mode) {
    if (::access(own_descriptors, X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

int link_unnamed(int descriptor, const Path& name) {
    const std::string self = own_descriptors + std::to_string(descriptor);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// A hidden name in the folder, of the temporary names' pattern.
std::string hidden_name(const Path& folder) {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = (folder / temporary_pattern).string();
    const size_t random_letters =
        std::string_view(temporary_pattern).size() - std::string_view(temporary_pattern).find('X');
    std::array<uint8_t, 16> noise{};
    if (::getrandom(noise.data(), random_letters, 0) != static_cast<ssize_t>(random_letters)) return {};
    for (size_t i = 0; i < random_letters; ++i)
        name[name.size() - random_letters + i] = letters[noise[i] % letters.size()];
    return name;
}

// Puts an unnamed file at the target: linked straight in when the name is
// free, else linked under a hidden name and renamed over the older file.
// The signals are blocked meanwhile, so the hidden name never outlives a
// catchable one.
int put_unnamed_in_place(int descriptor, const Path& target) {
    int failure = link_unnamed(descriptor, target);
    for (int attempt = 0; failure == EEXIST && attempt < 100; ++attempt) {
        const std::string hidden = hidden_name(folder_of(target));
        if (hidden.empty()) return errno;
        failure = link_unnamed(descriptor, hidden);
        if (failure == 0 && ::rename(hidden.c_str(), target.c_str()) != 0) {
            failure = errno;
            ::unlink(hidden.c_str());
        }
    }
    return failure;
}

}  // namespace

HostReplacement begin_replacement(const Path& path, std::string_view name) {
    struct stat old {};
    const bool present = ::lstat(path.c_str(), &old) == 0;
    if (present)
        if (const auto refusal = replacement_refusal(old.st_mode))
            fail(dos_error::path_file_access_error, name, *refusal);
    const mode_t mode = present ? old.st_mode & permission_bits : new_file_mode & ~current_umask();
    HostReplacement replacement{{}, path, -1};
    const Path folder = folder_of(path);
    add_signal_cleanup(remove_temporaries_in_progress);
    const SignalBlock block;
    replacement.descriptor = open_unnamed(folder, mode);
    if (replacement.descriptor < 0) {
        if (!unnamed_files_unsupported(errno)) fail_errno(error_for_errno(errno), name, errno);
        std::string temporary = (folder / temporary_pattern).string();
        replacement.descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (replacement.descriptor < 0) fail_errno(error_for_errno(errno), name, errno);
        temporaries_in_progress().push_back(temporary);
        replacement.temporary = temporary;
    }
    ::fchmod(replacement.descriptor, mode);
    return replacement;
}

void finish_replacement(const HostReplacement& replacement, std::string_view name) {
    const SignalBlock block;
    // What took the file's place while it was written is no more replaced
    // than what stood there at first.
    const std::optional<std::string> refusal = refusal_at(replacement.target);
    int failure = 0;
    if (replacement.temporary.empty()) {
        if (!refusal) failure = put_unnamed_in_place(replacement.descriptor, replacement.target);
        ::close(replacement.descriptor);
    } else {
        failure = ::close(replacement.descriptor) == 0 ? 0 : errno;
        if (failure == 0 && !refusal && ::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0)
            failure = errno;
        if (failure != 0 || refusal) ::unlink(replacement.temporary.c_str());
        forget_temporary(replacement.temporary);
    }
    if (refusal) fail(dos_error::path_file_access_error, name, *refusal);
    if (failure != 0) fail_errno(error_for_errno(failure), name, failure);
}

void abandon_replacement(const HostReplacement& replacement) {
    const SignalBlock block;
    ::close(replacement.descriptor);
    if (replacement.temporary.empty()) return;
    ::unlink(replacement.temporary.c_str());
    forget_temporary(replacement.temporary);
}

FileHandle DosFiles::create_replacement(std::string_view dos_name) {
    if (parse_dos_name(dos_name, current_drive).names_a_directory)
        fail(dos_error::file_not_found, dos_name, "no file name");
    const HostEntry entry = entry_to_create(*this, dos_name);
    // Refused where writing over it would be refused; a link is refused
    // below, without being opened.
    if (S_ISREG(entry_mode(entry))) ::close(open_host_file(*this, dos_name, O_WRONLY));
    const HostReplacement replacement = begin_replacement(entry.path, dos_name);
    if (!replacement.temporary.empty()) note_entry(replacement.temporary, true);
    const FileHandle handle = named_handle(handle_names, dos_name, adopt(open_files, replacement.descriptor));
    replacements[handle] = replacement;
    return handle;
}

void DosFiles::commit_replacement(FileHandle handle) {
    open_file_of(open_files, handle);
    auto found = replacements.find(handle);
    if (found == replacements.end())
        throw PlatformError(dos_error::bad_file_number, "file handle " + std::to_string(handle) + " replaces nothing");
    const HostReplacement replacement = found->second;
    replacements.erase(found);
    open_files[handle].descriptor = -1;
    try {
        finish_replacement(replacement, replacement.target.string());
    } catch (const PlatformError&) {
        if (!replacement.temporary.empty()) note_entry(replacement.temporary, false);  // gone, the target as it was
        throw;
    }
    if (replacement.temporary.empty())
        note_entry(replacement.target, true);
    else
        note_move(replacement.temporary, replacement.target);
}

size_t DosFiles::read(FileHandle handle, uint8_t* destination, size_t count) {
    OpenFile& file = open_file_of(open_files, handle);
    size_t done = 0;
    while (done < count) {
        ssize_t got = ::read(file.descriptor, destination + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail_handle(handle_names, handle, errno);
        if (got == 0) break;  // the end of the file
        done += static_cast<size_t>(got);
        file.position += got;
    }
    return done;
}

std::vector<uint8_t> DosFiles::read(FileHandle handle, size_t count) {
    std::vector<uint8_t> bytes(count);
    bytes.resize(read(handle, bytes.data(), count));
    return bytes;
}

void DosFiles::write(FileHandle handle, const uint8_t* source, size_t count) {
    OpenFile& file = open_file_of(open_files, handle);
    size_t done = 0;
    while (done < count) {
        ssize_t put = ::write(file.descriptor, source + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail_handle(handle_names, handle, errno);
        if (put == 0) fail_handle(handle_names, handle, ENOSPC);
        done += static_cast<size_t>(put);
        file.position += put;
    }
}

void DosFiles::write(FileHandle handle, const std::vector<uint8_t>& bytes) {
    write(handle, bytes.data(), bytes.size());
}

int64_t DosFiles::seek(FileHandle handle, int64_t position) {
    OpenFile& file = open_file_of(open_files, handle);
    if (position < 0)
        throw PlatformError(dos_error::bad_record_number,
                            "file position " + std::to_string(position) + " is before the start");
    off_t reached = ::lseek(file.descriptor, static_cast<off_t>(position), SEEK_SET);
    if (reached < 0) fail_handle(handle_names, handle, errno);
    file.position = reached;
    return reached;
}

int64_t DosFiles::tell(FileHandle handle) const { return open_file_of(open_files, handle).position; }

int64_t DosFiles::size(FileHandle handle) const {
    struct stat info {};
    if (::fstat(open_file_of(open_files, handle).descriptor, &info) != 0) fail_handle(handle_names, handle, errno);
    return info.st_size;
}

void DosFiles::close(FileHandle handle) {
    const int descriptor = std::exchange(open_file_of(open_files, handle).descriptor, -1);
    if (auto found = replacements.find(handle); found != replacements.end()) {
        abandon_replacement(found->second);
        note_entry(found->second.temporary, false);
        replacements.erase(found);
    } else {
        ::close(descriptor);
    }
}

void DosFiles::close_all() {
    for (const auto& [handle, replacement] : replacements) {
        abandon_replacement(replacement);
        note_entry(replacement.temporary, false);
        open_files[handle].descriptor = -1;
    }
    replacements.clear();
    for (OpenFile& file : open_files) {
        if (file.descriptor >= 0) ::close(file.descriptor);
        file.descriptor = -1;
    }
    handle_names.clear();
}

namespace {

// Renames without ever replacing the target, atomically where the file
// system allows it.
int rename_no_replace(const Path& from, const Path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (entry_exists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void DosFiles::rename(std::string_view old_name, std::string_view new_name) {
    Path from = resolve(old_name);
    Path to = resolve(new_name);
    if (parse_dos_name(old_name, current_drive).drive != parse_dos_name(new_name, current_drive).drive)
        fail(dos_error::rename_across_disks, new_name, "is on another drive");
    if (!entry_exists(from)) fail(dos_error::file_not_found, old_name, "file not found");
    if (entry_exists(to)) fail(dos_error::file_already_exists, new_name, "file already exists");
    int failure = rename_no_replace(from, to);
    if (failure == 0) {
        note_move(from, to);
        return;
    }
    switch (failure) {
        case ENOENT: fail(dos_error::file_not_found, old_name, "file not found");
        case EEXIST:
        case ENOTEMPTY: fail(dos_error::file_already_exists, new_name, "file already exists");
        case EXDEV: fail_errno(dos_error::rename_across_disks, new_name, failure);
        case ENOTDIR: fail_errno(dos_error::path_not_found, new_name, failure);
        case EACCES:
        case EPERM:
        case EROFS: fail_errno(dos_error::path_file_access_error, old_name, failure);
        default: fail_errno(dos_error::illegal_function_call, old_name, failure);
    }
}

std::vector<std::string> DosFiles::find_files(std::string_view dos_pattern,
                                              std::vector<PassedOver>* passed_over) const {
    DosName name = parse_dos_name(dos_pattern, current_drive);
    if (name.names_a_directory) return {};
    std::string pattern = name.components.back();
    std::string directory_part(dos_pattern.substr(0, dos_pattern.size() - pattern.size()));
    Path directory = resolve(directory_part);
    struct stat folder {};
    if (::stat(directory.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        fail(dos_error::path_not_found, dos_pattern, "path not found");
    const std::vector<std::string> entries = directory_entries(directory);
    keep_listing(listings, directory, folder, entries);  // the names found are looked up next
    // A name given in full that is there as given is the one meant, not
    // its twins in other cases.
    if (pattern.find_first_of("*?") == std::string::npos) {
        const std::string exact = host_name_from_dos(pattern);
        if (std::find(entries.begin(), entries.end(), exact) != entries.end() && names_regular_file(directory / exact))
            return {pattern};
    }
    std::vector<std::string> found;
    for (const std::string& entry : entries) {
        const std::optional<std::string> dos_entry = dos_name_from_host(entry);
        // A name without a DOS form is told of where it would have matched.
        if (!wildcard_matches(pattern, dos_entry ? *dos_entry : utf8_to_cp437(entry))) continue;
        if (!names_regular_file(directory / entry)) continue;
        // Joined to the folder, a "\\" in a listed name would lead out of it.
        const char* reason = !dos_entry                              ? no_dos_form_reason
                             : entry.find('\\') != std::string::npos ? separator_in_name_reason
                                                                     : nullptr;
        if (!reason)
            found.push_back(*dos_entry);
        else if (passed_over)
            passed_over->push_back({(directory / entry).string(), reason});
    }
    return found;
}

}  // namespace platform
