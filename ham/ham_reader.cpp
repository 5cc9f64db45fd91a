#include "ham/ham_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/iff.h"
#include "formats/record.h"
#include "ham/body_rows.h"
#include "ham/ilbm_form.h"
#include "ham/row_palettes.h"

namespace dad {

namespace {

constexpr size_t form_header_bytes = 12;
constexpr size_t form_type_offset = 8;
constexpr size_t camg_bytes = 4;
constexpr int cmap_entry_bytes = 3;
// A colour map this long holds its own half-brite colours.
constexpr size_t half_brite_map_entries = 64;

bool is_identifier(const uint8_t* bytes, std::string_view identifier) {
    return std::string_view(reinterpret_cast<const char*>(bytes), iff::identifier_size) == identifier;
}

// Sizes are signed: a header may give none, or fewer than none. Any
// compression but none is ByteRun1.
BitmapHeader read_bitmap_header(SourceFile& file) {
    iff::BitmapHeader record;
    read_bytes(file, formats::bytes_of(record).data(), sizeof record);
    BitmapHeader header;
    header.width = static_cast<int16_t>(record.width.value());
    header.height = static_cast<int16_t>(record.height.value());
    header.planes = record.planes;
    header.masking = record.masking;
    header.compressed = record.compression != iff::no_compression;
    header.compression = record.compression;
    return header;
}

// As the file holds them: a header's 65535 is no -1 to the person reading.
std::string size_text(const BitmapHeader& header) {
    return std::to_string(static_cast<uint16_t>(header.width)) + "x" +
           std::to_string(static_cast<uint16_t>(header.height)) + " pixels";
}

// A plain BODY holds exactly the rows it is given; a packed one is only
// known not to hold more.
std::string short_body_text(const BitmapHeader& header, int64_t rows_held) {
    return size_text(header) + ", but its picture data holds " + (header.compressed ? "at most " : "") +
           std::to_string(rows_held) + " of its " + std::to_string(header.height) + " rows";
}

// Up to 256 entries are kept; a longer map is clipped. Returns the entries the map holds.
size_t read_colour_map(SourceFile& file, uint32_t length, ColourMap& palette) {
    const size_t entries = std::min<size_t>(length / cmap_entry_bytes, palette_entries);
    std::array<uint8_t, palette_entries * cmap_entry_bytes> bytes{};
    read_bytes(file, bytes.data(), entries * cmap_entry_bytes);
    for (size_t i = 0; i < entries; ++i) {
        palette[i] = {bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
    }
    return length / cmap_entry_bytes;
}

// A colour map of cyan, magenta, yellow and black: each component is what
// its ink, laid over the black, and the black leave of full brightness. Kept only where the file
// has no colour map of red, green and blue, which is preferred wherever it is.
size_t read_cmyk_map(SourceFile& file, uint32_t length, ColourMap& palette) {
    constexpr size_t cmyk_entry_bytes = 4;
    constexpr int full = 255;
    const size_t entries = std::min<size_t>(length / cmyk_entry_bytes, palette_entries);
    std::array<uint8_t, palette_entries * cmyk_entry_bytes> bytes{};
    read_bytes(file, bytes.data(), entries * cmyk_entry_bytes);
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* ink = bytes.data() + i * cmyk_entry_bytes;
        const int black = ink[3];
        const auto left = [&](int c) {
            return static_cast<uint8_t>(full - std::min(full, ink[c] * (full - black) / full + black));
        };
        palette[i] = {left(0), left(1), left(2)};
    }
    return length / cmyk_entry_bytes;
}

// Every row is decoded as it is read; rows the BODY does not hold whole are
// decoded from pixel values of 0.
void read_body(SourceFile& file, uint32_t body_length, const BitmapHeader& header, const PictureKind& kind,
               bool grey_output, const RowPalettes& row_palettes, HamPicture& picture) {
    BodyRows rows(file, body_length, header, kind);
    ColourMap palette = picture.palette;
    RowDecoder decoder = row_decoder(kind.rule, palette_colours(palette), grey_output);
    start_tally(picture);
    bool body_ended = false;
    for (int row = 0; row < header.height; ++row) {
        if (row_palettes.apply(row, palette)) decoder = row_decoder(kind.rule, palette_colours(palette), grey_output);
        if (!body_ended) body_ended = !read_next_row(rows);
        decode_row(decoder, rows.values, picture, row);
    }
}

// As many of the chunk's bytes as the file holds: memory for what is there.
HeldRowPalettes hold_row_palettes(SourceFile& file, std::string_view id, uint32_t length) {
    HeldRowPalettes held{std::string(id), {}};
    held.bytes.resize(static_cast<size_t>(std::min<int64_t>(length, bytes_left(file))));
    if (!held.bytes.empty()) held.bytes.resize(read_bytes(file, held.bytes.data(), held.bytes.size()));
    return held;
}

// The picture the BODY holds, or why there is none.
// The rows of an ABIT's whole planes as a plain BODY holds them: each row's
// plane rows in turn, as many rows as every plane has whole.
std::optional<HeldBytes> rows_of_planes(SourceFile& file, uint32_t length, const BitmapHeader& header,
                                        const platform::Memory& memory) {
    const std::optional<HeldBytes> planes = hold_bytes(file, length, memory);
    if (!planes) return std::nullopt;
    const size_t row_bytes = plane_row_bytes(header.width);
    const auto plane_count = static_cast<size_t>(header.planes) + (header.masking == iff::Masking::has_mask ? 1 : 0);
    const auto height = static_cast<size_t>(header.height);
    const size_t plane_rows_held = planes->size / row_bytes;
    const size_t rows = plane_count == 0 || plane_rows_held < (plane_count - 1) * height
                            ? 0
                            : std::min(height, plane_rows_held - (plane_count - 1) * height);
    auto block = memory.try_allocate_unset(rows * plane_count * row_bytes);
    if (!block) return std::nullopt;
    uint8_t* out = block->data();
    for (size_t y = 0; y < rows; ++y) {
        for (size_t p = 0; p < plane_count; ++p, out += row_bytes)
            std::memcpy(out, planes->bytes.get() + (p * height + y) * row_bytes, row_bytes);
    }
    auto shared = std::make_shared<platform::UnsetBlock<>>(std::move(*block));
    return HeldBytes{std::shared_ptr<uint8_t[]>(shared, shared->data()), shared->size()};
}

Refusable<HamPicture> read_picture_body(SourceFile& file, uint32_t body_length, const PictureProperties& properties,
                                        const platform::Memory& memory, bool grey_output);

// An ACBM is read as the ILBM of plain rows that its planes make.
Refusable<HamPicture> read_whole_planes(SourceFile& file, uint32_t length, PictureProperties properties,
                                        const platform::Memory& memory, bool grey_output) {
    BitmapHeader& header = properties.modes.header;
    if (header.width < 1 || header.height < 1 || header.planes < 1)
        return read_picture_body(file, length, properties, memory, grey_output);
    const std::optional<HeldBytes> rows = rows_of_planes(file, length, header, memory);
    if (!rows) return {std::nullopt, size_text(header) + ": too large for the memory there is"};
    properties.modes.form = FormType::ilbm;
    header.compressed = false;
    header.compression = iff::no_compression;
    SourceFile held = held_source(*rows);
    return read_picture_body(held, static_cast<uint32_t>(rows->size), properties, memory, grey_output);
}

// A DEEP is read as the ILBM of 24 planes that its pixels make, once its
// DBOD is known to hold the rows it claims.
Refusable<HamPicture> read_deep_picture(SourceFile& file, uint32_t length, PictureProperties properties,
                                        const platform::Memory& memory, bool grey_output) {
    const Refusable<BitmapHeader> header = deep_header(properties.deep);
    if (!header.value) return {std::nullopt, header.why};
    properties.modes.header = *header.value;
    properties.modes.form = FormType::ilbm;
    if (header.value->width < 1 || header.value->height < 1)
        return read_picture_body(file, 0, properties, memory, grey_output);
    const int64_t rows_held = most_deep_rows(properties.deep, header.value->width, length, bytes_left(file));
    if (rows_held < header.value->height) {
        BitmapHeader shown = *header.value;
        shown.compressed = properties.deep.compression != iff::no_compression;
        return {std::nullopt, short_body_text(shown, rows_held)};
    }
    const std::optional<DeepRows> rows = read_deep_rows(file, length, properties.deep, *header.value, memory);
    if (!rows) return {std::nullopt, size_text(*header.value) + ": too large for the memory there is"};
    SourceFile held = held_source(rows->body);
    return read_picture_body(held, static_cast<uint32_t>(rows->body.size), properties, memory, grey_output);
}

Refusable<HamPicture> read_picture_body(SourceFile& file, uint32_t body_length, const PictureProperties& properties,
                                        const platform::Memory& memory, bool grey_output) {
    const PictureModes& modes = properties.modes;
    const std::optional<HeldRowPalettes>& held = properties.row_palettes;
    const BitmapHeader& header = modes.header;
    HamPicture picture;
    picture.palette = properties.palette;
    if (header.width < 1 || header.height < 1)
        return {std::nullopt, size_text(header) + (header.width < 0 || header.height < 0
                                                       ? ": more than the 32767 pixels a side that dad converts"
                                                       : ": no picture to convert")};
    Refusable<PictureKind> kind = picture_kind(modes);
    if (!kind.value) return {std::nullopt, kind.why};
    auto row_palettes = std::make_shared<RowPalettes>();
    if (held && kind.value->rule != ColourRule::true_colour) {
        Refusable<RowPalettes> read = read_row_palettes(held->id, held->bytes, header.height, modes.camg);
        if (!read.value) return {std::nullopt, read.why};
        *row_palettes = std::move(*read.value);
        // Changes of 8-bit components are kept as they are.
        if (row_palettes->full_colour()) kind.value->depth = ColourDepth::full;
    }
    // Checked before the store is taken or the body held, so that what a
    // picture costs is bounded by what its file holds and not by what its
    // header claims.
    const int64_t rows_held = most_rows_held(header, *kind.value, body_length, bytes_left(file));
    if (rows_held < header.height) return {std::nullopt, short_body_text(header, rows_held)};
    const std::string no_memory = size_text(header) + ": too large for the memory there is";
    picture.ham = kind.value->rule == ColourRule::ham6 || kind.value->rule == ColourRule::ham8;
    if (kind.value->half_brite && properties.colour_map_entries < half_brite_map_entries)
        add_half_brite_colours(picture);
    if (kind.value->depth == ColourDepth::full) {
        std::optional<HeldBytes> body = hold_bytes(file, body_length, memory);
        if (!body) return {std::nullopt, no_memory};
        picture.width = header.width;
        picture.height = header.height;
        picture.full_colour_body =
            HeldBody{std::move(*body), body_length, header, *kind.value, grey_output, std::move(row_palettes)};
        return {std::move(picture), {}};
    }
    if (!allocate_pixel_store(picture, header.width, header.height, memory)) return {std::nullopt, no_memory};
    read_body(file, body_length, header, *kind.value, grey_output, *row_palettes, picture);
    return {std::move(picture), {}};
}

}  // namespace

bool read_property(SourceFile& file, std::string_view id, uint32_t length, PictureProperties& properties) {
    if (id == iff::bitmap_header_id) {
        properties.modes.header = read_bitmap_header(file);
        properties.header_seen = true;
    } else if (id == iff::colour_map_id) {
        if (properties.cmyk_map) properties.palette = {};
        properties.cmyk_map = false;
        properties.colour_map_entries = read_colour_map(file, length, properties.palette);
        properties.rgb_map = true;
    } else if (id == iff::cmyk_map_id) {
        if (!properties.rgb_map) {
            properties.colour_map_entries = read_cmyk_map(file, length, properties.palette);
            properties.cmyk_map = true;
        }
    } else if (id == iff::amiga_mode_id) {
        std::array<uint8_t, camg_bytes> bytes{};
        read_bytes(file, bytes.data(), camg_bytes);
        properties.modes.camg = formats::big_endian_32(bytes.data());
    } else if (is_row_palette_chunk(id)) {
        // PCHG, where there is one, says the most of every row.
        if (!properties.row_palettes || properties.row_palettes->id != iff::palette_changes_id)
            properties.row_palettes = hold_row_palettes(file, id, length);
    } else if (!read_deep_property(file, id, length, properties.deep)) {
        return false;
    }
    return true;
}

Refusable<HamPicture> read_form(SourceFile& file, int64_t end, PictureProperties properties,
                                const platform::Memory& memory, bool grey_output) {
    // A file that ends before its BODY holds no picture and is dropped.
    std::optional<Refusable<HamPicture>> picture;
    walk_form_chunks(file, end, [&](const ChunkHeader& chunk) {
        const std::string_view id = chunk.identifier();
        const uint32_t length = chunk.length.value();
        const bool acbm = properties.modes.form == FormType::acbm;
        if (properties.modes.form == FormType::deep && id == iff::deep_body_id) {
            picture = read_deep_picture(file, length, std::move(properties), memory, grey_output);
        } else if (acbm ? id == iff::abit_id : id == iff::body_id) {
            if (!properties.header_seen)
                picture = {std::nullopt, "picture data before its bitmap header: no picture size"};
            else if (acbm)
                picture = read_whole_planes(file, length, std::move(properties), memory, grey_output);
            else
                picture = read_picture_body(file, length, properties, memory, grey_output);
        } else {
            read_property(file, id, length, properties);
            return iff::Step::next_chunk;
        }
        return iff::Step::stop;
    });
    if (picture) return std::move(*picture);
    switch (properties.modes.form) {
        case FormType::acbm: return {std::nullopt, "no picture data (no ABIT chunk)"};
        case FormType::deep: return {std::nullopt, "no picture data (no DBOD chunk)"};
        default: return {std::nullopt, "no picture data (no BODY chunk)"};
    }
}

Refusable<HamPicture> read_iff(SourceFile& file, const platform::Memory& memory, bool grey_output) {
    std::array<uint8_t, form_header_bytes> bytes{};
    read_bytes(file, bytes.data(), form_header_bytes);
    if (!is_identifier(bytes.data(), iff::form_id)) return read_container(file, bytes, memory, grey_output);
    PictureProperties properties;
    // Another form type is walked as an ILBM.
    properties.modes.form =
        form_type_of(
            std::string_view(reinterpret_cast<const char*>(bytes.data()) + form_type_offset, iff::identifier_size))
            .value_or(FormType::ilbm);
    // The FORM's own length is not checked: its chunks are read to the end of the file.
    return read_form(file, std::numeric_limits<int64_t>::max(), std::move(properties), memory, grey_output);
}

Refusable<HamPicture> read_raw_ham(SourceFile& file, const platform::Memory& memory, bool grey_output) {
    constexpr const char* no_memory = "a raw 320x200 picture: too large for the memory there is";
    constexpr size_t row_length = raw_width / 8;
    constexpr size_t planes = raw_planes;
    constexpr size_t plane_rows_of_a_row = row_length * planes;
    auto plane = memory.try_allocate(raw_plane_bytes);
    // The planes come one after another; each row's plane rows are put side
    // by side, as a BODY holds them.
    auto rows = memory.try_allocate(raw_plane_bytes * planes);
    if (!plane || !rows) return {std::nullopt, no_memory};
    auto picture = create_picture(raw_width, raw_height, memory);
    if (!picture) return {std::nullopt, no_memory};
    picture->ham = true;
    for (size_t p = 0; p < planes; ++p) {
        // A file cut short leaves the rest of the plane as the one before it had it.
        read_bytes(file, plane->data(), raw_plane_bytes);
        for (size_t row = 0; row < size_t{raw_height}; ++row)
            std::memcpy(rows->data() + row * plane_rows_of_a_row + p * row_length, plane->data() + row * row_length,
                        row_length);
    }
    std::vector<uint8_t> values(raw_width);
    std::vector<uint16_t> row_buffer(raw_width);
    for (int row = 0; row < raw_height; ++row) {
        combine_planes(std::span<const uint8_t>(rows->data() + static_cast<size_t>(row) * plane_rows_of_a_row,
                                                plane_rows_of_a_row),
                       raw_planes, values);
        std::copy(values.begin(), values.end(), row_buffer.begin());
        store_rows(*picture, row_buffer, row, 1);
    }
    decode_ham(*picture, grey_output);
    return {std::move(picture), {}};
}

void decode_ham(HamPicture& picture, bool grey_output) {
    const RowDecoder decoder = row_decoder(picture.ham ? ColourRule::ham6 : ColourRule::palette,
                                           palette_colours(picture.palette), grey_output);
    const auto width = static_cast<size_t>(picture.width);
    std::vector<uint16_t> row_buffer(width);
    RowValues values{width, std::vector<uint8_t>(width)};
    start_tally(picture);
    for (int row = 0; row < picture.height; ++row) {
        load_rows(picture, row_buffer, row, 1);
        std::copy(row_buffer.begin(), row_buffer.end(), values.bytes.begin());
        decode_row(decoder, values, picture, row);
    }
}

}  // namespace dad
