// Failures of platform operations, numbered as the DOS run-time errors that
// the programs report.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

namespace dos_error {
constexpr int illegal_function_call = 5;
constexpr int out_of_memory = 7;
constexpr int subscript_out_of_range = 9;
constexpr int bad_file_number = 52;
constexpr int file_not_found = 53;
constexpr int device_io_error = 57;
constexpr int file_already_exists = 58;
constexpr int disk_full = 61;
constexpr int bad_record_number = 63;
constexpr int too_many_files = 67;
constexpr int device_unavailable = 68;
constexpr int rename_across_disks = 74;
constexpr int path_file_access_error = 75;
constexpr int path_not_found = 76;
}  // namespace dos_error

// What each number means, for a reason that has no words of its own.
constexpr const char* dos_error_meaning(int number) {
    switch (number) {
        case dos_error::illegal_function_call: return "illegal function call";
        case dos_error::out_of_memory: return "out of memory";
        case dos_error::subscript_out_of_range: return "subscript out of range";
        case dos_error::bad_file_number: return "bad file number";
        case dos_error::file_not_found: return "file not found";
        case dos_error::device_io_error: return "device I/O error";
        case dos_error::file_already_exists: return "file already exists";
        case dos_error::disk_full: return "disk full";
        case dos_error::bad_record_number: return "bad record number";
        case dos_error::too_many_files: return "too many files";
        case dos_error::device_unavailable: return "device unavailable";
        case dos_error::rename_across_disks: return "rename across disks";
        case dos_error::path_file_access_error: return "path/file access error";
        case dos_error::path_not_found: return "path not found";
        default: return "run-time error";
    }
}

// What the host said travels with the number: the name the program used and
// the host's reason ("PIC.GIF", "Permission denied").
struct PlatformError : std::runtime_error {
    PlatformError(int number, const std::string& what) : std::runtime_error(what), number(number), reason(what) {}
    PlatformError(int number, const std::string& name, const std::string& reason)
        : std::runtime_error(name.empty() ? reason : name + ": " + reason),
          number(number),
          name(name),
          reason(reason) {}
    int number;
    std::string name;
    std::string reason;
    int host_errno = 0;  // what the host said, when it was the host that failed
};

// What to do about a failure the host caused rather than the program, for
// standard error: the trap's screen asks for the number to be reported,
// which would not help. Empty for the others.
std::string host_advice(int number, int host_errno);
// The host's reason, and what to do about it where there is advice.
std::string advised_reason(const PlatformError& error);

}  // namespace platform
