// PNG files read back by an independent decoder (Python's PIL).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/netpbm.h"

namespace monitor_test {

struct DecodedPng {
    std::string mode;  // PIL's name of the pixel format, "RGB" for ours
    test_support::Ppm picture;
};

// nullopt, with PIL's complaint in the error, when it cannot read the file.
std::optional<DecodedPng> decode_png(const std::filesystem::path& png, std::string* error = nullptr);

}  // namespace monitor_test
