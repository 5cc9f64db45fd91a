#include "ham/anim_deltas.h"

#include <algorithm>

#include "formats/anim.h"
#include "formats/record.h"
#include "ham/delta_items.h"

namespace dad {

namespace {

uint32_t pointer_at(std::span<const uint8_t> delta, int index) {
    const auto at = static_cast<size_t>(index) * 4;
    if (delta.size() < at + 4) return 0;
    return formats::big_endian_32(delta.data() + at);
}

// One plane's column of items, written down from its top.
struct Column {
    PlanarFrame& frame;
    uint8_t* plane;
    size_t offset;  // of the column's first byte in a row
    size_t item;
    bool exclusive_or;
    int row = 0;

    void put(uint32_t value) {
        if (row >= 0 && row < frame.height) {
            uint8_t* at = plane + static_cast<size_t>(row) * frame.row_bytes + offset;
            for (size_t i = 0; i < item; ++i) {
                const auto byte = static_cast<uint8_t>(value >> (8 * (item - 1 - i)));
                at[i] = exclusive_or ? static_cast<uint8_t>(at[i] ^ byte) : byte;
            }
        }
        ++row;
    }
};

// The ops of one column: the op count, then skips (high bit clear, not 0),
// literal counts (high bit set) and runs (0, a count, a value). Counts and
// ops come from ops; values from data.
void apply_column(Column& column, ItemStream& ops, ItemStream& data, uint32_t high_bit) {
    const uint32_t op_count = ops.next();
    for (uint32_t op = 0; op < op_count && !ops.failed && !data.failed && column.row < column.frame.height; ++op) {
        const uint32_t code = ops.next();
        if (code == 0) {
            const uint32_t count = ops.next();
            const uint32_t value = data.next();
            if (ops.failed || data.failed) return;
            for (uint32_t i = 0; i < count && column.row < column.frame.height; ++i) column.put(value);
        } else if ((code & high_bit) != 0) {
            const uint32_t count = code & ~high_bit;
            for (uint32_t i = 0; i < count && column.row < column.frame.height; ++i) {
                const uint32_t value = data.next();
                if (data.failed) return;
                column.put(value);
            }
        } else {
            column.row += static_cast<int>(std::min<uint32_t>(code, static_cast<uint32_t>(column.frame.height)));
        }
    }
}

// The end of an offset list of operation l.
constexpr uint32_t end_of_offsets = 0xFFFF;
constexpr size_t word_bytes = 2;

// One change of operation l: count words down the column from a word
// offset in the plane, one word repeated when count is negative.
void apply_long_vertical_change(Column& column, int16_t count, ItemStream& values) {
    const int rows_left = std::max(column.frame.height - column.row, 0);
    if (count < 0) {
        const uint32_t value = values.next();
        if (values.failed) return;
        for (int i = 0; i < std::min(-int{count}, rows_left); ++i) column.put(value);
        return;
    }
    const int written = std::min(int{count}, rows_left);
    for (int i = 0; i < written && !values.failed; ++i) {
        const uint32_t value = values.next();
        if (!values.failed) column.put(value);
    }
    // The words that would land below the frame are passed over, not written.
    values.skip(static_cast<size_t>(count - written) * word_bytes);
}

}  // namespace

void apply_long_vertical_delta(std::span<const uint8_t> delta, PlanarFrame& frame) {
    const int planes = std::min(frame.planes, anim::delta_planes);
    for (int p = 0; p < planes; ++p) {
        const uint32_t values_pointer = pointer_at(delta, p);
        if (values_pointer == 0) continue;
        // Both pointers count words from the chunk's start.
        ItemStream values{delta, size_t{values_pointer} * word_bytes, word_bytes};
        ItemStream offsets{delta, size_t{pointer_at(delta, p + anim::delta_planes)} * word_bytes, word_bytes};
        for (uint32_t word = offsets.next(); !offsets.failed && word != end_of_offsets; word = offsets.next()) {
            const auto count = static_cast<int16_t>(offsets.next());
            if (offsets.failed || values.failed) break;
            const size_t at = size_t{word} * word_bytes;
            Column column{frame,      frame.plane(p), at % frame.row_bytes,
                          word_bytes, false,          static_cast<int>(at / frame.row_bytes)};
            apply_long_vertical_change(column, count, values);
        }
    }
}

void apply_vertical_delta(uint8_t operation, uint32_t bits, std::span<const uint8_t> delta, PlanarFrame& frame) {
    const bool long_items = (bits & anim::long_data_bit) != 0;
    const size_t item = operation == anim::byte_vertical ? 1 : (long_items ? 4 : 2);
    const bool exclusive_or = operation == anim::byte_vertical && (bits & anim::xor_bit) != 0;
    const int planes = std::min(frame.planes, anim::delta_planes);
    const size_t columns = frame.row_bytes / item;
    for (int p = 0; p < planes; ++p) {
        const uint32_t op_pointer = pointer_at(delta, p);
        if (op_pointer == 0) continue;
        ItemStream ops{delta, op_pointer, operation == anim::short_long_vertical ? 1 : item};
        // Operation 7 keeps its values apart from its ops; 5 and 8 have them in line.
        ItemStream separate{delta, pointer_at(delta, p + anim::delta_planes), item};
        const bool apart = operation == anim::short_long_vertical;
        if (apart && separate.at == 0) continue;
        ItemStream& values = apart ? separate : ops;
        const uint32_t high_bit = 0x80u << (8 * (ops.item - 1));
        for (size_t c = 0; c < columns && !ops.failed && !values.failed; ++c) {
            Column column{frame, frame.plane(p), c * item, item, exclusive_or};
            apply_column(column, ops, values, high_bit);
        }
    }
}

}  // namespace dad
