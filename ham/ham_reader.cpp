#include "ham/ham_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace dad {

namespace {

using PlaneRows = std::array<std::array<uint8_t, max_width / 8>, max_planes>;

constexpr size_t form_header_bytes = 12;
constexpr size_t chunk_header_bytes = 8;
constexpr size_t bmhd_bytes = 20;
constexpr size_t camg_bytes = 4;
constexpr int cmap_entry_bytes = 3;

constexpr int ham_control_shift = 4;
constexpr uint16_t ham_data_mask = 0x0F;
constexpr int control_palette = 0;
constexpr int control_blue = 1;
constexpr int control_red = 2;
constexpr int control_green = 3;

constexpr int grey_red_weight = 11;
constexpr int grey_green_weight = 59;
constexpr int grey_blue_weight = 30;
constexpr int grey_weight_total = 100;
constexpr uint16_t grey_components = 0x111;

constexpr int8_t byterun_no_operation = -128;

uint16_t big_endian_16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

uint32_t big_endian_32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The eight pixels of a plane byte, one byte each, leftmost first.
using SpreadTable = std::array<uint64_t, 256>;

SpreadTable make_spread_table() {
    SpreadTable table{};
    for (int b = 0; b < 256; ++b) {
        std::array<uint8_t, 8> pixels{};
        for (int k = 0; k < 8; ++k) pixels[k] = static_cast<uint8_t>(b >> (7 - k) & 1);
        std::memcpy(&table[b], pixels.data(), sizeof table[b]);
    }
    return table;
}

const SpreadTable spread_table = make_spread_table();

// Plane p gives bit p of every pixel whose bit is set in the plane row
// (leftmost pixel in the most significant bit). Values hold 8 pixels per row byte.
void gather_plane_bits(std::span<const uint8_t> plane_row, int plane, std::span<uint8_t> values) {
    for (size_t i = 0; i < plane_row.size(); ++i) {
        uint64_t eight;
        std::memcpy(&eight, values.data() + i * 8, sizeof eight);
        eight |= spread_table[plane_row[i]] << plane;
        std::memcpy(values.data() + i * 8, &eight, sizeof eight);
    }
}

// A row of plane values: word-aligned plane rows of at most 640 pixels.
using PlaneValues = std::array<uint8_t, max_width>;

// The bitmap header fields the converter uses.
struct BitmapHeader {
    int16_t width = 0;
    int16_t height = 0;
    int planes = 0;
    bool compressed = false;
};

BitmapHeader parse_bitmap_header(const uint8_t* bytes) {
    BitmapHeader header;
    header.width = static_cast<int16_t>(big_endian_16(bytes));
    header.height = static_cast<int16_t>(big_endian_16(bytes + 2));
    header.planes = bytes[8];
    header.compressed = bytes[10] != 0;
    return header;
}

// Sizes the plane rows cannot hold are refused, not clipped; so is an empty picture.
bool header_fits(const BitmapHeader& header) {
    return header.width >= 1 && header.width <= max_width && header.height >= 1 && header.planes <= max_planes;
}

int plane_row_bytes(int width) { return 2 * ((width + 15) / 16); }

// BODY decoding state: the bytes the chunk claims are left, and whether the
// file itself ran out.
struct BodyStream {
    SourceFile& file;
    int32_t remaining;
    bool file_ended = false;
};

bool read_exact(BodyStream& body, uint8_t* destination, size_t count) {
    if (read_bytes(body.file, destination, count) < count) body.file_ended = true;
    return !body.file_ended;
}

bool read_one(BodyStream& body, uint8_t& destination) {
    const int byte = read_byte(body.file);
    if (byte < 0) body.file_ended = true;
    destination = static_cast<uint8_t>(byte);
    return !body.file_ended;
}

// One ByteRun1 plane row. Runs past the end of the row are clipped to it; the
// excess is still taken from the file.
bool read_byterun_row(BodyStream& body, std::span<uint8_t> row) {
    size_t filled = 0;
    std::array<uint8_t, 128> literal{};
    while (filled < row.size()) {
        uint8_t control_byte = 0;
        if (!read_one(body, control_byte)) return false;
        body.remaining -= 1;
        if (body.remaining <= 0) return true;
        const int8_t n = static_cast<int8_t>(control_byte);
        if (n >= 0) {
            const size_t count = static_cast<size_t>(n) + 1;
            if (!read_exact(body, literal.data(), count)) return false;
            body.remaining -= static_cast<int32_t>(count);
            const size_t kept = std::min(count, row.size() - filled);
            std::memcpy(row.data() + filled, literal.data(), kept);
            filled += kept;
        } else if (n != byterun_no_operation) {
            uint8_t value = 0;
            if (!read_one(body, value)) return false;
            body.remaining -= 1;
            const size_t kept = std::min(static_cast<size_t>(1 - n), row.size() - filled);
            std::memset(row.data() + filled, value, kept);
            filled += kept;
        }
    }
    return true;
}

bool read_plain_row(BodyStream& body, std::span<uint8_t> row) {
    if (!read_exact(body, row.data(), row.size())) return false;
    body.remaining -= static_cast<int32_t>(row.size());
    return true;
}

void read_body(SourceFile& file, uint32_t body_length, const BitmapHeader& header, HamPicture& picture) {
    BodyStream body{file, static_cast<int32_t>(body_length)};
    const size_t row_length = static_cast<size_t>(plane_row_bytes(header.width));
    PlaneRows plane_rows{};
    std::vector<uint16_t> row_buffer(static_cast<size_t>(header.width));
    for (int row = 0; row < header.height; ++row) {
        for (int p = 0; p < header.planes; ++p) {
            if (body.remaining <= 0) return;
            const std::span<uint8_t> plane_row(plane_rows[p].data(), row_length);
            const bool read = header.compressed ? read_byterun_row(body, plane_row) : read_plain_row(body, plane_row);
            if (!read) return;
        }
        PlaneValues values{};
        for (int p = 0; p < header.planes; ++p) {
            gather_plane_bits(std::span<const uint8_t>(plane_rows[p].data(), row_length), p, values);
        }
        std::copy_n(values.begin(), row_buffer.size(), row_buffer.begin());
        store_rows(picture, row_buffer, row, 1);
    }
}

// Up to 256 entries are kept; a longer map is clipped.
void read_colour_map(SourceFile& file, uint32_t length, HamPicture& picture) {
    const size_t entries = std::min<size_t>(length / cmap_entry_bytes, palette_entries);
    std::array<uint8_t, palette_entries * cmap_entry_bytes> bytes{};
    read_bytes(file, bytes.data(), entries * cmap_entry_bytes);
    for (size_t i = 0; i < entries; ++i) {
        picture.palette[i] = {bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
    }
}

}  // namespace

std::optional<HamPicture> read_iff(SourceFile& file, const platform::Memory& memory, bool grey_output) {
    HamPicture picture;
    std::array<uint8_t, bmhd_bytes> bytes{};
    read_bytes(file, bytes.data(), form_header_bytes);
    std::optional<BitmapHeader> header;
    bool body_read = false;
    // A file that ends before its BODY holds no picture and is dropped.
    while (!body_read && !at_end(file)) {
        if (read_bytes(file, bytes.data(), chunk_header_bytes) < chunk_header_bytes) break;
        const uint32_t length = big_endian_32(bytes.data() + 4);
        const int64_t data_start = position(file);
        if (std::memcmp(bytes.data(), "BMHD", 4) == 0) {
            read_bytes(file, bytes.data(), bmhd_bytes);
            header = parse_bitmap_header(bytes.data());
            if (!header_fits(*header) || !allocate_pixel_store(picture, header->width, header->height, memory)) {
                return std::nullopt;
            }
        } else if (std::memcmp(bytes.data(), "CMAP", 4) == 0) {
            read_colour_map(file, length, picture);
        } else if (std::memcmp(bytes.data(), "CAMG", 4) == 0) {
            read_bytes(file, bytes.data(), camg_bytes);
            picture.ham = (big_endian_32(bytes.data()) & camg_ham_bit) != 0;
        } else if (std::memcmp(bytes.data(), "BODY", 4) == 0) {
            // Without a bitmap header there is no size to read rows into.
            if (!header) return std::nullopt;
            read_body(file, length, *header, picture);
            body_read = true;
        }
        seek(file, data_start + length + (length & 1));
    }
    if (!body_read) return std::nullopt;
    decode_ham(picture, grey_output);
    return picture;
}

std::optional<HamPicture> read_raw_ham(SourceFile& file, const platform::Memory& memory, bool grey_output) {
    auto plane = memory.try_allocate(raw_plane_bytes);
    if (!plane) return std::nullopt;
    auto picture = create_picture(raw_width, raw_height, memory);
    if (!picture) return std::nullopt;
    picture->ham = true;
    constexpr int row_length = raw_width / 8;
    std::vector<uint16_t> row_buffer(raw_width);
    for (int p = 0; p < max_planes; ++p) {
        read_bytes(file, plane->data(), raw_plane_bytes);
        for (int row = 0; row < raw_height; ++row) {
            load_rows(*picture, row_buffer, row, 1);
            PlaneValues values{};
            std::copy(row_buffer.begin(), row_buffer.end(), values.begin());
            gather_plane_bits(std::span<const uint8_t>(plane->data() + row * row_length, row_length), p, values);
            std::copy_n(values.begin(), row_buffer.size(), row_buffer.begin());
            store_rows(*picture, row_buffer, row, 1);
        }
    }
    decode_ham(*picture, grey_output);
    return picture;
}

uint16_t palette_colour(const PaletteEntry& entry) {
    return static_cast<uint16_t>((entry.red >> 4) << 8 | (entry.green >> 4) << 4 | entry.blue >> 4);
}

uint16_t grey_level(uint16_t colour) {
    const int red = colour >> 8 & 0x0F;
    const int green = colour >> 4 & 0x0F;
    const int blue = colour & 0x0F;
    const int y = (grey_red_weight * red + grey_green_weight * green + grey_blue_weight * blue) / grey_weight_total;
    return static_cast<uint16_t>(y * grey_components);
}

namespace {

using PaletteColours = std::array<uint16_t, palette_entries>;

uint16_t modify(uint16_t current, uint16_t value, const PaletteColours& palette) {
    const int control = value >> ham_control_shift;
    const uint16_t data = value & ham_data_mask;
    switch (control) {
        case control_palette: return palette[data];
        case control_blue: return static_cast<uint16_t>((current & 0xFF0) | data);
        case control_red: return static_cast<uint16_t>((current & 0x0FF) | data << 8);
        case control_green: return static_cast<uint16_t>((current & 0xF0F) | data << 4);
        default: return current;
    }
}

}  // namespace

void decode_ham(HamPicture& picture, bool grey_output) {
    PaletteColours palette{};
    std::transform(picture.palette.begin(), picture.palette.end(), palette.begin(), palette_colour);
    std::vector<uint16_t> row_buffer(static_cast<size_t>(picture.width));
    for (int row = 0; row < picture.height; ++row) {
        load_rows(picture, row_buffer, row, 1);
        uint16_t current = 0x000;
        for (uint16_t& value : row_buffer) {
            current = picture.ham ? modify(current, value, palette) : palette[value & 0xFF];
            if (grey_output) current = grey_level(current);
            value = current;
        }
        store_rows(picture, row_buffer, row, 1);
    }
}

}  // namespace dad
