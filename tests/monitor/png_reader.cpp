/*
 * Decodes a PNG by letting a Python script rewrite it as a PPM in a temporary folder, which is
 * then read back; a non-zero exit code of the script gives nullopt.
 */
#include "tests/monitor/png_reader.h"

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace monitor_test {

namespace {

const char* const python = "/usr/bin/python3";
const char* const convert_script =
    "import sys\n"
    "from PIL import Image\n"
    "picture = Image.open(sys.argv[1])\n"
    "picture.load()\n"
    "print(picture.mode)\n"
    "picture.convert('RGB').save(sys.argv[2], 'PPM')\n";

}  // namespace

std::optional<DecodedPng> decode_png(const std::filesystem::path& png, std::string* error) {
    test_support::TempDir dir;
    const auto ppm = dir / "decoded.ppm";
    const auto result = test_support::run_program(python, {"-c", convert_script, png.string(), ppm.string()}, dir.path);
    if (result.exit_code != 0) {
        if (error) *error = result.err;
        return std::nullopt;
    }
    DecodedPng decoded;
    // The script prints the mode before it converts to RGB, so this names the format of the PNG
    // itself.
    decoded.mode = result.out.substr(0, result.out.find('\n'));
    decoded.picture = test_support::read_ppm(ppm);
    return decoded;
}

}  // namespace monitor_test
