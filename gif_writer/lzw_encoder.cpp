#include "gif_writer/lzw_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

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

// Codes are packed least significant bit first into a 64-bit word whose
// low 32 bits are stored at `out` with every code placed; `out` then moves
// on by 0 or 4 bytes, as the word held 32 bits or not, so that placing a
// code takes no branch. The bytes from the writer's fill up to `out` are
// data bytes of the current sub-block that the writer has not counted yet;
// `edge` is as far as `out` may go before a sub-block start or a buffer
// write lies among them. The bytes are those of a packer that lets each
// byte go as soon as it is whole.
struct BitPacker {
    uint64_t bits = 0;
    int count = 0;
    uint8_t* out = nullptr;
    uint8_t* edge = nullptr;
};

constexpr int word_bytes = 4;
constexpr int word_bits = word_bytes * bits_per_byte;
// A word is stored at most at the byte before the write level.
static_assert(lzw::out_buffer_size - (lzw::out_buffer_write_level - 1) >= word_bytes);

void count_direct_bytes(const BitPacker& packer, SubBlockWriter& writer) {
    const auto direct = static_cast<size_t>(packer.out - (writer.buffer + writer.fill));
    writer.fill += direct;
    writer.block_left -= static_cast<int>(direct);
}

// Data bytes may go straight to the buffer up to the end of the current
// sub-block, and short of the byte that would make the buffer reach its
// write level.
void set_edge(BitPacker& packer, const SubBlockWriter& writer) {
    packer.out = writer.buffer + writer.fill;
    const size_t before_write_level = lzw::out_buffer_write_level - 1 - writer.fill;
    packer.edge = packer.out + std::min(static_cast<size_t>(writer.block_left), before_write_level);
}

// The bytes past the edge go one by one, starting a sub-block or writing
// the buffer where they must. The packer goes by value, so that the
// compressor's copy of it can stay in registers.
[[gnu::noinline]] BitPacker pass_edge(BitPacker packer, SubBlockWriter& writer) {
    uint8_t past[word_bytes];
    const auto past_count = static_cast<size_t>(packer.out - packer.edge);
    std::memcpy(past, packer.edge, past_count);
    packer.out = packer.edge;
    count_direct_bytes(packer, writer);
    for (size_t i = 0; i < past_count; ++i) put_byte(writer, past[i]);
    set_edge(packer, writer);
    return packer;
}

// A code of 0 bits places nothing. The count stays below 64: at most 31
// bits wait, and a code has at most 12.
void place_code(BitPacker& packer, uint32_t code, int code_size) {
    packer.bits |= uint64_t{code} << packer.count;
    packer.count += code_size;
    const auto word = static_cast<uint32_t>(packer.bits);
    std::memcpy(packer.out, &word, word_bytes);
    const int whole_word = packer.count & word_bits;  // 0 or 32
    packer.out += whole_word / bits_per_byte;
    packer.bits >>= whole_word;
    packer.count &= word_bits - 1;
}

void emit(BitPacker& packer, SubBlockWriter& writer, uint32_t code, int code_size) {
    place_code(packer, code, code_size);
    if (packer.out > packer.edge) [[unlikely]]
        packer = pass_edge(packer, writer);
}

void flush_bits(BitPacker& packer, SubBlockWriter& writer) {
    count_direct_bytes(packer, writer);
    for (; packer.count > 0; packer.count -= bits_per_byte, packer.bits >>= bits_per_byte)
        put_byte(writer, static_cast<uint8_t>(packer.bits));
}

// A string table finds where the string prefix + c lies, or would lie,
// and keeps each code made; the prefix is held in the form the table reads
// fastest. The codes given out are those of the trie: each string gets the
// next free code when it is first met, however the table keeps it.

// For wide pixels: open addressing over 16,384 slots, at most a quarter
// full, so that a search seldom goes past the string's home slot. A slot
// holds a string's key (its prefix code and last pixel) above its code, so
// that one load both tests and answers; 64 KB, the compressor's own.
struct HashedStrings {
    static constexpr int slot_bits = 14;
    static constexpr size_t slot_count = size_t{1} << slot_bits;
    static_assert(slot_count >= 4 * gif::code_count);
    static constexpr uint32_t slot_mask = slot_count - 1;
    static constexpr uint32_t golden_ratio_32 = 0x9E3779B1;
    static constexpr int code_bits = gif::largest_code_size;
    static constexpr uint32_t code_mask = gif::code_count - 1;
    // An empty slot holds the key of the string of code 4,095 and a pixel
    // of 255, which is never made (no code is left for it), and code 0,
    // which no string has; its bytes differ, so that a clear is a loop of
    // wide stores rather than a byte fill.
    static constexpr uint32_t empty_slot = (code_mask << bits_per_byte | UINT8_MAX) << code_bits;

    struct Place {
        uint32_t key;
        size_t slot;
    };

    uint32_t* slots;  // slot_count of them, set by the first clear

    static uint32_t string_key(uint32_t prefix, uint32_t c) { return prefix << bits_per_byte | c; }
    // The prefix code, which every pixel waits for, goes through one xor;
    // the pixel's part is a multiplicative hash, worked out beside the
    // previous pixel's search. Strings of one pixel value never share a
    // home slot (the prefix lies below 4,096), so homes are shared about as
    // seldom as with a hash of the whole key.
    static size_t home_slot(uint32_t prefix, uint32_t c) {
        static_assert(gif::code_count <= slot_count);  // both parts lie below slot_count
        return prefix ^ (c * golden_ratio_32) >> (32 - slot_bits);
    }
    // Only a search for that one key can meet an empty slot's key.
    static bool holds_key(uint32_t slot, uint32_t key) { return slot >> code_bits == key && slot != empty_slot; }
    static uint32_t prefix_of_pixel(uint32_t c) { return c; }
    static uint32_t code_of(uint32_t prefix) { return prefix; }
    // Every pixel has a key.
    static bool takes(std::span<const uint8_t>) { return true; }

    // From the slot after the home slot on, the slot of the key or the
    // first empty one.
    [[gnu::noinline]] size_t probe_past(size_t slot, uint32_t key) const {
        do slot = (slot + 1) & slot_mask;
        while (!holds_key(slots[slot], key) && slots[slot] != empty_slot);
        return slot;
    }
    Place find(uint32_t prefix, uint32_t c) const {
        const uint32_t key = string_key(prefix, c);
        const size_t home = home_slot(prefix, c);
        if (holds_key(slots[home], key) || slots[home] == empty_slot) [[likely]]
            return {key, home};
        return {key, probe_past(home, key)};
    }
    // The code of the prefix of the string at the place.
    static uint32_t prefix_code(Place place) { return place.key >> bits_per_byte; }
    // The string's code becomes the prefix if the table holds it.
    bool extend(Place place, uint32_t& prefix) const {
        const uint32_t slot = slots[place.slot];
        if (!holds_key(slot, place.key)) return false;
        prefix = slot & code_mask;
        return true;
    }
    void make(Place place, uint32_t code) const { slots[place.slot] = place.key << code_bits | code; }
    void clear() const { std::fill_n(slots, slot_count, empty_slot); }
};

// For pixels of up to 5 bits: each code's children in a row of 2^bits
// entries, one per pixel value, so that a search is one load. An entry
// holds the child's row (its code shifted by bits) where 16 bits have room
// for it, else the child's code; 0 for no child: no child is code 0. A row
// is emptied when its code is made, so a clear empties only the roots'
// rows. A row with a pixel wider than the code size hands the strings over
// to a hashed table, with the same codes.
template <int bits>
struct ChildRows {
    static constexpr size_t entry_count = size_t{gif::code_count} << bits;
    static constexpr int entry_shift = entry_count - 1 <= UINT16_MAX ? bits : 0;
    using Place = size_t;

    uint16_t* children;  // entry_count of them; a row is set when its code is made

    static uint32_t prefix_of_code(uint32_t code) { return code << bits; }
    static uint32_t prefix_of_pixel(uint32_t c) { return prefix_of_code(c); }
    static uint32_t code_of(uint32_t prefix) { return prefix >> bits; }
    // Whether every pixel of the row has an entry in a row.
    static bool takes(std::span<const uint8_t> pixels) {
        uint8_t all = 0;
        for (uint8_t pixel : pixels) all |= pixel;
        return all >> bits == 0;
    }

    static Place find(uint32_t prefix, uint32_t c) { return prefix + c; }
    static uint32_t prefix_code(Place place) { return static_cast<uint32_t>(place >> bits); }
    bool holds(Place place) const { return children[place] != 0; }
    uint32_t prefix_at(Place place) const { return uint32_t{children[place]} << (bits - entry_shift); }
    // The child's row becomes the prefix, 0 when there is none: a new
    // string's prefix is read from its place.
    bool extend(Place place, uint32_t& prefix) const {
        prefix = prefix_at(place);
        return prefix != 0;
    }
    void make(Place place, uint32_t code) const {
        children[place] = static_cast<uint16_t>(code << entry_shift);
        std::fill_n(&children[size_t{code} << bits], 1 << bits, 0);
    }
    void clear() const { std::fill_n(children, size_t{1} << (2 * bits), 0); }
};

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
    uint32_t clear_code;
    int min_code_size;
    CodeState state;
};

template <class Table>
void reset_table(Compressor& lzw, Table table) {
    lzw.state.next_code = lzw.clear_code + 2;
    lzw.state.code_size = lzw.min_code_size + 1;
    lzw.state.code_limit = uint32_t{1} << lzw.state.code_size;
    table.clear();
}

// The string at the place gets the next code, and its prefix is given out.
template <class Table>
void make_string(Compressor& lzw, CodeState& state, Table table, typename Table::Place place) {
    table.make(place, state.next_code++);
    emit(state.packer, lzw.writer, Table::prefix_code(place), state.code_size);
}

// A new string when the next code is the code limit: codes grow by a bit
// after this one, or, with no code left to make, the table is cleared.
template <class Table>
[[gnu::noinline]] void pass_code_limit(Compressor& lzw, Table table, typename Table::Place place) {
    CodeState& state = lzw.state;
    if (state.code_size < gif::largest_code_size) {
        make_string(lzw, state, table, place);
        ++state.code_size;
        state.code_limit <<= 1;
    } else {
        emit(state.packer, lzw.writer, Table::prefix_code(place), state.code_size);
        emit(state.packer, lzw.writer, lzw.clear_code, state.code_size);
        reset_table(lzw, table);
    }
}

// The pixel extends the prefix if the table has the string prefix + c;
// otherwise that string is new and c begins the next.
template <class Table>
void add_pixel(Compressor& lzw, CodeState& state, Table table, uint32_t c) {
    const auto place = table.find(state.prefix, c);
    if (table.extend(place, state.prefix)) [[likely]]
        return;
    if (state.next_code < state.code_limit) [[likely]] {
        make_string(lzw, state, table, place);
    } else {
        lzw.state = state;
        pass_code_limit(lzw, table, place);
        state = lzw.state;
    }
    state.prefix = Table::prefix_of_pixel(c);
}

// The state is worked on in a local copy: a byte stored may alias anything
// that lies in memory.
template <class Table>
[[gnu::noinline]] void add_pixels(Compressor& lzw, Table table, const uint8_t* pixel, const uint8_t* end) {
    CodeState state = lzw.state;
    for (; pixel != end; ++pixel) add_pixel(lzw, state, table, *pixel);
    lzw.state = state;
}

// One pixel on the hashed table below the code limit, without a branch on
// whether it extends the string: on photo-like pictures that is a coin
// toss. The slot is always stored (a hit stores what it holds), the code
// always placed (0 bits on a hit), the next code advanced by 0 or 1. Below
// the code limit no prefix is code 4,095, so no search meets an empty
// slot's key, and `found` is a code exactly when the slot holds the key.
void extend_or_make(CodeState& state, HashedStrings table, uint32_t c) {
    const uint32_t key = HashedStrings::string_key(state.prefix, c);
    const uint32_t wanted = key << HashedStrings::code_bits;
    size_t slot = HashedStrings::home_slot(state.prefix, c);
    uint32_t held = table.slots[slot];
    uint32_t found = held ^ wanted;
    // Another key at home, one test in one branch: found >> code_bits is 0
    // only for the key, held ^ empty_slot only for an empty slot.
    if (uint64_t{found >> HashedStrings::code_bits} * (held ^ HashedStrings::empty_slot) != 0) [[unlikely]] {
        slot = table.probe_past(slot, key);
        held = table.slots[slot];
        found = held ^ wanted;
    }
    const bool extends = found <= HashedStrings::code_mask;
    table.slots[slot] = wanted | (extends ? found : state.next_code);
    const uint32_t new_string = uint32_t{extends} - 1;  // all ones for a new string
    place_code(state.packer, state.prefix & new_string, state.code_size & static_cast<int>(new_string));
    state.next_code += new_string & 1;
    state.prefix = extends ? found : c;
}

// Pixels up to the code limit or until the packed bytes pass their edge;
// returns the first pixel not coded.
const uint8_t* extend_or_make_each(Compressor& lzw, HashedStrings table, const uint8_t* pixel, const uint8_t* end) {
    CodeState state = lzw.state;
    for (; pixel != end && state.next_code != state.code_limit && state.packer.out <= state.packer.edge; ++pixel)
        extend_or_make(state, table, *pixel);
    lzw.state = state;
    return pixel;
}

template <>
[[gnu::noinline]] void add_pixels(Compressor& lzw, HashedStrings table, const uint8_t* pixel, const uint8_t* end) {
    for (;;) {
        pixel = extend_or_make_each(lzw, table, pixel, end);
        if (lzw.state.packer.out > lzw.state.packer.edge) lzw.state.packer = pass_edge(lzw.state.packer, lzw.writer);
        if (pixel == end) return;
        // At the code limit, the step that branches (its search may meet
        // an empty slot's key).
        if (lzw.state.next_code == lzw.state.code_limit) add_pixel(lzw, lzw.state, table, *pixel++);
    }
}

// The region's rows in the order they are coded, fetched one at a time.
struct RowWalk {
    const gif::ImageRegion& region;
    const PixelSource& pixels;
    std::vector<int16_t> order = gif::row_order(region);
    std::vector<uint8_t> row = std::vector<uint8_t>(static_cast<size_t>(std::max<int16_t>(region.width, 0)));
    size_t next = 0;
    bool first_pixel = true;

    bool done() const { return row.empty() || next == order.size(); }
    std::span<const uint8_t> fetch() {
        pixels(region.left, order[next++], row);
        return row;
    }
};

// The hashed table, taken once a row holds pixels that child rows have no
// place for.
struct SpareTable {
    std::unique_ptr<uint32_t[]> slots;

    HashedStrings take() {
        slots = std::make_unique_for_overwrite<uint32_t[]>(HashedStrings::slot_count);
        return {slots.get()};
    }
};

HashedStrings take_over(Compressor&, HashedStrings table, SpareTable&) { return table; }

// The same strings with the same codes, hashed: every child of a root or
// of a code made.
template <int bits>
HashedStrings take_over(Compressor& lzw, ChildRows<bits> rows, SpareTable& spare) {
    const HashedStrings hashed = spare.take();
    hashed.clear();
    for (uint32_t code = 0; code < lzw.state.next_code; ++code) {
        if (code == lzw.clear_code || code == lzw.clear_code + 1) continue;  // no string
        for (uint32_t c = 0; c < uint32_t{1} << bits; ++c)
            if (const auto place = rows.find(ChildRows<bits>::prefix_of_code(code), c); rows.holds(place))
                hashed.make(hashed.find(code, c), ChildRows<bits>::code_of(rows.prefix_at(place)));
    }
    lzw.state.prefix = ChildRows<bits>::code_of(lzw.state.prefix);
    return hashed;
}

// Codes the rows from the one given to the last, then the last prefix.
template <class Table>
void code_rows(Compressor& lzw, Table table, RowWalk& rows, std::span<const uint8_t> row, SpareTable& spare) {
    CodeState& state = lzw.state;
    for (;;) {
        if (!table.takes(row)) return code_rows(lzw, take_over(lzw, table, spare), rows, row, spare);
        const uint8_t* pixel = row.data();
        if (rows.first_pixel) {
            state.prefix = Table::prefix_of_pixel(*pixel++);
            rows.first_pixel = false;
        }
        add_pixels(lzw, table, pixel, row.data() + row.size());
        if (rows.done()) break;
        row = rows.fetch();
    }
    emit(state.packer, lzw.writer, Table::code_of(state.prefix), state.code_size);
}

// The clear code, the region's codes, the end code.
template <class Table>
void compress(Compressor& lzw, Table table, const gif::ImageRegion& region, const PixelSource& pixels,
              SpareTable& spare) {
    reset_table(lzw, table);
    emit(lzw.state.packer, lzw.writer, lzw.clear_code, lzw.state.code_size);
    RowWalk rows{region, pixels};
    if (!rows.done()) code_rows(lzw, table, rows, rows.fetch(), spare);
    emit(lzw.state.packer, lzw.writer, lzw.clear_code + 1, lzw.state.code_size);
}

// The child rows' block, 32 to 256 KB, is the compressor's own: rows are
// set as codes are made, so it is not cleared.
constexpr int widest_child_rows = 5;

template <int bits>
void compress_in_child_rows(Compressor& lzw, const gif::ImageRegion& region, const PixelSource& pixels,
                            SpareTable& spare) {
    const auto children = std::make_unique_for_overwrite<uint16_t[]>(ChildRows<bits>::entry_count);
    compress(lzw, ChildRows<bits>{children.get()}, region, pixels, spare);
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
    Compressor lzw{writer, uint32_t{1} << min_code_size, min_code_size, {}};
    set_edge(lzw.state.packer, writer);
    SpareTable spare;
    switch (min_code_size) {
        case 2: compress_in_child_rows<2>(lzw, region, pixels, spare); break;
        case 3: compress_in_child_rows<3>(lzw, region, pixels, spare); break;
        case 4: compress_in_child_rows<4>(lzw, region, pixels, spare); break;
        case widest_child_rows: compress_in_child_rows<widest_child_rows>(lzw, region, pixels, spare); break;
        default: compress(lzw, spare.take(), region, pixels, spare);
    }
    flush_bits(lzw.state.packer, writer);
    finish_sub_blocks(writer);
}

}  // namespace rastova
