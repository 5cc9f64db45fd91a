// The converter's file names: canonical_path of a file argument, the DOS
// wildcard match of its last part, and the directory search that the file
// loop makes with it. The first byte chooses the current drive and its
// current directory; the rest is the argument, then (after a 0 byte) a file
// name to match against it.
//
// A canonical path is absolute, in the case given, free of "." and ".." and of empty
// parts, and canonical again; a pattern without wildcards matches only its
// own name; the search finds exactly the matching regular files.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_folder.h"
#include "ham/dos_path.h"
#include "ham/file_loop.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::array<std::string_view, 5> current_directories{"", "PICS", "PICS\\OLD", "pics\\old\\", "NONE\\HERE"};
const std::array<std::string_view, 9> picture_names{"PIC.DAD", "pic.iff", "A.B.C",     "NOEXT",  "LONGNAME.EXTENSION",
                                                    "x.",      ".hidden", "Mixed.Dad", "PIC.GIF"};

// The tree the searches run in, made once: C:\PICS\OLD with pictures at
// each level, and a folder that looks like a picture.
fs::path make_tree() {
    const fs::path root = fuzz::fuzz_folder().path / "C";
    for (const fs::path& folder : {root, root / "PICS", root / "PICS" / "OLD"}) {
        fs::create_directories(folder);
        for (std::string_view name : picture_names) test_support::write_text(folder / name, name);
    }
    fs::create_directories(root / "PICS" / "DIR.DAD");
    return root;
}

// The C library's case folding, in the "C" locale: ASCII letters only.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// A name without an extension matches a pattern ending in "." and one
// without a dot alike.
std::string_view without_final_dot(std::string_view name) {
    if (!name.empty() && name.back() == '.' && name.find('.') == name.size() - 1) name.remove_suffix(1);
    return name;
}

void check_canonical(platform::DosFiles& files, const std::string& argument, const std::string& path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\' || path[0] < 'A' || path[0] > 'Z')
        fuzz::fail("not an absolute path: " + path);
    if (path.find("\\\\") != std::string::npos) fuzz::fail("an empty part: " + path);
    for (std::string_view part : {"\\.\\", "\\..\\"})
        if (path.find(part) != std::string::npos) fuzz::fail("a dot part: " + path);
    for (std::string_view end : {"\\.", "\\.."})
        if (path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0)
            fuzz::fail("ends in a dot part: " + path);
    // A path that names a folder ends in "\\", which the next round drops.
    std::string folder_free = path;
    if (folder_free.size() > 3 && folder_free.back() == '\\') folder_free.pop_back();
    const auto again = dad::canonical_path(files, path);
    if (!again || *again != folder_free) fuzz::fail("not canonical again: " + argument + " -> " + path);
}

void check_match(std::string_view pattern, std::string_view name) {
    const bool matches = platform::wildcard_matches(pattern, name);
    if (pattern.find_first_of("*?") == std::string_view::npos &&
        matches != same_ignoring_case(without_final_dot(pattern), without_final_dot(name)))
        fuzz::fail("a plain pattern " + std::string(pattern) + " against " + std::string(name));
    if (platform::wildcard_matches("*.*", name) != true) fuzz::fail("*.* misses " + std::string(name));
}

// The search gives exactly the regular files of the folder that match.
void check_search(platform::DosFiles& files, const std::string& path) {
    dad::DosPathParts parts = dad::split_path(path);
    if (parts.extension.empty()) parts.extension = ".*";
    const std::string pattern = parts.base + parts.extension;
    std::vector<std::string> found;
    fs::path folder;
    try {
        found = files.find_files(dad::join_path(parts));
        folder = files.resolve(parts.drive + parts.directory + ".");
    } catch (const platform::PlatformError&) {
        return;
    }
    std::set<std::string> expected;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.is_regular_file() && platform::wildcard_matches(pattern, entry.path().filename().string()))
            expected.insert(entry.path().filename().string());
    // A plain name that is there exactly as given matches only itself.
    if (pattern.find_first_of("*?") == std::string::npos && expected.count(pattern) != 0) expected = {pattern};
    if (std::set<std::string>(found.begin(), found.end()) != expected || found.size() != expected.size())
        fuzz::fail("the search for " + path + " found other files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path root = make_tree();
    if (size < 1) return 0;
    platform::DosFiles files;
    files.add_drive('C', root);
    files.add_drive('A', root / "PICS");
    files.select_drive(data[0] & 1 ? 'A' : 'C');
    files.set_current_directory('C', std::string(current_directories[(data[0] >> 1) % current_directories.size()]));
    files.set_current_directory('A', std::string(current_directories[(data[0] >> 4) % current_directories.size()]));

    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    const std::string argument(rest.substr(0, split));
    const std::string_view name = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

    const auto path = dad::canonical_path(files, argument);
    if (path) {
        check_canonical(files, argument, *path);
        check_search(files, *path);
        check_match(dad::split_path(*path).base + dad::split_path(*path).extension, name);
    }
    check_match(argument, name);
    return 0;
}
