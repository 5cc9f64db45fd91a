// GIF's LZW code stream as both programs make it: the string table, the
// codes given to the strings and the widths they go out in, and the codes
// packed into bytes. How the bytes are cut into sub-blocks, and what goes
// before and after them, is each program's own emitter's.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/gif.h"

namespace gif::lzw {

constexpr int bits_per_byte = 8;

// The strings made since the last clear, each found by its prefix's code
// and its last pixel. Open addressing, at most a quarter full, so that a
// search seldom goes past the string's home slot (half full, in 32 KB,
// the coder runs 10-25% slower); a slot holds the string's key above its
// code, so that one load both tests and answers. The key is tested
// first, as a string is found far more often than not. An empty slot
// holds 0, which no string is: a string's code is at least 6; the one key
// that matches it, prefix 0 and pixel 0, finds code 0 there, which says
// the same as the empty slot would. Where a string lies decides no code:
// each string gets the next free code when it is first met.
struct StringTable {
    static constexpr int slot_bits = 14;
    static constexpr uint32_t slot_count = uint32_t{1} << slot_bits;
    static_assert(slot_count >= 4 * gif::code_count);
    static constexpr uint32_t slot_mask = slot_count - 1;
    static constexpr int code_bits = gif::largest_code_size;
    static constexpr uint32_t code_mask = gif::code_count - 1;
    static constexpr uint32_t empty_slot = 0;
    static constexpr uint32_t golden_ratio_32 = 0x9E3779B1;

    // Where the string lies, or would lie; its code, or 0 when the table
    // does not hold it.
    struct Place {
        uint32_t key;
        uint32_t slot;
        uint32_t code;
    };

    // Unset until the first clear: the table comes from its user's memory.
    std::array<uint32_t, slot_count> slots;

    // The prefix code goes through one xor, so that a code found is one
    // step from the next load; the pixel's part is a multiplicative hash.
    static uint32_t home_slot(uint32_t prefix, uint8_t pixel) {
        static_assert(gif::code_count <= slot_count);  // both parts lie below slot_count
        return prefix ^ pixel * golden_ratio_32 >> (32 - slot_bits);
    }

    Place look_up(uint32_t prefix, uint8_t pixel) const {
        const uint32_t key = prefix << bits_per_byte | pixel;
        for (uint32_t slot = home_slot(prefix, pixel);; slot = (slot + 1) & slot_mask) {
            const uint32_t held = slots[slot];
            if (held >> code_bits == key) [[likely]]
                return {key, slot, held & code_mask};
            if (held == empty_slot) return {key, slot, 0};
        }
    }
    void insert(const Place& place, uint32_t code) { slots[place.slot] = place.key << code_bits | code; }
    void clear() { slots.fill(empty_slot); }
};
// The converter asks its memory for the table by this size.
static_assert(sizeof(StringTable) == 65536);

// Codes into bytes, least significant bit first; each byte goes on as soon
// as it is whole, and the last is padded with zero bits.
struct BitPacker {
    uint32_t bits = 0;
    int count = 0;  // below 8 between codes

    void place(uint32_t code, int width, std::invocable<uint8_t> auto&& put_byte) {
        bits |= code << count;
        count += width;
        for (; count >= bits_per_byte; count -= bits_per_byte, bits >>= bits_per_byte)
            put_byte(static_cast<uint8_t>(bits));
    }
    void flush(std::invocable<uint8_t> auto&& put_byte) {
        if (count > 0) put_byte(static_cast<uint8_t>(bits));
        bits = 0;
        count = 0;
    }
};

// Told where each code begins, takes the bytes of the codes as each is
// whole, the last padded with zero bits.
template <class E>
concept CodeEmitter = requires(E& emitter, uint8_t byte) {
    emitter.start_code();
    emitter.put_byte(byte);
};

// What changes from pixel to pixel: scalars alone, kept in registers.
struct CodeState {
    uint32_t prefix = 0;  // the code of the string matched so far
    uint32_t next_code = 0;
    uint32_t code_limit = 0;
    int code_size = 0;
    BitPacker packer;
};

// Pixels into codes: the clear code first, then the code of each string
// when the pixel after it makes a string the table does not hold, then the
// last string's code and the end code. Pixel values are taken as they
// come, also those that the code size has no room for.
template <CodeEmitter Emitter>
class Coder {
public:
    // min_code_size: 2..8.
    Coder(StringTable& table, Emitter& emitter, int min_code_size)
        : table(table), emitter(emitter), clear_code(uint32_t{1} << min_code_size), min_code_size(min_code_size) {
        reset(state);
        table.clear();
        put_code(state, clear_code, state.code_size);
    }

    // The state is worked on in a local copy: a byte the emitter stores may
    // alias anything that lies in memory.
    void add(std::span<const uint8_t> pixels) {
        if (pixels.empty()) return;
        CodeState local = state;
        if (!started) {
            local.prefix = pixels.front();
            pixels = pixels.subspan(1);
            started = true;
        }
        for (const uint8_t pixel : pixels) {
            const StringTable::Place place = table.look_up(local.prefix, pixel);
            if (place.code != 0) {
                local.prefix = place.code;
                continue;
            }
            make_string(local, place);
            local.prefix = pixel;
        }
        state = local;
    }

    // The last string's code, then the end code and the padding.
    void finish() {
        if (started) put_code(state, state.prefix, state.code_size);
        put_code(state, clear_code + 1, end_code_in_the_last_codes_width());
        state.packer.flush([this](uint8_t byte) { emitter.put_byte(byte); });
    }

private:
    void put_code(CodeState& s, uint32_t code, int width) {
        emitter.start_code();
        s.packer.place(code, width, [this](uint8_t byte) { emitter.put_byte(byte); });
    }

    void reset(CodeState& s) const {
        s.next_code = clear_code + 2;
        s.code_size = min_code_size + 1;
        s.code_limit = uint32_t{1} << s.code_size;
    }

    // The prefix goes out, and the new string takes the next code; once the
    // last code, 4,095, has been given, the string takes none.
    void make_string(CodeState& s, const StringTable::Place& place) {
        put_code(s, s.prefix, s.code_size);
        const uint32_t given = s.next_code;
        if (given < gif::code_count) {
            table.insert(place, given);
            ++s.next_code;
        }
        if (given == s.code_limit) [[unlikely]]
            pass_code_limit(s);
    }

    [[gnu::noinline]] void pass_code_limit(CodeState& s) {
        if (s.code_size < gif::largest_code_size)
            widen_right_after_the_limit_code(s);
        else
            clear_in_the_step_after_code_4095(s);
    }

    // Codes widen right after the code in whose step the string of code
    // 2^size was made: that code still goes out in the narrower width.
    static void widen_right_after_the_limit_code(CodeState& s) {
        ++s.code_size;
        s.code_limit <<= 1;
    }

    // At 12 bits the limit is passed in the step after the code 4,095 was
    // given: that step's code has gone out in 12 bits, the clear code
    // follows in 12 bits too, and the widths start again.
    void clear_in_the_step_after_code_4095(CodeState& s) {
        put_code(s, clear_code, s.code_size);
        reset(s);
        table.clear();
    }

    // The end code goes out in the width of the code before it, also when
    // the last string made took the last code of that width: the end makes
    // no string, so no step widens the codes. A decoder that counts the
    // string it would have made there reads the end code one bit wider,
    // that bit the padding's 0 (or past the data), and gets the same code.
    int end_code_in_the_last_codes_width() const { return state.code_size; }

    StringTable& table;
    Emitter& emitter;
    const uint32_t clear_code;
    const int min_code_size;
    CodeState state;
    bool started = false;
};

}  // namespace gif::lzw
