#include "platform/dos/folder_listings.h"

#include <dirent.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/dos/dos_names.h"
#include "platform/dos/host_entries.h"

namespace platform {

std::vector<std::string> directory_entries(const std::filesystem::path& directory) {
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

FolderListings::FolderStamp FolderListings::stamp_of(const struct stat& folder) {
    return {static_cast<uint64_t>(folder.st_dev), static_cast<uint64_t>(folder.st_ino), modified_ns(folder)};
}

const FolderListings::Listing& FolderListings::kept(const std::filesystem::path& directory, const struct stat& folder,
                                                    const std::vector<std::string>& entries) {
    Listing listing{stamp_of(folder), {}};
    for (const std::string& entry : entries) listing.entries[folded(entry)].push_back(entry);
    return listings[directory] = std::move(listing);
}

void FolderListings::keep(const std::filesystem::path& directory, const struct stat& folder,
                          const std::vector<std::string>& entries) {
    kept(directory, folder, entries);
}

// The folder's entries, listed again only when the folder has changed since;
// its status is asked unless it was just seen.
const FolderListings::Listing& FolderListings::listing_of(const std::filesystem::path& directory,
                                                          const struct stat* seen) {
    static const Listing no_folder;
    struct stat folder {};
    if (seen)
        folder = *seen;
    else if (::stat(directory.c_str(), &folder) != 0)
        return no_folder;
    const auto known = listings.find(directory);
    if (known != listings.end() && known->second.stamp == stamp_of(folder)) return known->second;
    return kept(directory, folder, directory_entries(directory));
}

std::optional<FolderListings::Found> FolderListings::entry_like(const std::filesystem::path& directory,
                                                                const std::string& component, const struct stat* seen) {
    if (const auto known = listings.find(directory); known != listings.end()) {
        const auto found = known->second.entries.find(folded(component));
        if (found != known->second.entries.end() && !found->second.empty())
            if (const auto mode = entry_mode(directory / found->second.front()))
                return Found{found->second.front(), *mode};
    }
    const auto& entries = listing_of(directory, seen).entries;
    const auto found = entries.find(folded(component));
    if (found == entries.end() || found->second.empty()) return std::nullopt;
    return Found{found->second.front()};
}

// One look at the folder stamps the listing with the run's own change.
void FolderListings::note_changes(const std::filesystem::path& folder_path,
                                  std::initializer_list<EntryChange> changes) {
    const auto known = listings.find(folder_path);
    if (known == listings.end()) return;
    struct stat folder {};
    if (::stat(known->first.c_str(), &folder) != 0) {
        listings.erase(known);
        return;
    }
    Listing& listing = known->second;
    for (const EntryChange& change : changes) {
        auto& names = listing.entries[folded(change.name)];
        const auto at = std::find(names.begin(), names.end(), change.name);
        if (change.present && at == names.end()) names.push_back(change.name);
        if (!change.present && at != names.end()) names.erase(at);
    }
    listing.stamp = stamp_of(folder);
}

void FolderListings::note_entry(const std::filesystem::path& path, bool present) {
    note_changes(path.parent_path(), {{path.filename().string(), present}});
}

void FolderListings::note_move(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (from.parent_path() != to.parent_path()) {
        note_entry(from, false);
        note_entry(to, true);
        return;
    }
    note_changes(from.parent_path(), {{from.filename().string(), false}, {to.filename().string(), true}});
}

void FolderListings::forget() { listings.clear(); }

}  // namespace platform
