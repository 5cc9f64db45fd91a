// The folders a run has listed, to find a name that is not there as given
// among the entries that differ from it only in case. A folder is listed
// once a run: its listing answers while the folder's device, inode and
// modification time are as they were when it was listed, or as the run's
// own last change left them (the change is written into the listing). What
// another program changes shows in the folder's time, unless it falls within
// the same step of the host's clock as the listing; after a child program
// has written in the folders, the run forgets them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class FolderListings {
public:
    // An entry found by its name in either case, as the host spells it, with
    // what lstat told of it when it was looked at (0 when it was only listed).
    struct Found {
        std::string name;
        mode_t mode = 0;
    };
    // The entry of directory that differs from component only in case: the
    // first the host lists. An entry found so before is taken again while it
    // is there: only a name that matches nothing needs the folder as it
    // stands now. seen is the folder's status when it was just asked.
    std::optional<Found> entry_like(const std::filesystem::path& directory, const std::string& component,
                                    const struct stat* seen = nullptr);
    // Keeps the entries of a folder listed just after it had this status, so
    // that a change made while listing shows next time.
    void keep(const std::filesystem::path& directory, const struct stat& folder,
              const std::vector<std::string>& entries);
    // Keeps a listed folder true to an entry the run has just made or removed.
    void note_entry(const std::filesystem::path& path, bool present);
    // The same for an entry moved from one name to the other.
    void note_move(const std::filesystem::path& from, const std::filesystem::path& to);
    // Another program may have changed the folders in ways their times do not tell.
    void forget();

private:
    // The folder as it stood: the listing answers while it stands so.
    struct FolderStamp {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t modified_ns = 0;
        bool operator==(const FolderStamp&) const = default;
    };
    struct Listing {
        FolderStamp stamp;
        // By lower-case name, each name's entries in the order the host lists them.
        std::unordered_map<std::string, std::vector<std::string>> entries;
    };
    static FolderStamp stamp_of(const struct stat& folder);
    struct EntryChange {
        std::string name;
        bool present;
    };
    const Listing& kept(const std::filesystem::path& directory, const struct stat& folder,
                        const std::vector<std::string>& entries);
    const Listing& listing_of(const std::filesystem::path& directory, const struct stat* seen);
    void note_changes(const std::filesystem::path& folder_path, std::initializer_list<EntryChange> changes);

    std::map<std::filesystem::path, Listing> listings;
};

// The entries of a host directory, in the order the host lists them.
std::vector<std::string> directory_entries(const std::filesystem::path& directory);

}  // namespace platform
