// ByteRun1, the run-length packing of ILBM plane rows, unpacked one row at a
// time for both programs. Where a packed row says more or less than its
// row holds, the two readers part ways; each way is a rule named here and
// chosen by the reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace byte_run {

// A run that reaches past the end of its row.
enum class RunPastRowEnd {
    taken_whole,  // unpacked whole after the row; the length is tested between runs only
    clipped,      // cut at the row's end; the excess is still taken from the input
};

// The BODY chunk's length.
enum class BodyLength {
    ignored,  // the rows are read on to the end of the input
    counted,  // each byte taken counts down what the chunk holds; a control
              // byte that uses it up ends the row unacted on
};

// The input ends inside a literal run.
enum class CutLiteral {
    kept,      // what came stays in the row; the next byte wanted finds the end
    ends_row,  // the row ends there, cut short
};

struct Rules {
    RunPastRowEnd run_past_row_end;
    BodyLength body_length;
    CutLiteral cut_literal;
};

// Control bytes: 0..127 take n + 1 literal bytes, 129..255 repeat the next
// byte 257 - n times, and 128 does nothing (and takes no byte).
constexpr uint8_t literal_run_last = 127;
constexpr uint8_t no_operation = 128;
constexpr unsigned repeat_base = 257;
constexpr size_t longest_run = 128;
// A control byte and the longest literal run after it.
constexpr size_t longest_run_bytes = 1 + longest_run;

enum class RowEnd {
    whole,         // the row's bytes, or more, are unpacked
    body_used_up,  // the BODY's counted length ran out between runs
    input_ended,   // a byte the row needs is not there
};

struct Unpacked {
    size_t length = 0;  // bytes unpacked; more than the row's with runs taken whole
    RowEnd end = RowEnd::whole;
};

// A run copied or filled byte for byte.
struct ExactCopy {
    // Bytes a copy may write past its end, and read past its source's end.
    static constexpr size_t overrun = 0;
    static void copy(uint8_t* to, const uint8_t* from, size_t count) { std::memcpy(to, from, count); }
    static void fill(uint8_t* to, uint8_t value, size_t count) { std::memset(to, value, count); }
};

// Bytes a row's buffer needs past the row: a last run taken whole, and what
// a copy writes past a run.
template <class Copy>
constexpr size_t room_past_row(Rules rules) {
    return (rules.run_past_row_end == RunPastRowEnd::taken_whole ? longest_run - 1 : 0) + Copy::overrun;
}

// The input is read in place: input.readable(wanted) gives the bytes that
// lie at input.data() (at least one unless the input has ended; wanted or
// more when the input can have them at hand), input.take(count) passes
// over count of them.
template <Rules rules, class Copy, class Input>
class RowUnpacker {
public:
    RowUnpacker(Input& input, std::span<uint8_t> row, size_t row_bytes, int32_t& body_left)
        : input_(input), row_(row.data()), row_bytes_(row_bytes), body_left_(body_left) {}

    Unpacked unpack() {
        while (length_ < row_bytes_) {
            const size_t readable = input_.readable(run_room);
            if (readable == 0) return {length_, RowEnd::input_ended};
            const RowEnd end = readable >= run_room ? runs_in_place(readable) : run_near_end();
            if (end != RowEnd::whole) return {length_, end};
        }
        return {length_, RowEnd::whole};
    }

private:
    // Input enough for any run and what its copy reads past it.
    static constexpr size_t run_room = longest_run_bytes + Copy::overrun;
    static constexpr bool clips = rules.run_past_row_end == RunPastRowEnd::clipped;
    static constexpr bool counts = rules.body_length == BodyLength::counted;

    // Of count bytes unpacked at the row's length, those the row keeps.
    size_t kept(size_t count) const { return clips ? std::min(count, row_bytes_ - length_) : count; }

    // The control byte counted; false when it used up the BODY.
    bool count_control() {
        if (!counts) return true;
        body_left_ -= 1;
        return body_left_ > 0;
    }
    void count(size_t bytes) {
        if (counts) body_left_ -= static_cast<int32_t>(bytes);
    }

    // Runs while the input holds a whole one, with no test for its end. The
    // input's place, the row's length and what the BODY has left are kept
    // in locals, which stores into the row cannot change.
    RowEnd runs_in_place(size_t readable) {
        const uint8_t* const start = input_.data();
        const uint8_t* in = start;
        const uint8_t* const end = start + readable;
        uint8_t* const row = row_;
        const size_t row_bytes = row_bytes_;
        size_t length = length_;
        int32_t body_left = body_left_;
        RowEnd row_end = RowEnd::whole;
        while (length < row_bytes && static_cast<size_t>(end - in) >= run_room) {
            const uint8_t control = *in++;
            if (counts && --body_left <= 0) {
                row_end = RowEnd::body_used_up;
                break;
            }
            if (control <= literal_run_last) {
                const size_t run = control + 1u;
                const size_t taken = clips ? std::min(run, row_bytes - length) : run;
                Copy::copy(row + length, in, taken);
                in += run;
                if (counts) body_left -= static_cast<int32_t>(run);
                length += taken;
            } else if (control != no_operation) {
                const size_t run = repeat_base - control;
                const size_t taken = clips ? std::min(run, row_bytes - length) : run;
                Copy::fill(row + length, *in++, taken);
                if (counts) body_left -= 1;
                length += taken;
            }
        }
        length_ = length;
        body_left_ = body_left;
        input_.take(static_cast<size_t>(in - start));
        return row_end;
    }

    // One run, each byte of it looked for.
    RowEnd run_near_end() {
        const uint8_t control = *input_.data();
        input_.take(1);
        if (!count_control()) return RowEnd::body_used_up;
        if (control <= literal_run_last) return literal_near_end(control + 1u);
        if (control == no_operation) return RowEnd::whole;
        if (input_.readable(1) == 0) return RowEnd::input_ended;
        const size_t run = repeat_base - control;
        std::memset(row_ + length_, *input_.data(), kept(run));
        input_.take(1);
        count(1);
        length_ += kept(run);
        return RowEnd::whole;
    }

    RowEnd literal_near_end(size_t run) {
        const size_t room = kept(run);
        size_t came = 0;
        while (came < run) {
            const size_t readable = std::min(input_.readable(run - came), run - came);
            if (readable == 0) break;
            std::memcpy(row_ + length_ + came, input_.data(), std::min(readable, room - std::min(room, came)));
            input_.take(readable);
            came += readable;
        }
        if (came < run) {
            length_ += std::min(came, room);
            return rules.cut_literal == CutLiteral::kept ? RowEnd::whole : RowEnd::input_ended;
        }
        count(run);
        length_ += room;
        return RowEnd::whole;
    }

    Input& input_;
    uint8_t* row_;
    size_t row_bytes_;
    size_t length_ = 0;
    int32_t& body_left_;
};

// Unpacks one row of row_bytes into row, which has room_past_row<Copy>(rules)
// bytes more; body_left is what the BODY chunk has left, counted down when
// the rules count it.
template <Rules rules, class Copy = ExactCopy, class Input>
Unpacked unpack_row(Input& input, std::span<uint8_t> row, size_t row_bytes, int32_t& body_left) {
    return RowUnpacker<rules, Copy, Input>(input, row, row_bytes, body_left).unpack();
}

template <Rules rules, class Copy = ExactCopy, class Input>
requires(rules.body_length == BodyLength::ignored) Unpacked
    unpack_row(Input& input, std::span<uint8_t> row, size_t row_bytes) {
    int32_t not_counted = 0;
    return unpack_row<rules, Copy>(input, row, row_bytes, not_counted);
}

}  // namespace byte_run
