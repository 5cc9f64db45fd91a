#include "ham/graham_delta.h"

#include "ham/delta_items.h"

namespace dad {

namespace {

constexpr uint32_t end_block = 0;
constexpr uint32_t column_block = 1;
constexpr uint32_t rectangle_block = 2;
constexpr size_t word_bytes = 2;
// A picture narrower than a low-resolution screen was drawn in the middle
// of one: its offsets count bytes of that screen's rows.
constexpr int screen_row_bytes = 40;

// Where the groups' offsets land in the frame.
struct Placement {
    PlanarFrame& frame;
    int offset_row_bytes;
    int margin;  // bytes of the offsets' rows left of the frame

    static Placement of(PlanarFrame& frame) {
        const int row_bytes = static_cast<int>(frame.row_bytes);
        if (row_bytes >= screen_row_bytes) return {frame, row_bytes, 0};
        return {frame, screen_row_bytes, (screen_row_bytes - row_bytes) / 2};
    }

    // Sets or exclusive-ors one byte, when it lies inside the frame.
    void put(uint32_t offset, int row, int plane, int byte, uint8_t value, bool exclusive_or) const {
        const int y = static_cast<int>(offset) / offset_row_bytes + row;
        const int x = static_cast<int>(offset) % offset_row_bytes - margin + byte;
        if (y >= frame.height || x < 0 || x >= static_cast<int>(frame.row_bytes)) return;
        uint8_t& at = frame.plane(plane)[static_cast<size_t>(y) * frame.row_bytes + static_cast<size_t>(x)];
        at = exclusive_or ? static_cast<uint8_t>(at ^ value) : value;
    }
};

// Each group of a block: its offset, then rows of width bytes for every
// plane, the whole padded to a word.
void apply_groups(ItemStream& words, ItemStream& bytes, const Placement& place, bool exclusive_or, uint32_t rows,
                  uint32_t width) {
    const int planes = place.frame.planes;
    const uint32_t groups = words.next();
    for (uint32_t g = 0; g < groups && !words.failed; ++g) {
        const uint32_t offset = words.next();
        if (rows == 0 || width == 0) continue;
        bytes.at = words.at;
        for (uint32_t r = 0; r < rows && !bytes.failed; ++r)
            for (int p = 0; p < planes && !bytes.failed; ++p)
                for (uint32_t b = 0; b < width; ++b) {
                    const auto value = static_cast<uint8_t>(bytes.next());
                    if (bytes.failed) break;
                    place.put(offset, static_cast<int>(r), p, static_cast<int>(b), value, exclusive_or);
                }
        if (bytes.failed) {
            words.failed = true;
            return;
        }
        words.at = bytes.at;
        if ((uint64_t{rows} * width * static_cast<uint64_t>(planes)) % word_bytes != 0) words.skip(1);
    }
}

}  // namespace

void apply_graham_delta(std::span<const uint8_t> delta, PlanarFrame& frame) {
    const Placement place = Placement::of(frame);
    ItemStream words{delta, 0, word_bytes};
    ItemStream bytes{delta, 0, 1};
    while (!words.failed) {
        const uint32_t type = words.next();
        if (words.failed || type == end_block) return;
        const bool exclusive_or = words.next() != 0;
        if (type == column_block) {
            const uint32_t rows = words.next();
            apply_groups(words, bytes, place, exclusive_or, rows, 1);
        } else if (type == rectangle_block) {
            const uint32_t rows = words.next();
            const uint32_t width = words.next();
            apply_groups(words, bytes, place, exclusive_or, rows, width);
        } else {
            return;
        }
    }
}

}  // namespace dad
