/*
 * Cuts a DOS path into four parts without dropping a character, so join_path gives back exactly
 * what split_path was given.
 */
#include "ham/dos_path.h"

namespace dad {

DosPathParts split_path(std::string_view path) {
    DosPathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    const size_t last_separator = path.find_last_of("\\/");
    if (last_separator != std::string_view::npos) {
        parts.directory = std::string(path.substr(0, last_separator + 1));
        path.remove_prefix(last_separator + 1);
    }
    // The directory is already cut off, so a dot in a folder name cannot start the extension.
    // A.B.DAD gives A.B and .DAD.
    const size_t dot = path.rfind('.');
    parts.base = std::string(path.substr(0, dot));
    if (dot != std::string_view::npos) parts.extension = std::string(path.substr(dot));
    return parts;
}

std::string join_path(const DosPathParts& parts) {
    return parts.drive + parts.directory + parts.base + parts.extension;
}

}  // namespace dad
