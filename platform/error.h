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

struct PlatformError : std::runtime_error {
    PlatformError(int number, const std::string& what) : std::runtime_error(what), number(number) {}
    int number;
};

}  // namespace platform
