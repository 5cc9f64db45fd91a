// The folders listed so far, to find a name that is not there as given
// among the entries that differ from it only in case, and each folder as it
// stood then (or after this object's own change to it). Modification times
// come in coarse steps, so a listing is trusted only when the folder had
// not changed for a while when it was taken, or when the last change was
// this object's own. One that is not is taken again, unless it is only a
// moment old: a run asks about the name it writes twice within
// milliseconds (before it asks whether to write over it, and when it writes
// it), and what it found the first time is what the answer was given on.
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
        int64_t own_change_ns = -1;  // the modification time after this object's last change
        int64_t listed_ns = 0;       // when it was taken, by the host's clock
        bool trusted = false;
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
