// The converter's picture readers alone: read_iff or read_raw_ham, chosen
// by the file's first bytes as the file loop chooses, and decode_ham. The
// first byte chooses grey output and how much memory a block may take; the
// rest is the picture file.
//
// A picture read holds 12-bit colours of the size its header gives (320x200
// for a raw file), or, for the kinds of 8-bit components, a held body whose
// every row decodes to 24-bit colours; all grey with grey output.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "ham/full_colour_rows.h"
#include "ham/ham_reader.h"
#include "ham/source_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t grey_flag = 0x01;
// A cap that keeps a tall bitmap header from costing seconds, a raw
// picture's plane buffer refused, its store refused.
const std::array<size_t, 4> memory_limits{1 << 20, 7999, 95999, 1 << 20};

bool is_grey(uint16_t colour) { return (colour >> 8) == (colour >> 4 & 0xF) && (colour >> 4 & 0xF) == (colour & 0xF); }
bool is_full_grey(dad::FullColour colour) {
    return (colour >> 16) == (colour >> 8 & 0xFF) && (colour >> 8 & 0xFF) == (colour & 0xFF);
}

void check_full_colours(const dad::HamPicture& picture, bool grey) {
    dad::FullColourRows rows(picture);
    int height = 0;
    for (auto row = rows.next_row(); !row.empty(); row = rows.next_row(), ++height) {
        if (row.size() != static_cast<size_t>(picture.width)) fuzz::fail("a row of another width");
        for (dad::FullColour colour : row)
            if (colour > 0xFFFFFF || (grey && !is_full_grey(colour))) fuzz::fail("a colour out of place");
    }
    if (height != picture.height) fuzz::fail("another number of rows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool grey = data[0] & grey_flag;
    const fs::path drive = fuzz::fuzz_folder().path / "C";
    fuzz::fuzz_folder().empty(drive);
    test_support::write_file(drive / "PIC.DAD", std::vector<uint8_t>(data + 1, data + size));
    platform::DosFiles files;
    files.add_drive('C', drive);
    files.select_drive('C');
    platform::Memory memory;
    memory.largest_block = memory_limits[(data[0] >> 1) % memory_limits.size()];

    dad::SourceFile file = dad::open_source(files, "PIC.DAD");
    std::array<uint8_t, 4> signature{};
    std::copy_n(data + 1, std::min<size_t>(size - 1, signature.size()), signature.begin());
    const bool iff = dad::is_iff_signature(signature);
    dad::Refusable<dad::HamPicture> read;
    try {
        read = iff ? dad::read_iff(file, memory, grey) : dad::read_raw_ham(file, memory, grey);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!read.value) {
        if (read.why.empty()) fuzz::fail("a picture refused without a reason");
        return 0;
    }
    const std::optional<dad::HamPicture>& picture = read.value;
    if (!iff && (picture->width != dad::raw_width || picture->height != dad::raw_height))
        fuzz::fail("a raw picture of another size");
    if (picture->width < 1 || picture->height < 1) fuzz::fail("a picture of no size");
    if (picture->full_colour_body) {
        if (!iff) fuzz::fail("a raw picture of 8-bit components");
        check_full_colours(*picture, grey);
        return 0;
    }
    std::vector<uint16_t> row(static_cast<size_t>(picture->width));
    for (int y = 0; y < picture->height; ++y) {
        dad::load_rows(*picture, row, y, 1);
        for (uint16_t colour : row)
            if (colour > dad::colour_mask || (grey && !is_grey(colour))) fuzz::fail("a colour out of place");
    }
    return 0;
}
