// DOS files and drives on the host file system.
//
// Programs use DOS names: "\" and "/" both separate components, an optional
// "X:" names a drive, a name without a leading separator is relative to the
// drive's current directory. Each existing component is matched against the
// host directory case-insensitively (an exact match wins); a file that is
// created gets its last component exactly as given. Drive letters map to host
// folders; the host machine has only C:, rooted at "/", with the working
// directory as its current directory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/folder_listings.h"
#include "platform/dos/handle_table.h"

namespace platform {

// What DOS function 36h reports: free bytes are the product of the three.
struct FreeSpace {
    uint16_t sectors_per_cluster = 0;
    uint16_t free_clusters = 0;
    uint16_t bytes_per_sector = 0;
};

// What tells one version of a file from another: a file put in the place of
// an older one is another file, and one written over in place has a later time.
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

class DosFiles {
public:
    // The host machine: C: at "/", current, with the working directory.
    static DosFiles host();

    // A machine of its own (tests): drives at host folders, letters upper
    // case 'A'..'Z', each current directory at the root until it is set,
    // DOS style without the leading "\" ("GIF\PICS").
    void add_drive(char letter, std::filesystem::path root);
    void set_current_directory(char letter, std::string dos_directory);
    // What the drive reports instead of asking statvfs.
    void script_free_space(char letter, FreeSpace space);
    int drive_count() const;
    std::optional<std::filesystem::path> drive_root(char letter) const;

    // Drive operations (DOS 19h, 0Eh, 47h, 36h).
    char get_current_drive() const;
    // Makes the drive current when it exists; returns the number of drives.
    int select_drive(char letter);
    bool drive_exists(char letter) const;
    std::string current_directory(char letter) const;
    // Drive 0 or '@' is the current drive; nullopt for a drive that does not exist.
    std::optional<FreeSpace> disk_free_space(char letter) const;

    // The name as the user typed it, for its upper-case DOS form: a program
    // that upper-cases its command tail still finds a file that is there in
    // exactly the case typed before its twins in other cases.
    void remember_spelling(std::string dos_name, std::string typed);
    // The name as typed when it was, else as given.
    std::string as_typed(std::string_view dos_name) const;

    // Maps a DOS name onto the host path it names; throws PlatformError 76
    // when a directory on the way does not exist (or 68 for an unknown drive).
    // The last component need not exist. A component is first tried as it
    // stands; only a name that is not there is looked up among the folder's
    // entries, listed once and kept while the folder stays as it was.
    std::filesystem::path resolve(std::string_view dos_name) const;
    // The same, with what lstat told of that path on the way there, so that
    // it need not be asked again: nullopt when it was not asked, 0 when
    // nothing was there.
    struct HostEntry {
        std::filesystem::path path;
        std::optional<mode_t> mode;
    };
    HostEntry look_up(std::string_view given_name) const;
    // Forgets the folders listed so far: another program may have changed
    // them in ways their modification times do not tell.
    void forget_listings();
    // What the name is when it is there and no regular file, through links
    // ("a named pipe (FIFO)", "a symbolic link to a character device").
    std::optional<std::string> odd_kind(std::string_view dos_name) const;
    // The DOS name of a host path, on the drive whose folder holds it;
    // nothing when no drive does or a component holds a "\".
    std::optional<std::string> dos_name_of(const std::filesystem::path& host_path) const;
    // True when the file can be opened for reading.
    bool file_exists(std::string_view dos_name) const;
    // The stamp of the regular file of that name; nothing when there is none.
    std::optional<FileStamp> stamp(std::string_view dos_name) const;

    // New files take the case of the file they are made from: after this,
    // a file created under a name that matches no entry gets the stem of
    // that file as the host names it when the two stems differ only in case,
    // and the letters of its extension in the case of that file's extension
    // (PIC.GIF made after pic.lbm is pic.gif, after Ham.iff Ham.gif).
    void name_new_files_after(std::string_view dos_name);
    // The host path a file created under the name gets: the file there, or
    // the new one in the case those rules give.
    std::filesystem::path path_to_create(std::string_view dos_name) const;
    // The host name of that file; empty: names as given.
    const std::string& case_model() const;

    // File operations on DOS handles. Failures throw PlatformError with
    // 53 (no such file), 76 (no such path), 75 (access denied), 61 (disk full).
    // A file is read through a link to it unless the link is refused (75):
    // a file that is to be put back greyed is read only where its name stands.
    enum class Links { follow, refuse };
    FileHandle open_read(std::string_view dos_name, Links links = Links::follow);
    // Creates the file, or empties an existing one; a link at the name is
    // refused with 75, as by every write.
    FileHandle create(std::string_view dos_name);
    // A new version of a file, written under a temporary name beside it and
    // put in the file's place only by commit_replacement, so that a write that
    // fails part-way neither loses an older file nor leaves part of the new
    // one. Refused as create would refuse the name, and with 75 when the name
    // is (or links to) anything but a regular file, which is never touched.
    // Closing the handle without a commit (close_all included) removes what
    // was written, and so does a signal that ends the program.
    FileHandle create_replacement(std::string_view dos_name);
    void commit_replacement(FileHandle handle);
    // At the end of the file fewer bytes come back, without an error.
    size_t read(FileHandle handle, uint8_t* destination, size_t count);
    std::vector<uint8_t> read(FileHandle handle, size_t count);
    void write(FileHandle handle, const uint8_t* source, size_t count);
    void write(FileHandle handle, const std::vector<uint8_t>& bytes);
    int64_t seek(FileHandle handle, int64_t position);  // from the start; returns it
    int64_t tell(FileHandle handle) const;
    int64_t size(FileHandle handle) const;
    void close(FileHandle handle);
    void close_all();

    // DOS 56h: fails with 53, 76, 58 (target exists, never replaced), 74,
    // 75 (the folder may not be written) or 5.
    void rename(std::string_view old_name, std::string_view new_name);

    // Find first/next: the names (as stored on the host, in their DOS form)
    // of the regular files matching the DOS pattern's last component ("*"
    // and "?", case-insensitive), in directory order; a name without
    // wildcards that is there exactly as given matches only itself. The
    // directory part is resolved as above. Files whose names have no DOS
    // form, or hold a "\" that would make them another path, are left out,
    // and listed with the reason in passed_over when it is given.
    struct PassedOver {
        std::string host_path;
        std::string_view reason;
        bool operator==(const PassedOver&) const = default;
    };
    std::vector<std::string> find_files(std::string_view dos_pattern,
                                        std::vector<PassedOver>* passed_over = nullptr) const;

private:
    // The host entry a file created under the name gets (see path_to_create).
    HostEntry entry_to_create(std::string_view dos_name) const;
    // A descriptor for the file; one created is noted in its folder's listing.
    int open_host_file(std::string_view dos_name, int flags);

    std::map<char, std::filesystem::path> drive_roots;
    // Each drive's current directory, DOS style.
    std::map<char, std::string> current_directories;
    char current_drive = 'C';
    std::map<char, FreeSpace> scripted_free_space;
    // Where a drive's current directory is on the host, as the host spells
    // it; relative names, and full names through it, start there.
    std::map<char, std::filesystem::path> host_current_directories;
    // By upper-case DOS form.
    std::map<std::string, std::string> typed_spellings;
    std::string new_file_case_model;
    // Asked while names are looked up, which changes nothing else.
    mutable FolderListings listings;
    HandleTable handles;
};

constexpr const char* separator_in_name_reason =
    "holds a \"\\\", which a DOS name takes for a folder separator; rename the file";

constexpr uint16_t bytes_per_sector = 512;
constexpr uint16_t largest_sectors_per_cluster = 128;
// How DOS reports a number of free bytes: the smallest power-of-two cluster
// that keeps the cluster count within 16 bits (clamped when even 128 sectors
// are not enough).
FreeSpace free_space_for(uint64_t free_bytes);

}  // namespace platform
