#include "gif_writer/lzw_encoder.h"

#include <array>

namespace rastova {

namespace {

constexpr int bits_per_byte = 8;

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

[[gnu::noinline]] void start_sub_block(SubBlockWriter& writer) {
    writer.count_position = writer.written + writer.fill;
    writer.buffer[writer.fill++] = gif::sub_block_capacity;
    writer.block_left = gif::sub_block_capacity;
}

[[gnu::noinline]] void write_buffer(SubBlockWriter& writer) {
    writer.sink.write({writer.buffer, writer.fill});
    writer.written += writer.fill;
    writer.fill = 0;
}

// The rare steps stay out of line, so that a byte costs a store and two tests.
void put_byte(SubBlockWriter& writer, uint8_t byte) {
    if (writer.block_left == 0) [[unlikely]]
        start_sub_block(writer);
    writer.buffer[writer.fill++] = byte;
    --writer.block_left;
    if (writer.fill >= lzw::out_buffer_write_level) [[unlikely]]
        write_buffer(writer);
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

// The bits are kept in locals: every byte stored may alias the packer.
void emit(BitPacker& packer, uint16_t code, int code_size) {
    uint32_t bit_buffer = packer.bit_buffer;
    int bit_count = packer.bit_count;
    while (bit_count >= bits_per_byte) {
        put_byte(packer.writer, static_cast<uint8_t>(bit_buffer));
        bit_buffer >>= bits_per_byte;
        bit_count -= bits_per_byte;
    }
    packer.bit_buffer = bit_buffer | static_cast<uint32_t>(code) << bit_count;
    packer.bit_count = bit_count + code_size;
}

void flush_bits(BitPacker& packer) {
    while (packer.bit_count > 0) {
        put_byte(packer.writer, static_cast<uint8_t>(packer.bit_buffer));
        packer.bit_buffer >>= bits_per_byte;
        packer.bit_count -= bits_per_byte;
    }
}

// The string table in the code table's block: for each code its string's
// key, the prefix code and the last pixel. Beside it an index of open
// addressing finds a string's code from its key by probing from the key's
// hash, at most half full, so that no chain is walked. The codes given out
// are those of the trie: each string gets the next free code when it is
// first met, however it is looked up.
constexpr int index_bits = 13;
constexpr size_t index_size = size_t{1} << index_bits;  // 8,192 slots for at most 4,096 strings
static_assert(index_size >= 2 * gif::code_count);
constexpr uint16_t empty_slot = 0;  // no string has code 0: codes start after the end code
constexpr uint32_t golden_ratio_32 = 0x9E3779B1;

uint32_t string_key(uint16_t prefix, uint8_t c) { return static_cast<uint32_t>(prefix) << 8 | c; }

// Spreads the keys over the index: a multiplicative hash, its top bits.
size_t home_slot(uint32_t key) { return (key * golden_ratio_32) >> (32 - index_bits); }

struct Compressor {
    lzw::StringKey* keys;  // of every code made
    BitPacker packer;
    int min_code_size;
    uint16_t clear_code = 0;
    uint16_t end_code = 0;
    uint16_t next_code = 0;
    int code_size = 0;
    uint16_t code_limit = 0;
    uint16_t prefix = 0;
    std::array<uint16_t, index_size> index{};
};

lzw::StringKey key_of(const Compressor& lzw, uint16_t code) { return lzw.keys[code]; }

void store_key(Compressor& lzw, uint16_t code, lzw::StringKey key) { lzw.keys[code] = key; }

void reset_table(Compressor& lzw) {
    lzw.clear_code = static_cast<uint16_t>(1 << lzw.min_code_size);
    lzw.end_code = static_cast<uint16_t>(lzw.clear_code + 1);
    lzw.next_code = static_cast<uint16_t>(lzw.clear_code + 2);
    lzw.code_size = lzw.min_code_size + 1;
    lzw.code_limit = static_cast<uint16_t>(1 << lzw.code_size);
    lzw.index.fill(empty_slot);
}

// One pixel after the first: extend the prefix if the table has the string
// prefix + c, or give out the prefix and make that string.
void add_pixel(Compressor& lzw, uint8_t c) {
    const uint32_t key = string_key(lzw.prefix, c);
    size_t slot = home_slot(key);
    for (uint16_t code; (code = lzw.index[slot]) != empty_slot; slot = (slot + 1) % index_size) {
        if (key_of(lzw, code) == key) {
            lzw.prefix = code;
            return;
        }
    }
    const uint16_t made = lzw.next_code;
    if (made < gif::code_count) {
        store_key(lzw, made, key);
        lzw.index[slot] = made;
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

void lzw_encode(int min_code_size, const gif::ImageRegion& region, const PixelSource& pixels, const ByteSink& sink,
                LzwMemory& memory) {
    SubBlockWriter writer{sink, memory.out_buffer.data()};
    Compressor lzw{memory.code_table.data(), BitPacker{writer}, min_code_size};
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
