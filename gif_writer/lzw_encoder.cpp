#include "gif_writer/lzw_encoder.h"

#include <array>
#include <memory>

namespace rastova {

namespace {

constexpr int bits_per_byte = 8;

uint16_t load16(const uint8_t* field) { return static_cast<uint16_t>(field[0] | field[1] << bits_per_byte); }

void store16(uint8_t* field, uint16_t value) {
    field[0] = static_cast<uint8_t>(value);
    field[1] = static_cast<uint8_t>(value >> bits_per_byte);
}

// Bytes into 255-byte sub-blocks in the output buffer, which goes to the
// sink in pieces; the count byte of the sub-block being filled may already
// have gone with an earlier piece.
struct SubBlockWriter {
    const ByteSink& sink;
    uint8_t* buffer;
    size_t fill = 0;            // bytes in the buffer
    size_t written = 0;         // bytes already handed to the sink
    size_t count_position = 0;  // of the current sub-block's count byte, in the whole output
    int block_left = 0;         // data bytes still free in the current sub-block
};

void put_byte(SubBlockWriter& writer, uint8_t byte) {
    if (writer.block_left == 0) {
        writer.count_position = writer.written + writer.fill;
        writer.buffer[writer.fill++] = gif::sub_block_capacity;
        writer.block_left = gif::sub_block_capacity;
    }
    writer.buffer[writer.fill++] = byte;
    --writer.block_left;
    if (writer.fill >= lzw::out_buffer_write_level) {
        writer.sink.write({writer.buffer, writer.fill});
        writer.written += writer.fill;
        writer.fill = 0;
    }
}

// The last sub-block gets its true count, then the terminator and trailer.
void finish_sub_blocks(SubBlockWriter& writer) {
    auto count = static_cast<uint8_t>(gif::sub_block_capacity - writer.block_left);
    if (writer.count_position >= writer.written)
        writer.buffer[writer.count_position - writer.written] = count;
    else
        writer.sink.rewrite(writer.written - writer.count_position, count);
    writer.buffer[writer.fill++] = gif::block_terminator;
    writer.buffer[writer.fill++] = gif::trailer;
    writer.sink.write({writer.buffer, writer.fill});
    writer.written += writer.fill;
    writer.fill = 0;
}

// Codes are packed least significant bit first; a byte leaves only when the
// next code comes, or at the flush.
struct BitPacker {
    SubBlockWriter& writer;
    uint32_t bit_buffer = 0;
    int bit_count = 0;
};

void emit(BitPacker& packer, uint16_t code, int code_size) {
    while (packer.bit_count >= bits_per_byte) {
        put_byte(packer.writer, static_cast<uint8_t>(packer.bit_buffer));
        packer.bit_buffer >>= bits_per_byte;
        packer.bit_count -= bits_per_byte;
    }
    packer.bit_buffer |= static_cast<uint32_t>(code) << packer.bit_count;
    packer.bit_count += code_size;
}

void flush_bits(BitPacker& packer) {
    while (packer.bit_count > 0) {
        put_byte(packer.writer, static_cast<uint8_t>(packer.bit_buffer));
        packer.bit_buffer >>= bits_per_byte;
        packer.bit_count -= bits_per_byte;
    }
}

constexpr int largest_root_count = 1 << gif::largest_min_code_size;  // 256
constexpr int suffix_word_bits = 64;
constexpr int suffix_words = largest_root_count / suffix_word_bits;

// An index beside the trie, so that no chain is walked in vain: for every
// code the suffixes of its children and its last child (where the next one
// is linked), and for every root its child of each suffix. A chain is
// walked only to find a string of three pixels or more that is there. The
// trie stays as it is; the codes given out are the same.
struct ChildIndex {
    std::array<std::array<uint64_t, suffix_words>, gif::code_count> suffixes;
    std::array<uint16_t, gif::code_count> last_child;
    std::array<std::array<uint16_t, largest_root_count>, largest_root_count> root_child;
};

struct Compressor {
    uint8_t* code_table;
    ChildIndex& children;
    BitPacker packer;
    int min_code_size;
    uint16_t clear_code = 0;
    uint16_t end_code = 0;
    uint16_t next_code = 0;
    int code_size = 0;
    uint16_t code_limit = 0;
    uint16_t prefix = 0;
};

uint8_t* entry(const Compressor& lzw, uint16_t code) { return lzw.code_table + code * lzw::code_entry_size; }

// Only the roots are cleared: every other entry is written when its code is made.
void reset_table(Compressor& lzw) {
    lzw.clear_code = static_cast<uint16_t>(1 << lzw.min_code_size);
    lzw.end_code = static_cast<uint16_t>(lzw.clear_code + 1);
    lzw.next_code = static_cast<uint16_t>(lzw.clear_code + 2);
    lzw.code_size = lzw.min_code_size + 1;
    lzw.code_limit = static_cast<uint16_t>(1 << lzw.code_size);
    for (uint16_t root = 0; root < lzw.clear_code; ++root) {
        store16(entry(lzw, root) + lzw::first_child_offset, lzw::no_code);
        lzw.children.suffixes[root].fill(0);
        lzw.children.last_child[root] = lzw::no_code;
    }
}

bool has_child(const Compressor& lzw, uint16_t code, uint8_t c) {
    return lzw.children.suffixes[code][c / suffix_word_bits] >> (c % suffix_word_bits) & 1;
}

bool is_root(const Compressor& lzw, uint16_t code) { return code < lzw.clear_code; }

// The code of the string prefix + c, or no_code when the table lacks it.
uint16_t find_child(const Compressor& lzw, uint16_t prefix, uint8_t c) {
    if (!has_child(lzw, prefix, c)) return lzw::no_code;
    if (is_root(lzw, prefix)) return lzw.children.root_child[prefix][c];
    uint16_t child = load16(entry(lzw, prefix) + lzw::first_child_offset);
    while (entry(lzw, child)[lzw::suffix_offset] != c) child = load16(entry(lzw, child) + lzw::next_sibling_offset);
    return child;
}

// The entry of code `made`, linked at the tail of the prefix's chain.
void make_child(Compressor& lzw, uint16_t prefix, uint8_t c, uint16_t made) {
    auto& index = lzw.children;
    const uint16_t last = index.last_child[prefix];
    store16(last == lzw::no_code ? entry(lzw, prefix) + lzw::first_child_offset
                                 : entry(lzw, last) + lzw::next_sibling_offset,
            made);
    uint8_t* made_entry = entry(lzw, made);
    store16(made_entry + lzw::first_child_offset, lzw::no_code);
    store16(made_entry + lzw::next_sibling_offset, lzw::no_code);
    made_entry[lzw::suffix_offset] = c;

    index.suffixes[prefix][c / suffix_word_bits] |= uint64_t{1} << (c % suffix_word_bits);
    index.last_child[prefix] = made;
    if (is_root(lzw, prefix)) index.root_child[prefix][c] = made;
    index.suffixes[made].fill(0);
    index.last_child[made] = lzw::no_code;
}

// One pixel after the first: extend the prefix along the trie, or give out
// the prefix and make the string prefix + c.
void add_pixel(Compressor& lzw, uint8_t c) {
    const uint16_t child = find_child(lzw, lzw.prefix, c);
    if (child != lzw::no_code) {
        lzw.prefix = child;
        return;
    }
    const uint16_t made = lzw.next_code;
    if (made < gif::code_count) {
        make_child(lzw, lzw.prefix, c, made);
        ++lzw.next_code;
    }
    emit(lzw.packer, lzw.prefix, lzw.code_size);
    if (made >= lzw.code_limit) {
        if (lzw.code_size < gif::largest_code_size) {
            ++lzw.code_size;
            lzw.code_limit = static_cast<uint16_t>(lzw.code_limit << 1);
        } else {
            emit(lzw.packer, lzw.clear_code, lzw.code_size);
            reset_table(lzw);
        }
    }
    lzw.prefix = c;
}

}  // namespace

ByteSink memory_sink(std::vector<uint8_t>& bytes) {
    return {
        [&bytes](std::span<const uint8_t> data) { bytes.insert(bytes.end(), data.begin(), data.end()); },
        [&bytes](size_t distance, uint8_t value) { bytes[bytes.size() - distance] = value; },
    };
}

void lzw_encode(int min_code_size, const gif::ImageRegion& region, const PixelSource& pixels,
                const ByteSink& sink, LzwMemory& memory) {
    SubBlockWriter writer{sink, memory.out_buffer.data()};
    auto children = std::make_unique<ChildIndex>();
    Compressor lzw{memory.code_table.data(), *children, BitPacker{writer}, min_code_size};
    reset_table(lzw);
    emit(lzw.packer, lzw.clear_code, lzw.code_size);

    const std::vector<int16_t> rows = gif::row_order(region);
    if (region.width > 0 && !rows.empty()) {
        std::vector<uint8_t> row(region.width);
        bool first_pixel = true;
        for (int16_t y : rows) {
            pixels(region.left, y, row);
            auto pixel = row.begin();
            if (first_pixel) {
                lzw.prefix = *pixel++;
                first_pixel = false;
            }
            for (; pixel != row.end(); ++pixel) add_pixel(lzw, *pixel);
        }
        emit(lzw.packer, lzw.prefix, lzw.code_size);
    }
    emit(lzw.packer, lzw.end_code, lzw.code_size);
    flush_bits(lzw.packer);
    finish_sub_blocks(writer);
}

}  // namespace rastova
