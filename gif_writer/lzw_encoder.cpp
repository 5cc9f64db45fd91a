#include "gif_writer/lzw_encoder.h"

#include <algorithm>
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

void start_sub_block(SubBlockWriter& writer) {
    writer.count_position = writer.written + writer.fill;
    writer.buffer[writer.fill++] = gif::sub_block_capacity;
    writer.block_left = gif::sub_block_capacity;
}

void write_buffer(SubBlockWriter& writer) {
    writer.sink.write({writer.buffer, writer.fill});
    writer.written += writer.fill;
    writer.fill = 0;
}

void put_byte(SubBlockWriter& writer, uint8_t byte) {
    if (writer.block_left == 0) start_sub_block(writer);
    writer.buffer[writer.fill++] = byte;
    --writer.block_left;
    if (writer.fill >= lzw::out_buffer_write_level) write_buffer(writer);
}

constexpr int word_bytes = 4;

[[gnu::noinline]] void put_bytes_one_by_one(SubBlockWriter& writer, uint32_t bytes) {
    for (int i = 0; i < word_bytes; ++i, bytes >>= bits_per_byte) put_byte(writer, static_cast<uint8_t>(bytes));
}

// Four bytes, low byte first, stored at once when they all fit in the
// current sub-block and leave the buffer below its write level; a sub-block
// start or a buffer write lies among them only once in 64 words.
void put_word(SubBlockWriter& writer, uint32_t bytes) {
    if (writer.block_left < word_bytes || writer.fill + word_bytes >= lzw::out_buffer_write_level) [[unlikely]]
        return put_bytes_one_by_one(writer, bytes);
    uint8_t* out = writer.buffer + writer.fill;
    for (int i = 0; i < word_bytes; ++i) out[i] = static_cast<uint8_t>(bytes >> bits_per_byte * i);
    writer.fill += word_bytes;
    writer.block_left -= word_bytes;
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
    write_buffer(writer);
}

// Codes are packed least significant bit first into a 64-bit word, which
// hands its low 32 bits on whenever it holds that many. The bytes are those
// of a packer that lets each byte go as soon as it is whole.
struct BitPacker {
    uint64_t bits = 0;
    int count = 0;
};

constexpr int word_bits = word_bytes * bits_per_byte;

void emit(BitPacker& packer, SubBlockWriter& writer, uint32_t code, int code_size) {
    packer.bits |= uint64_t{code} << packer.count;
    packer.count += code_size;
    if (packer.count >= word_bits) {
        put_word(writer, static_cast<uint32_t>(packer.bits));
        packer.bits >>= word_bits;
        packer.count -= word_bits;
    }
}

void flush_bits(BitPacker& packer, SubBlockWriter& writer) {
    for (; packer.count > 0; packer.count -= bits_per_byte, packer.bits >>= bits_per_byte)
        put_byte(writer, static_cast<uint8_t>(packer.bits));
}

// The string table: open addressing over 8,192 slots, at most half full, so
// that a search seldom goes past the string's home slot. A slot holds a
// string's key (its prefix code and last pixel) and, in the code table's
// block, its code; a search compares keys alone. The codes given out are
// those of the trie: each string gets the next free code when it is first
// met, however it is kept.
constexpr int slot_bits = 13;
constexpr size_t slot_count = size_t{1} << slot_bits;
static_assert(slot_count >= 2 * gif::code_count);
static_assert(lzw::code_table_slots >= slot_count, "a code for every slot");
constexpr uint64_t golden_ratio_64 = 0x9E3779B97F4A7C15;
// Keys take 20 bits. The empty key's bytes differ, so that a clear is a
// loop of wide stores rather than a byte fill.
constexpr uint32_t empty_key = uint32_t{1} << 20;
using Keys = std::array<uint32_t, slot_count>;

uint32_t string_key(uint32_t prefix, uint32_t c) { return prefix << bits_per_byte | c; }

uint32_t prefix_of(uint32_t key) { return key >> bits_per_byte; }

// A multiplicative hash, its top bits; 64 bits wide, so that the slot needs
// no widening to index with.
size_t home_slot(uint32_t key) { return (uint64_t{key} * golden_ratio_64) >> (64 - slot_bits); }

// The slot of the key, or the empty slot where its search ends.
size_t find_slot(const uint32_t* keys, uint32_t key, size_t slot) {
    while (keys[slot] != key && keys[slot] != empty_key) slot = (slot + 1) % slot_count;
    return slot;
}

// What changes from pixel to pixel: scalars alone, kept in registers.
struct CodeState {
    BitPacker packer;
    uint32_t prefix = 0;
    uint32_t next_code = 0;
    uint32_t code_limit = 0;
    int code_size = 0;
};

struct Compressor {
    SubBlockWriter& writer;
    uint32_t* keys;
    lzw::SlotCode* codes;
    uint32_t clear_code;
    int min_code_size;
    CodeState state;
};

void reset_table(Compressor& lzw) {
    lzw.state.next_code = lzw.clear_code + 2;
    lzw.state.code_size = lzw.min_code_size + 1;
    lzw.state.code_limit = uint32_t{1} << lzw.state.code_size;
    std::fill_n(lzw.keys, slot_count, empty_key);
}

// The string key gets the next code in its slot, and its prefix is given out.
void make_string(Compressor& lzw, CodeState& state, uint32_t key, size_t slot) {
    lzw.keys[slot] = key;
    lzw.codes[slot] = static_cast<lzw::SlotCode>(state.next_code++);
    emit(state.packer, lzw.writer, prefix_of(key), state.code_size);
}

// A new string when the next code is the code limit: codes grow by a bit
// after this one, or, with no code left to make, the table is cleared.
[[gnu::noinline]] void pass_code_limit(Compressor& lzw, uint32_t key, size_t slot) {
    CodeState& state = lzw.state;
    if (state.code_size < gif::largest_code_size) {
        make_string(lzw, state, key, slot);
        ++state.code_size;
        state.code_limit <<= 1;
    } else {
        emit(state.packer, lzw.writer, prefix_of(key), state.code_size);
        emit(state.packer, lzw.writer, lzw.clear_code, state.code_size);
        reset_table(lzw);
    }
}

// Each pixel extends the prefix if the table has the string prefix + c;
// otherwise that string is new and c begins the next. The state is worked
// on in a local copy: a byte stored may alias anything that lies in memory.
[[gnu::noinline]] void add_pixels(Compressor& lzw, const uint8_t* pixel, const uint8_t* end) {
    const uint32_t* const keys = lzw.keys;
    const lzw::SlotCode* const codes = lzw.codes;
    CodeState state = lzw.state;
    for (; pixel != end; ++pixel) {
        const uint32_t c = *pixel;
        const uint32_t key = string_key(state.prefix, c);
        size_t slot = home_slot(key);
        if (keys[slot] != key) [[unlikely]] {
            slot = find_slot(keys, key, slot);
            if (keys[slot] != key) {
                if (state.next_code < state.code_limit) [[likely]] {
                    make_string(lzw, state, key, slot);
                } else {
                    lzw.state = state;
                    pass_code_limit(lzw, key, slot);
                    state = lzw.state;
                }
                state.prefix = c;
                continue;
            }
        }
        state.prefix = codes[slot];
    }
    lzw.state = state;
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
    Keys keys;
    Compressor lzw{writer, keys.data(), memory.code_table.data(), uint32_t{1} << min_code_size, min_code_size, {}};
    CodeState& state = lzw.state;
    reset_table(lzw);
    emit(state.packer, writer, lzw.clear_code, state.code_size);

    const std::vector<int16_t> rows = gif::row_order(region);
    if (region.width > 0 && !rows.empty()) {
        std::vector<uint8_t> row(region.width);
        bool first_pixel = true;
        for (int16_t y : rows) {
            pixels(region.left, y, row);
            const uint8_t* pixel = row.data();
            if (first_pixel) {
                state.prefix = *pixel++;
                first_pixel = false;
            }
            add_pixels(lzw, pixel, row.data() + row.size());
        }
        emit(state.packer, writer, state.prefix, state.code_size);
    }
    emit(state.packer, writer, lzw.clear_code + 1, state.code_size);
    flush_bits(state.packer, writer);
    finish_sub_blocks(writer);
}

}  // namespace rastova
