#include "ham/body_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "formats/bit_planes.h"
#include "formats/byte_run.h"
#include "formats/iff.h"

namespace dad {

namespace {

constexpr int bits_per_channel = 8;

// The bytes left are counted down as a signed 32-bit number: a chunk that
// claims 2 GB or more holds nothing.
int32_t counted_length(uint32_t body_length) { return static_cast<int32_t>(body_length); }

bool read_exact(BodyStream& body, uint8_t* destination, size_t count) {
    if (read_bytes(body.file, destination, count) < count) body.file_ended = true;
    return !body.file_ended;
}

// The fewest bytes one ByteRun1 control byte takes from the file to put
// byte_run::longest_run in a row (a repeat: itself and the byte repeated).
constexpr int64_t shortest_run_bytes = 2;

// Runs past the end of a row are clipped to it, the excess still taken from
// the file; the chunk's length is counted down, and a control byte that uses
// it up ends the row as it stands; the file's end anywhere ends the rows.
constexpr byte_run::Rules packed_rows{byte_run::RunPastRowEnd::clipped, byte_run::BodyLength::counted,
                                      byte_run::CutLiteral::ends_row};

// The source's buffer, read in place.
struct InPlace {
    SourceFile& file;

    size_t readable(size_t wanted) { return make_readable(file, wanted); }
    const uint8_t* data() const { return file.buffer.get() + file.next; }
    void take(size_t count) { file.next += count; }
};

bool read_byterun_row(BodyStream& body, std::span<uint8_t> row) {
    InPlace in{body.file};
    if (byte_run::unpack_row<packed_rows>(in, row, row.size(), body.remaining).end != byte_run::RowEnd::input_ended)
        return true;
    body.file_ended = true;
    return false;
}

// Records: RGB8 has a byte of each component, then the genlock bit above 7
// count bits; RGBN has a word of 4 bits a component, the genlock bit and 3
// count bits. A count of 0 is given by the next byte, and by the word after
// it when that is 0 too; a record whose count is 0 even then gives no pixel.
constexpr size_t rgb8_record_bytes = 4;
constexpr size_t rgbn_record_bytes = 2;
constexpr unsigned rgb8_count_mask = 0x7F;
constexpr unsigned rgbn_count_mask = 0x7;
constexpr size_t longer_count_bytes = 3;  // the byte, then the word
constexpr int64_t longest_record_pixels = 0xFFFF;
constexpr uint8_t nibble_to_byte = 0x11;

size_t record_bytes(Layout layout) { return layout == Layout::rgb8_records ? rgb8_record_bytes : rgbn_record_bytes; }

bool read_counted(BodyStream& body, uint8_t* destination, size_t count) {
    if (!read_exact(body, destination, count)) return false;
    body.remaining -= static_cast<int32_t>(count);
    return true;
}

// The next record that gives pixels; false when the BODY or the file ends first.
bool read_record(BodyRows& rows) {
    const bool rgb8 = rows.kind.layout == Layout::rgb8_records;
    std::array<uint8_t, rgb8_record_bytes> record{};
    do {
        if (rows.body.remaining <= 0 || !read_counted(rows.body, record.data(), record_bytes(rows.kind.layout)))
            return false;
        uint32_t count = 0;
        if (rgb8) {
            rows.record_colour = {record[0], record[1], record[2]};
            count = record[3] & rgb8_count_mask;
        } else {
            rows.record_colour = {static_cast<uint8_t>((record[0] >> 4) * nibble_to_byte),
                                  static_cast<uint8_t>((record[0] & 0xF) * nibble_to_byte),
                                  static_cast<uint8_t>((record[1] >> 4) * nibble_to_byte)};
            count = record[1] & rgbn_count_mask;
        }
        std::array<uint8_t, 2> longer{};
        if (count == 0) {
            if (!read_counted(rows.body, longer.data(), 1)) return false;
            count = longer[0];
        }
        if (count == 0) {
            if (!read_counted(rows.body, longer.data(), 2)) return false;
            count = static_cast<uint32_t>(longer[0]) << 8 | longer[1];
        }
        rows.record_pixels_left = count;
    } while (rows.record_pixels_left == 0);
    return true;
}

bool read_record_row(BodyRows& rows) {
    const size_t width = static_cast<size_t>(rows.header.width);
    for (size_t x = 0; x < width; ++x) {
        if (rows.record_pixels_left == 0 && !read_record(rows)) return false;
        --rows.record_pixels_left;
        for (int c = 0; c < 3; ++c) rows.values.bytes[c * rows.values.stride + x] = rows.record_colour[c];
    }
    return true;
}

// Each record takes at least its own bytes and gives at most 65535 pixels
// for 3 bytes more; the last may run past the chunk's end into the file.
int64_t most_record_rows(Layout layout, int64_t width, int64_t body_length, int64_t file_bytes) {
    const int64_t usable = std::min(body_length, file_bytes);
    if (usable <= 0) return 0;
    const int64_t densest = static_cast<int64_t>(record_bytes(layout) + longer_count_bytes);
    return (usable / densest + 1) * longest_record_pixels / width;
}

bool read_plain_row(BodyStream& body, std::span<uint8_t> row) {
    if (!read_exact(body, row.data(), row.size())) return false;
    body.remaining -= static_cast<int32_t>(row.size());
    return true;
}

// A row as the BODY stores it; false when the BODY has nothing left for it.
bool read_stored_row(BodyRows& rows, std::span<uint8_t> row) {
    if (rows.body.remaining <= 0) return false;
    return rows.header.compressed ? read_byterun_row(rows.body, row) : read_plain_row(rows.body, row);
}

int planes_per_row(const BitmapHeader& header, const PictureKind& kind) {
    return header.planes + (kind.mask_plane ? 1 : 0);
}

// Bytes of a row as the BODY stores it, and how many of them make one pixel row.
size_t stored_row_bytes(const BitmapHeader& header, const PictureKind& kind) {
    if (kind.layout == Layout::chunky) return static_cast<size_t>(header.width) + (header.width & 1);
    return plane_row_bytes(header.width);
}
int stored_rows_per_row(const BitmapHeader& header, const PictureKind& kind) {
    return kind.layout == Layout::chunky ? 1 : planes_per_row(header, kind);
}

// A plain row is read while the chunk has a byte left, whole when the file holds it.
int64_t most_plain_rows(int64_t row_bytes, int64_t body_length, int64_t file_bytes) {
    if (body_length <= 0) return 0;
    return std::min((body_length + row_bytes - 1) / row_bytes, file_bytes / row_bytes);
}

// Every ByteRun1 row but the last ends with bytes left in the chunk and has
// taken at least shortest_run_bytes for each longest_run bytes of it; the
// last may be ended by a control byte that uses up the chunk.
int64_t most_byte_run_rows(int64_t row_bytes, int64_t body_length, int64_t file_bytes) {
    const int64_t usable = std::min(body_length, file_bytes);
    if (usable <= 0) return 0;
    const int64_t runs =
        (row_bytes + static_cast<int64_t>(byte_run::longest_run) - 1) / static_cast<int64_t>(byte_run::longest_run);
    return (usable - 1) / (runs * shortest_run_bytes) + 1;
}

// Bits 0 .. Planes - 1 of the pixel values of a row, from the rows of those
// planes one after another, in one pass; the plane count is fixed so that
// the loop over the planes unrolls.
template <int Planes>
void combine_planes(const uint8_t* planes, size_t row_bytes, uint8_t* values) {
    for (size_t i = 0; i < row_bytes; ++i) {
        uint64_t eight = 0;
        for (int p = 0; p < Planes; ++p) eight |= formats::spread_bits[planes[p * row_bytes + i]] << p;
        std::memcpy(values + i * 8, &eight, sizeof eight);
    }
}

using CombinePlanes = void (*)(const uint8_t* planes, size_t row_bytes, uint8_t* values);

// combine_planes for every plane count of a channel, 0 to 8.
constexpr auto plane_combiners = []<int... counts>(std::integer_sequence<int, counts...>) {
    return std::array<CombinePlanes, sizeof...(counts)>{combine_planes<counts>...};
}
(std::make_integer_sequence<int, bits_per_channel + 1>{});

bool read_planar_row(BodyRows& rows) {
    const int planes = planes_per_row(rows.header, rows.kind);
    for (int p = 0; p < planes; ++p) {
        // Each plane keeps its own row: where ByteRun1 ends a row early, the
        // rest is what that plane's row held before.
        if (!read_stored_row(rows, std::span(rows.plane_rows).subspan(p * rows.row_bytes, rows.row_bytes)))
            return false;
    }
    // The mask plane, and the fourth component of 32- and 64-plane pictures,
    // give no colour; of 16-bit components the upper 8 planes are kept.
    const int component_planes = rows.kind.component_planes;
    const int colour_planes = std::min(rows.header.planes, rows.kind.channels * component_planes);
    for (int c = 0; c < rows.kind.channels; ++c) {
        const int first = c * component_planes + (component_planes - bits_per_channel);
        plane_combiners[static_cast<size_t>(std::clamp(colour_planes - first, 0, bits_per_channel))](
            rows.plane_rows.data() + static_cast<size_t>(first) * rows.row_bytes, rows.row_bytes,
            rows.values.bytes.data() + c * rows.values.stride);
    }
    return true;
}

// Chunky rows are padded to an even length.
bool read_chunky_row(BodyRows& rows) {
    // A row that ends early leaves the rest of its pixels 0.
    std::fill(rows.values.bytes.begin(), rows.values.bytes.end(), 0);
    return read_stored_row(rows, std::span(rows.values.bytes).first(stored_row_bytes(rows.header, rows.kind)));
}

}  // namespace

size_t plane_row_bytes(int width) { return 2 * ((static_cast<size_t>(width) + 15) / 16); }

int64_t most_rows_held(const BitmapHeader& header, const PictureKind& kind, uint32_t body_length, int64_t file_bytes) {
    if (kind.layout == Layout::rgb8_records || kind.layout == Layout::rgbn_records)
        return most_record_rows(kind.layout, header.width, counted_length(body_length), file_bytes);
    const auto row_bytes = static_cast<int64_t>(stored_row_bytes(header, kind));
    const int32_t length = counted_length(body_length);
    const int64_t stored = header.compressed ? most_byte_run_rows(row_bytes, length, file_bytes)
                                             : most_plain_rows(row_bytes, length, file_bytes);
    return stored / stored_rows_per_row(header, kind);
}

BodyRows::BodyRows(SourceFile& file, uint32_t body_length, const BitmapHeader& header, const PictureKind& kind)
    : body{file, counted_length(body_length)},
      header(header),
      kind(kind),
      row_bytes(plane_row_bytes(header.width)),
      plane_rows(row_bytes * static_cast<size_t>(kind.layout == Layout::planar ? planes_per_row(header, kind) : 0)) {
    // Eight pixels to a plane row byte; also room for a chunky row's pad byte.
    values.stride = row_bytes * bits_per_channel;
    values.bytes.resize(values.stride * static_cast<size_t>(kind.channels));
}

bool read_next_row(BodyRows& rows) {
    bool whole = false;
    switch (rows.kind.layout) {
        case Layout::planar: whole = read_planar_row(rows); break;
        case Layout::chunky: whole = read_chunky_row(rows); break;
        case Layout::rgb8_records:
        case Layout::rgbn_records: whole = read_record_row(rows); break;
    }
    if (!whole) std::fill(rows.values.bytes.begin(), rows.values.bytes.end(), 0);
    return whole;
}

void combine_planes(std::span<const uint8_t> plane_rows, int plane_count, std::span<uint8_t> values) {
    const size_t row_bytes = plane_rows.size() / static_cast<size_t>(plane_count);
    plane_combiners[static_cast<size_t>(plane_count)](plane_rows.data(), row_bytes, values.data());
}

void gather_plane_bits(std::span<const uint8_t> plane_row, int plane, std::span<uint8_t> values) {
    for (size_t i = 0; i < plane_row.size(); ++i) {
        uint64_t eight;
        std::memcpy(&eight, values.data() + i * 8, sizeof eight);
        eight |= formats::spread_bits[plane_row[i]] << plane;
        std::memcpy(values.data() + i * 8, &eight, sizeof eight);
    }
}

}  // namespace dad
