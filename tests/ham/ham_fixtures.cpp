#include "ham_fixtures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "ham/colour_reduction.h"
#include "ham/full_colour_rows.h"
#include "ham/ham_reader.h"
#include "ham/source_file.h"
#include "platform/dos/files.h"
#include "support/gif_reader.h"
#include "support/temp_dir.h"

namespace ham_test {

namespace {

void put_big_endian(Bytes& bytes, uint32_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

Bytes chunk(std::string_view id, const Bytes& data) {
    Bytes bytes(id.begin(), id.end());
    put_big_endian(bytes, static_cast<uint32_t>(data.size()), 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (data.size() % 2) bytes.push_back(0);
    return bytes;
}

Bytes bmhd(int width, int height, int planes, int compression, int masking) {
    Bytes data;
    put_big_endian(data, width, 2);
    put_big_endian(data, height, 2);
    put_big_endian(data, 0, 4);
    data.push_back(static_cast<uint8_t>(planes));
    data.push_back(static_cast<uint8_t>(masking));
    data.push_back(static_cast<uint8_t>(compression));
    data.push_back(0);
    put_big_endian(data, 0, 2);
    data.push_back(10);
    data.push_back(11);
    put_big_endian(data, width, 2);
    put_big_endian(data, height, 2);
    return chunk("BMHD", data);
}

Bytes camg(uint32_t mode) {
    Bytes data;
    put_big_endian(data, mode, 4);
    return chunk("CAMG", data);
}

Bytes cmap(const std::vector<dad::PaletteEntry>& entries) {
    Bytes data;
    for (const auto& e : entries) data.insert(data.end(), {e.red, e.green, e.blue});
    return chunk("CMAP", data);
}

Bytes iff(const std::vector<Bytes>& chunks, std::string_view form_type) { return group("FORM", form_type, chunks); }

Bytes group(std::string_view id, std::string_view type, const std::vector<Bytes>& parts) {
    Bytes body(type.begin(), type.end());
    for (const Bytes& c : parts) body.insert(body.end(), c.begin(), c.end());
    Bytes bytes(id.begin(), id.end());
    put_big_endian(bytes, static_cast<uint32_t>(body.size()), 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

Bytes plain_rows(const std::vector<uint8_t>& values, int width, int height, int planes) {
    return planar_rows(std::vector<uint32_t>(values.begin(), values.end()), width, height, planes);
}

Bytes planar_rows(const std::vector<uint32_t>& values, int width, int height, int planes,
                  const std::vector<bool>& mask) {
    const int row_bytes = 2 * ((width + 15) / 16);
    auto plane_row = [&](int y, auto bit_of) {
        Bytes row(static_cast<size_t>(row_bytes), 0);
        for (int x = 0; x < width; ++x) {
            if (bit_of(static_cast<size_t>(y) * width + x)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        return row;
    };
    Bytes data;
    for (int y = 0; y < height; ++y) {
        for (int p = 0; p < planes; ++p) {
            const Bytes row = plane_row(y, [&](size_t i) { return values[i] >> p & 1; });
            data.insert(data.end(), row.begin(), row.end());
        }
        if (mask.empty()) continue;
        const Bytes row = plane_row(y, [&](size_t i) { return mask[i]; });
        data.insert(data.end(), row.begin(), row.end());
    }
    return data;
}

Bytes chunky_rows(const std::vector<uint8_t>& values, int width, int height) {
    Bytes data;
    for (int y = 0; y < height; ++y) {
        const auto row = values.begin() + static_cast<ptrdiff_t>(y) * width;
        data.insert(data.end(), row, row + width);
        if (width % 2) data.push_back(0);
    }
    return data;
}

// Runs of three or more equal bytes become repeats, the rest literals of up to 128.
Bytes byterun1(const Bytes& rows, size_t row_length) {
    Bytes packed;
    for (size_t start = 0; start < rows.size(); start += row_length) {
        const size_t end = start + row_length;
        size_t i = start;
        while (i < end) {
            size_t run = 1;
            while (i + run < end && run < 128 && rows[i + run] == rows[i]) ++run;
            if (run >= 3) {
                packed.push_back(static_cast<uint8_t>(257 - run));
                packed.push_back(rows[i]);
                i += run;
                continue;
            }
            size_t literal = 1;
            while (i + literal < end && literal < 128 &&
                   !(i + literal + 2 < end && rows[i + literal] == rows[i + literal + 1] &&
                     rows[i + literal] == rows[i + literal + 2])) {
                ++literal;
            }
            packed.push_back(static_cast<uint8_t>(literal - 1));
            packed.insert(packed.end(), rows.begin() + static_cast<ptrdiff_t>(i),
                          rows.begin() + static_cast<ptrdiff_t>(i + literal));
            i += literal;
        }
    }
    return packed;
}

Bytes raw_planes(const std::vector<uint8_t>& values) {
    Bytes data;
    for (int p = 0; p < 6; ++p) {
        for (int y = 0; y < 200; ++y) {
            Bytes row(40, 0);
            for (int x = 0; x < 320; ++x) {
                if (values[static_cast<size_t>(y) * 320 + x] >> p & 1)
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            data.insert(data.end(), row.begin(), row.end());
        }
    }
    return data;
}

Bytes ham_iff(const std::vector<uint8_t>& values, int width, int height, const std::vector<dad::PaletteEntry>& map) {
    return iff(
        {bmhd(width, height, 6, 0), cmap(map), camg(0x800), chunk("BODY", plain_rows(values, width, height, 6))});
}

dad::Refusable<dad::HamPicture> read_or_refuse(const Bytes& file, bool grey_output, const platform::Memory& memory) {
    test_support::TempDir folder;
    const auto path = folder / "PICTURE.IFF";
    test_support::write_file(path, file);
    platform::DosFiles files = platform::DosFiles::host();
    dad::SourceFile source = dad::open_source(files, path.string());
    std::array<uint8_t, 4> signature{};
    std::copy_n(file.begin(), std::min<size_t>(file.size(), 4), signature.begin());
    const bool form = dad::is_iff_signature(signature);
    return form ? dad::read_iff(source, memory, grey_output) : dad::read_raw_ham(source, memory, grey_output);
}

std::optional<dad::HamPicture> read_picture(const Bytes& file, bool grey_output, const platform::Memory& memory) {
    return read_or_refuse(file, grey_output, memory).value;
}

Bytes solid_picture(uint16_t colour) {
    const dad::PaletteEntry entry = {static_cast<uint8_t>((colour >> 8) * 17),
                                     static_cast<uint8_t>((colour >> 4 & 15) * 17),
                                     static_cast<uint8_t>((colour & 15) * 17)};
    return ham_iff(std::vector<uint8_t>(8 * 2, 0), 8, 2, {entry});
}

std::optional<uint16_t> gif_colour(const std::filesystem::path& gif) {
    const auto decoded = test_support::decode_gif_file(gif);
    if (!decoded || decoded->pixels.empty()) return std::nullopt;
    const uint8_t* rgb = &decoded->palette[decoded->pixels[0] * 3u];
    return static_cast<uint16_t>((rgb[0] / 17) << 8 | (rgb[1] / 17) << 4 | rgb[2] / 17);
}

std::vector<uint16_t> colours_of(const dad::HamPicture& picture) {
    if (picture.full_colour_body) throw std::logic_error("a picture of 8-bit components has no 12-bit store");
    std::vector<uint16_t> colours(static_cast<size_t>(picture.width) * picture.height);
    for (int row = 0; row < picture.height; ++row) {
        dad::load_rows(picture,
                       std::span<uint16_t>(colours.data() + static_cast<size_t>(row) * picture.width,
                                           static_cast<size_t>(picture.width)),
                       row, 1);
    }
    return colours;
}

std::vector<dad::FullColour> full_colours_of(const dad::HamPicture& picture) {
    if (!picture.full_colour_body) throw std::logic_error("a picture of 12-bit colours has no held body");
    std::vector<dad::FullColour> colours;
    dad::FullColourRows rows(picture);
    for (auto row = rows.next_row(); !row.empty(); row = rows.next_row())
        colours.insert(colours.end(), row.begin(), row.end());
    return colours;
}

uint16_t upper_nibbles(dad::FullColour c) {
    return static_cast<uint16_t>((c >> 20) << 8 | (c >> 12 & 15) << 4 | (c >> 4 & 15));
}

std::vector<uint16_t> twelve_bit_colours_of(const dad::HamPicture& picture) {
    if (!picture.full_colour_body) return colours_of(picture);
    std::vector<uint16_t> colours;
    for (dad::FullColour c : full_colours_of(picture)) colours.push_back(upper_nibbles(c));
    return colours;
}

std::vector<dad::FullColour> reduced_in_twelve_bits(int width, int height,
                                                    const std::vector<dad::FullColour>& colours) {
    std::vector<uint16_t> cut;
    for (dad::FullColour c : colours)
        cut.push_back(static_cast<uint16_t>((c >> 20) << 8 | (c >> 12 & 15) << 4 | (c >> 4 & 15)));
    dad::HamPicture picture = picture_of(width, height, cut);
    auto map = dad::obtain_colour_index_map({});
    dad::TextOutput out;
    if (!map || dad::reduce_colours(picture, *map, {}, out) == 0) throw std::runtime_error("no 12-bit reduction");
    std::vector<dad::FullColour> reduced;
    constexpr int to_8_bits = 17;
    for (uint16_t c : cut) {
        const dad::PaletteEntry& e = picture.palette[dad::index_of(*map, c)];
        reduced.push_back(static_cast<dad::FullColour>(e.red * to_8_bits) << 16 |
                          static_cast<dad::FullColour>(e.green * to_8_bits) << 8 |
                          static_cast<dad::FullColour>(e.blue * to_8_bits));
    }
    return reduced;
}

dad::HamPicture picture_of(int width, int height, const std::vector<uint16_t>& values) {
    auto picture = dad::create_picture(static_cast<int16_t>(width), static_cast<int16_t>(height), {});
    if (!picture) throw std::runtime_error("no pixel store");
    for (int row = 0; row < height; ++row) {
        dad::store_rows(
            *picture,
            std::span<const uint16_t>(values.data() + static_cast<size_t>(row) * width, static_cast<size_t>(width)),
            row, 1);
    }
    return *picture;
}

}  // namespace ham_test
