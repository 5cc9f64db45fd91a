#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/dos/dos_names.h"
#include "platform/dos/files.h"
#include "platform/dos/host_entries.h"
#include "platform/dos/host_failures.h"
#include "platform/host/code_page.h"
#include "platform/host/error.h"

namespace platform {

namespace {

// Renames without ever replacing the target, atomically where the file
// system allows it.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (entry_exists(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void DosFiles::rename(std::string_view old_name, std::string_view new_name) {
    std::filesystem::path from = resolve(old_name);
    std::filesystem::path to = resolve(new_name);
    if (parse_dos_name(old_name, current_drive).drive != parse_dos_name(new_name, current_drive).drive)
        fail(dos_error::rename_across_disks, new_name, "is on another drive");
    if (!entry_exists(from)) fail(dos_error::file_not_found, old_name, "file not found");
    if (entry_exists(to)) fail(dos_error::file_already_exists, new_name, "file already exists");
    int failure = rename_no_replace(from, to);
    if (failure == 0) {
        listings.note_move(from, to);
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
    std::filesystem::path directory = resolve(directory_part);
    struct stat folder {};
    if (::stat(directory.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        fail(dos_error::path_not_found, dos_pattern, "path not found");
    const std::vector<std::string> entries = directory_entries(directory);
    listings.keep(directory, folder, entries);  // the names found are looked up next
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
