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

#include "platform/host/error.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

using FileHandle = int;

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

// A new version of a host file, written beside it and put in its place
// whole: as a file with no name (O_TMPFILE) where the file system allows
// it, which nothing can leave behind, else under a short hidden temporary
// name (so every name that fits the file system can be written) that a
// signal ending the program removes. Only a regular file or a new name is
// replaced: anything else, a symbolic link to a file included, is refused
// with 75 and left as it is, also when it took the name while the new
// version was written. The permissions of a replaced file pass to the new
// one (never a set-user, set-group or sticky bit); a new one gets 0666
// less the umask.
struct HostReplacement {
    std::filesystem::path temporary;  // empty while the file has no name
    std::filesystem::path target;
    int descriptor = -1;  // of the temporary file, open for writing
};
// Messages begin with the name given, unless it is empty.
HostReplacement begin_replacement(const std::filesystem::path& path, std::string_view name);
// Closes the temporary file and puts it in place; on failure it goes.
void finish_replacement(const HostReplacement& replacement, std::string_view name);
// Closes the temporary file and removes it.
void abandon_replacement(const HostReplacement& replacement);

struct DosFiles {
    DosFiles() = default;
    ~DosFiles();  // closes what is still open
    DosFiles(DosFiles&& other) noexcept;
    DosFiles& operator=(DosFiles&& other) noexcept;
    DosFiles(const DosFiles&) = delete;
    DosFiles& operator=(const DosFiles&) = delete;

    // Drives. Letters are upper case 'A'..'Z'.
    std::map<char, std::filesystem::path> drive_roots;
    // Current directory of each drive, DOS style without the leading "\"
    // ("GIF\PICS"; empty for the root).
    std::map<char, std::string> current_directories;
    char current_drive = 'C';
    // Scripted machines report these instead of asking statvfs.
    std::map<char, FreeSpace> scripted_free_space;

    // Where a drive's current directory is on the host, as the host spells
    // it; relative names, and full names through it, start there.
    std::map<char, std::filesystem::path> host_current_directories;

    // The host machine: C: at "/", current, with the working directory.
    static DosFiles host();

    // Drive operations (DOS 19h, 0Eh, 47h, 36h).
    char get_current_drive() const;
    // Makes the drive current when it exists; returns the number of drives.
    int select_drive(char letter);
    bool drive_exists(char letter) const;
    std::string current_directory(char letter) const;
    // Drive 0 or '@' is the current drive; nullopt for a drive that does not exist.
    std::optional<FreeSpace> disk_free_space(char letter) const;

    // Names as the user typed them, by their upper-case DOS form: a program
    // that upper-cases its command tail still finds a file that is there in
    // exactly the case typed before its twins in other cases.
    std::map<std::string, std::string> typed_spellings;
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
    HostEntry look_up(std::string_view dos_name) const;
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
    std::string case_model;  // host name of that file; empty: names as given

    // A folder's entries by their lower-case names, in the order the host
    // lists them, and the folder as it stood then (or after this object's
    // own change to it). Modification times come in coarse steps, so a
    // listing is trusted only when the folder had not changed for a while
    // when it was taken, or when the last change was this object's own.
    // One that is not is taken again, unless it is only a moment old: a
    // run asks about the name it writes twice within milliseconds (before
    // it asks whether to write over it, and when it writes it), and what
    // it found the first time is what the answer was given on.
    struct FolderListing {
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t modified_ns = 0;
        int64_t own_change_ns = -1;  // the modification time after this object's last change
        int64_t listed_ns = 0;       // when it was taken, by the host's clock
        bool trusted = false;
        std::unordered_map<std::string, std::vector<std::string>> entries;
    };
    mutable std::map<std::filesystem::path, FolderListing> listings;
    // Keeps a listed folder true to an entry this object has just made or removed.
    void note_entry(const std::filesystem::path& path, bool present) const;
    // The same for an entry moved from one name to the other.
    void note_move(const std::filesystem::path& from, const std::filesystem::path& to) const;

    // What a handle stands for. Only the operations below move the host
    // descriptor's position, so it is known without asking the host.
    struct OpenFile {
        int descriptor = -1;  // -1 when the handle is free
        int64_t position = 0;
    };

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
    // Handles are given out and taken back only by the operations above.
    std::vector<OpenFile> open_files;  // indexed by handle
    // Replacements not yet committed, by handle.
    std::map<FileHandle, HostReplacement> replacements;
    // The name each handle was opened under, for the reasons of its failures.
    std::map<FileHandle, std::string> handle_names;
};

constexpr const char* separator_in_name_reason =
    "holds a \"\\\", which a DOS name takes for a folder separator; rename the file";

// DOS wildcard matching of a file name, case-insensitively, the name and the
// extension (after the last ".") each on its own: "*" takes the rest of its
// part, "?" one character or none at the end of its part.
bool wildcard_matches(std::string_view pattern, std::string_view name);

// A new file's host name in the case of model's (see name_new_files_after).
std::string cased_like(std::string_view name, std::string_view model);

constexpr uint16_t bytes_per_sector = 512;
constexpr uint16_t largest_sectors_per_cluster = 128;
// How DOS reports a number of free bytes: the smallest power-of-two cluster
// that keeps the cluster count within 16 bits (clamped when even 128 sectors
// are not enough).
FreeSpace free_space_for(uint64_t free_bytes);

}  // namespace platform
