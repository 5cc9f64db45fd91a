// DOS path names cut into their parts.
#pragma once

#include <string>
#include <string_view>

namespace dad {

struct DosPathParts {
    std::string drive;      // "C:" or empty
    std::string directory;  // up to and with the last "\", or empty
    std::string base;       // the last component without its extension
    std::string extension;  // from the last "." of the last component, or empty
};

DosPathParts split_path(std::string_view path);
std::string join_path(const DosPathParts& parts);

}  // namespace dad
