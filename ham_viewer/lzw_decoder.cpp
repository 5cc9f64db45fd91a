#include "ham_viewer/lzw_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "ham_viewer/row_writers.h"
#include "ham_viewer/unchained_screen.h"

namespace rastova {

namespace {

constexpr int no_code = -1;

// The bytes of the image data sub-blocks, taken one at a time from a read
// buffer that is refilled from the file. The data bytes of the current
// sub-block that the buffer holds form a run, taken without further checks.
struct ByteReader {
    platform::DosFiles& files;
    platform::FileHandle handle;
    std::span<uint8_t> buffer;
    size_t position = 0;
    size_t filled = 0;
    size_t run_end = 0;
    int block_left = 0;  // data bytes of the current sub-block after the run
    bool end_of_data = false;
    bool file_ended = false;
};

bool refill(ByteReader& reader) {
    if (reader.file_ended) return false;
    reader.filled = reader.files.read(reader.handle, reader.buffer.data(), reader.buffer.size());
    reader.position = 0;
    reader.run_end = 0;
    reader.file_ended = reader.filled < reader.buffer.size();
    return reader.filled > 0;
}

// A new sub-block's count byte, or the rest of a sub-block from a new load.
bool next_data_byte_after_run(ByteReader& reader, uint8_t& byte) {
    if (reader.end_of_data) return false;
    if (reader.block_left == 0) {
        if (reader.position == reader.filled && !refill(reader)) {
            reader.end_of_data = true;
            return false;
        }
        reader.block_left = reader.buffer[reader.position++];
        if (reader.block_left == 0) {
            reader.end_of_data = true;
            return false;
        }
    }
    if (reader.position == reader.filled && !refill(reader)) {
        reader.end_of_data = true;
        return false;
    }
    size_t run = std::min(static_cast<size_t>(reader.block_left), reader.filled - reader.position);
    reader.run_end = reader.position + run;
    reader.block_left -= static_cast<int>(run);
    byte = reader.buffer[reader.position++];
    return true;
}

inline bool next_data_byte(ByteReader& reader, uint8_t& byte) {
    if (reader.position < reader.run_end) [[likely]] {
        byte = reader.buffer[reader.position++];
        return true;
    }
    return next_data_byte_after_run(reader, byte);
}

// Gives back to the file what was read ahead, so that its pointer stands just
// after the last byte taken, and returns that position.
int32_t finish_reading(ByteReader& reader, size_t bytes_taken_ahead) {
    int64_t position =
        reader.files.tell(reader.handle) - static_cast<int64_t>(reader.filled - reader.position + bytes_taken_ahead);
    return static_cast<int32_t>(reader.files.seek(reader.handle, position));
}

struct CodeReader {
    uint64_t bit_buffer = 0;
    int bit_count = 0;
    int code_size = 0;
};

// Whole bytes of the current run are taken ahead into the bit buffer; the
// ones still untouched when the end code comes are given back to the file.
void take_bytes_ahead(ByteReader& reader, CodeReader& bits) {
    const int count = (std::numeric_limits<uint64_t>::digits - 1 - bits.bit_count) / 8;
    const uint8_t* bytes = reader.buffer.data() + reader.position;
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
        word &= (uint64_t{1} << (8 * count)) - 1;
    } else {
        for (int i = 0; i < count; ++i) word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    bits.bit_buffer |= word << bits.bit_count;
    bits.bit_count += 8 * count;
    reader.position += static_cast<size_t>(count);
}

inline bool read_code(ByteReader& reader, CodeReader& bits, int& code) {
    if (bits.bit_count < bits.code_size) {
        if (reader.position + sizeof bits.bit_buffer <= reader.run_end) [[likely]] {
            take_bytes_ahead(reader, bits);
        } else {
            do {
                uint8_t byte = 0;
                if (!next_data_byte(reader, byte)) return false;
                bits.bit_buffer |= static_cast<uint64_t>(byte) << bits.bit_count;
                bits.bit_count += 8;
            } while (bits.bit_count < bits.code_size);
        }
    }
    code = static_cast<int>(bits.bit_buffer & ((uint64_t{1} << bits.code_size) - 1));
    bits.bit_buffer >>= bits.code_size;
    bits.bit_count -= bits.code_size;
    return true;
}

// The LZW core of both decoders. Each string's pixels go to
// sink.string(pixels, count) in order, a string of one pixel to sink.pixel.
// The pixel stack is filled from its end backwards, so the string, gathered
// from its last pixel to its first, lies in order. Returns the bytes taken
// ahead of the end code.
template <class Sink>
size_t decode_lzw(ByteReader& reader, StringTable& table, int min_code_size, Sink& sink) {
    const int clear_code = 1 << min_code_size;
    const int end_code = clear_code + 1;
    int next_code = clear_code + 2;
    CodeReader bits{0, 0, min_code_size + 1};
    int code_limit = 1 << bits.code_size;
    int old_code = no_code;
    uint8_t first_pixel = 0;
    std::array<uint8_t, gif::code_count> pixel_stack;
    uint8_t* const stack_end = pixel_stack.data() + pixel_stack.size();
    int code = 0;
    while (read_code(reader, bits, code)) {
        if (code == end_code) return static_cast<size_t>(bits.bit_count / 8);
        if (code == clear_code) {
            next_code = clear_code + 2;
            bits.code_size = min_code_size + 1;
            code_limit = 1 << bits.code_size;
            old_code = no_code;
            continue;
        }
        if (old_code == no_code) {
            // The first code after a clear (or at the start) stands for one pixel.
            first_pixel = static_cast<uint8_t>(code);
            old_code = code;
            sink.pixel(first_pixel);
            continue;
        }
        // A code beyond the table is taken as the one about to be made: the
        // previous string followed by its own first pixel.
        const int remembered = std::min(code, next_code);
        if (remembered < clear_code) {
            first_pixel = static_cast<uint8_t>(remembered);
            sink.pixel(first_pixel);
        } else {
            uint8_t* top = stack_end;
            int walk = remembered;
            if (remembered == next_code) {
                *--top = first_pixel;
                walk = old_code;
            }
            while (walk >= clear_code) {
                // Only a damaged table makes a string longer than the stack.
                if (top == pixel_stack.data()) return 0;
                *--top = table.suffix[walk];
                walk = table.prefix_code[walk];
            }
            if (top == pixel_stack.data()) return 0;
            first_pixel = static_cast<uint8_t>(walk);
            *--top = first_pixel;
            sink.string(top, static_cast<size_t>(stack_end - top));
        }
        if (next_code < gif::code_count) {
            table.suffix[next_code] = first_pixel;
            table.prefix_code[next_code] = static_cast<uint16_t>(old_code);
            ++next_code;
        }
        old_code = remembered;
        if (next_code >= code_limit && bits.code_size < gif::largest_code_size) {
            ++bits.code_size;
            code_limit <<= 1;
        }
    }
    return 0;
}

// Collects rows in the line buffer and hands each to the row writer.
struct RowSink {
    platform::VideoAdapter& video;
    RowWriter writer;
    std::vector<int16_t> rows;
    int left = 0;
    int width = 0;
    std::array<uint8_t, line_buffer_length> line_buffer{};
    int fill = 0;
    size_t row_index = 0;

    // Pixels a row holds in the line buffer; none for a width of 0 or less.
    int room() const { return std::clamp(width, 0, line_buffer_length); }

    void pixel(uint8_t value) {
        if (fill + 1 < room()) {
            line_buffer[fill++] = value;
            return;
        }
        string(&value, 1);
    }

    void string(const uint8_t* pixels, size_t count) {
        // Most strings fall inside the row.
        if (static_cast<size_t>(fill) + count < static_cast<size_t>(room())) {
            std::copy_n(pixels, count, line_buffer.data() + fill);
            fill += static_cast<int>(count);
            return;
        }
        while (count > 0 && row_index < rows.size()) {
            int take = static_cast<int>(std::min<size_t>(count, static_cast<size_t>(width - fill)));
            int kept = std::clamp(line_buffer_length - fill, 0, take);
            std::memcpy(line_buffer.data() + fill, pixels, static_cast<size_t>(kept));
            fill += take;
            pixels += take;
            count -= static_cast<size_t>(take);
            if (fill == width) {
                write_row(video, writer, line_buffer.data(), std::min(writer.layout.row_length, line_buffer_length),
                          left, rows[row_index]);
                fill = 0;
                ++row_index;
            }
        }
    }
};

// Plots pixel by pixel into the unchained screen, walking the image region
// row by row (or pass by pass).
struct ScaledSink {
    const DecoderContext& context;
    platform::VideoAdapter& video;
    int left;
    int width;
    std::vector<int16_t> rows;
    size_t row_index = 0;
    int x = 0;
    int last_column = 0;

    void pixel(uint8_t value) { string(&value, 1); }

    void string(const uint8_t* pixels, size_t count) {
        for (size_t i = 0; i < count && row_index < rows.size(); ++i) {
            plot(pixels[i], rows[row_index]);
            if (++x == left + width) {
                x = left;
                ++row_index;
            }
        }
    }

    void plot(uint8_t pixel, int y) {
        if (context.no_scaling != 0) {
            put(x, y, pixel);
            return;
        }
        if (x < 0 || x >= scaling_map_length || y < 0 || y >= scaling_map_length) return;
        int column = context.column_map[x];
        if (x != left && column == last_column) return;
        last_column = column;
        put(column, context.row_map[y], pixel);
    }

    void put(int column, int row, uint8_t pixel) {
        put_pixel_unchained(video, context.video_segment, context.bytes_per_row, column, row, pixel);
    }
};

}  // namespace

int32_t decode_gif_rows(platform::Machine& machine, platform::FileHandle handle, int16_t mode, int16_t min_code_size,
                        int16_t left, int16_t top, int16_t width, int16_t height, int16_t interlaced) {
    const bool is_interlaced = interlaced != 0;
    RowWriter writer{row_layout(mode, width, is_interlaced)};
    auto read_buffer = machine.memory.try_allocate(rows_read_buffer_bytes);
    if (!read_buffer) return decoder_memory_refused;
    auto string_table = machine.memory.try_allocate<StringTable>(1);
    if (!string_table) return decoder_memory_refused;
    if (!gif::valid_min_code_size(min_code_size)) return decoder_bad_code_size;

    ByteReader reader{machine.files, handle, *read_buffer};
    RowSink sink{machine.video, writer, gif::row_order({left, top, width, height, is_interlaced}), left, width};
    if (width <= 0) sink.rows.clear();
    size_t taken_ahead = decode_lzw(reader, string_table->front(), min_code_size, sink);
    return finish_reading(reader, taken_ahead);
}

void set_decoder_context(DecoderContext& context, int16_t bytes_per_row, uint16_t video_segment, int16_t no_scaling,
                         std::span<StringTable> string_table, std::span<uint8_t> read_buffer,
                         platform::FileHandle handle) {
    context.bytes_per_row = bytes_per_row;
    context.video_segment = video_segment;
    context.no_scaling = no_scaling;
    context.string_table = string_table;
    context.read_buffer = read_buffer;
    context.handle = handle;
}

namespace {
void load_map(std::array<int16_t, scaling_map_length>& map, std::span<const int16_t> source) {
    map.fill(0);
    std::copy_n(source.begin(), std::min(source.size(), map.size()), map.begin());
}
}  // namespace

void load_column_map(DecoderContext& context, std::span<const int16_t> column_map) {
    load_map(context.column_map, column_map);
}

void load_row_map(DecoderContext& context, std::span<const int16_t> row_map) { load_map(context.row_map, row_map); }

int32_t decode_gif_scaled(DecoderContext& context, platform::Machine& machine, int16_t min_code_size, int16_t left,
                          int16_t top, int16_t width, int16_t height, int16_t interlaced) {
    if (!gif::valid_min_code_size(min_code_size)) return decoder_bad_code_size;
    if (context.string_table.empty() || context.read_buffer.size() < scaled_read_buffer_bytes)
        return decoder_memory_refused;

    ByteReader reader{machine.files, context.handle, context.read_buffer.first(scaled_read_buffer_bytes)};
    ScaledSink sink{context, machine.video, left, width, gif::row_order({left, top, width, height, interlaced != 0})};
    sink.x = left;
    if (width <= 0) sink.rows.clear();
    size_t taken_ahead = decode_lzw(reader, context.string_table.front(), min_code_size, sink);
    return finish_reading(reader, taken_ahead);
}

}  // namespace rastova
