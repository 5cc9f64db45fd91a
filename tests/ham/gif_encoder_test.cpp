#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <span>

#include "ham/colour_reduction.h"
#include "ham/gif_encoder.h"
#include "ham_fixtures.h"
#include "support/gif_reader.h"
#include "support/gif_samples.h"
#include "support/temp_dir.h"

namespace {

using ham_test::Bytes;

// The picture's GIF as write_gif_for writes it beside its source.
struct Written {
    Bytes gif;
    std::string printed;
    bool exists;
    std::vector<std::string> names;  // in the folder afterwards
};

Written write_gif(dad::HamPicture picture, const platform::Memory& memory = {},
                  const std::function<void(const std::filesystem::path&)>& prepare = {}) {
    test_support::TempDir folder;
    picture.source_name = (folder / "PICTURE.IFF").string();
    if (prepare) prepare(folder.path);
    platform::DosFiles files = platform::DosFiles::host();
    dad::TextOutput out;
    platform::Diagnostics diagnostics{"dad"};
    dad::write_gif_for(picture, dad::gif_name_for(picture.source_name), files, memory, out, diagnostics);
    const auto gif = folder / "PICTURE.GIF";
    const bool exists = std::filesystem::is_regular_file(gif);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        names.push_back(entry.path().filename().string());
    return {exists ? test_support::read_file(gif) : Bytes{}, out.written, exists, names};
}

dad::HamPicture picture_with(int width, int height, const std::function<uint16_t(int, int)>& colour) {
    std::vector<uint16_t> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) values.push_back(colour(x, y));
    return ham_test::picture_of(width, height, values);
}

Bytes slice(const Bytes& bytes, size_t offset, size_t count) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 bytes.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// The image data: the sub-blocks' sizes and their bytes joined.
struct ImageData {
    int min_code_size = 0;
    std::vector<int> block_sizes;
    Bytes stream;
    size_t end = 0;  // offset just after the terminator
};

ImageData image_data_at(const Bytes& gif, size_t offset) {
    ImageData data;
    data.min_code_size = gif.at(offset++);
    for (;;) {
        const int size = gif.at(offset++);
        if (size == 0) break;
        data.block_sizes.push_back(size);
        const Bytes block = slice(gif, offset, static_cast<size_t>(size));
        data.stream.insert(data.stream.end(), block.begin(), block.end());
        offset += static_cast<size_t>(size);
    }
    data.end = offset;
    return data;
}

struct Code {
    int code;
    int width;
};

// Reads the codes with the widths a GIF decoder uses: one more entry per code
// after the first since a clear, a wider code once the table fills 2^width.
std::vector<Code> read_codes(const ImageData& data) {
    const int clear = 1 << data.min_code_size;
    int width = data.min_code_size + 1;
    int next = clear + 2;
    bool first = true;
    std::vector<Code> codes;
    size_t bit = 0;
    while (bit + static_cast<size_t>(width) <= data.stream.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) code |= (data.stream[bit / 8] >> (bit % 8) & 1) << i;
        codes.push_back({code, width});
        if (code == clear) {
            width = data.min_code_size + 1;
            next = clear + 2;
            first = true;
        } else if (code == clear + 1) {
            break;
        } else {
            if (!first && next < 4096) ++next;
            first = false;
            if (next == 1 << width && width < 12) ++width;
        }
    }
    return codes;
}

TEST(GifLayout, A320By200PictureOf256OrMoreColours) {
    const auto w =
        write_gif(picture_with(320, 200, [](int x, int y) { return static_cast<uint16_t>((x * 7 + y * 320) % 4096); }));
    ASSERT_GT(w.gif.size(), 792u);
    EXPECT_EQ(slice(w.gif, 0, 13),
              (Bytes{0x47, 0x49, 0x46, 0x38, 0x37, 0x61, 0x40, 0x01, 0xC8, 0x00, 0xB7, 0x00, 0x00}));
    for (size_t i = 13; i <= 780; ++i) ASSERT_EQ(w.gif[i] % 17, 0) << "table byte " << i;
    EXPECT_EQ(slice(w.gif, 781, 10), (Bytes{0x2C, 0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0xC8, 0x00, 0x00}));
    EXPECT_EQ(w.gif[791], 0x08);
    std::string error;
    const auto decoded = test_support::decode_gif_bytes(w.gif, &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->colour_count, 256);
    EXPECT_EQ(decoded->image_width, 320);
    EXPECT_EQ(decoded->image_height, 200);
}

struct SmallCase {
    int colours;
    uint8_t packed;
    size_t table_bytes;
    int min_code_size;
};

TEST(GifLayout, SmallTablesAndTheirCodeSize) {
    for (const SmallCase& c :
         {SmallCase{1, 0xB0, 6, 2}, SmallCase{2, 0xB0, 6, 2}, SmallCase{5, 0xB2, 24, 3}, SmallCase{16, 0xB3, 48, 4}}) {
        const int n = c.colours;
        const auto w = write_gif(
            picture_with(7, 5, [n](int x, int y) { return static_cast<uint16_t>(((x + y) % n) * 0x123 + 0x111); }));
        EXPECT_EQ(w.gif.at(10), c.packed) << n;
        const Bytes table = slice(w.gif, 13, c.table_bytes);
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table[i] % 17, 0);
            // Entries past the colours used are black.
            if (i >= static_cast<size_t>(n) * 3) {
                EXPECT_EQ(table[i], 0) << n << " colours, table byte " << i;
            }
        }
        const size_t descriptor = 13 + c.table_bytes;
        EXPECT_EQ(w.gif.at(descriptor), 0x2C);
        const ImageData data = image_data_at(w.gif, descriptor + 10);
        EXPECT_EQ(data.min_code_size, c.min_code_size) << n;
        EXPECT_EQ(data.end + 1, w.gif.size());
        EXPECT_EQ(w.gif.back(), 0x3B);

        std::string error;
        const auto decoded = test_support::decode_gif_bytes(w.gif, &error);
        ASSERT_TRUE(decoded) << n << ": " << error;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 7; ++x) {
                const int index = decoded->pixels[static_cast<size_t>(y) * 7 + x];
                const uint16_t colour = static_cast<uint16_t>(((x + y) % n) * 0x123 + 0x111);
                EXPECT_EQ(decoded->palette[static_cast<size_t>(index) * 3], (colour >> 8) * 17);
                EXPECT_EQ(decoded->palette[static_cast<size_t>(index) * 3 + 1], (colour >> 4 & 15) * 17);
                EXPECT_EQ(decoded->palette[static_cast<size_t>(index) * 3 + 2], (colour & 15) * 17);
            }
        }
    }
}

// Every sub-block but the last holds 254 or 255 bytes: a sub-block is cut
// before a code once 254 whole bytes wait, and the up to 256 left at the
// end go out in sub-blocks of at most 255.
void expect_cut_sub_blocks(const std::vector<int>& sizes) {
    ASSERT_FALSE(sizes.empty());
    for (size_t i = 0; i + 1 < sizes.size(); ++i)
        EXPECT_TRUE(sizes[i] == 254 || sizes[i] == 255) << "block " << i << ": " << sizes[i];
    EXPECT_GE(sizes.back(), 1);
    EXPECT_LE(sizes.back(), 255);
}

// A random picture of 256 index values through gif_encode itself.
Bytes encode_random(int width, int height, unsigned seed, int bits = 8) {
    std::mt19937 random(seed);
    std::vector<int> pixels(static_cast<size_t>(width) * height);
    for (int& p : pixels) p = static_cast<int>(random() % (1u << bits));
    size_t next = 0;
    Bytes out;
    std::array<dad::PaletteEntry, 256> palette{};
    const int result = dad::gif_encode([&] { return next < pixels.size() ? pixels[next++] : dad::end_of_pixels; },
                                       [&](int v) {
                                           out.push_back(static_cast<uint8_t>(v));
                                           return 0;
                                       },
                                       width, height, 4, 0, bits, true, palette, {});
    EXPECT_EQ(result, 0);
    return out;
}

TEST(GifCodeStream, SubBlocksClearsAndTheEndCode) {
    for (int bits : {1, 4, 8}) {
        const Bytes gif = encode_random(320, 200, 11, bits);
        const size_t table = 3u << bits;
        const ImageData data = image_data_at(gif, 13 + table + 10);
        EXPECT_EQ(data.end + 1, gif.size());
        expect_cut_sub_blocks(data.block_sizes);

        const std::vector<Code> codes = read_codes(data);
        const int clear = 1 << data.min_code_size;
        ASSERT_GE(codes.size(), 2u);
        EXPECT_EQ(codes.front().code, clear);
        EXPECT_EQ(codes.back().code, clear + 1);
        int later_clears = 0;
        for (size_t i = 1; i < codes.size(); ++i) {
            if (codes[i].code != clear) continue;
            ++later_clears;
            EXPECT_EQ(codes[i].width, 12) << "clear at " << i;
            EXPECT_EQ(codes[i - 1].width, 12) << "code before the clear at " << i;
        }
        EXPECT_GT(later_clears, 0) << bits;

        std::string error;
        const auto decoded = test_support::decode_gif_bytes(gif, &error);
        ASSERT_TRUE(decoded) << error;
        std::mt19937 random(11);
        for (size_t i = 0; i < decoded->pixels.size(); ++i) {
            ASSERT_EQ(decoded->pixels[i], random() % (1u << bits)) << "pixel " << i;
        }
    }
}

// Hands out the pixels a row at a time, as the GIF walk does.
struct RowsOf {
    const std::vector<uint8_t>& pixels;
    size_t width;
    mutable size_t next = 0;
    std::span<const uint8_t> next_row() const {
        const size_t count = std::min(width, pixels.size() - next);
        const std::span<const uint8_t> row(pixels.data() + next, count);
        next += count;
        return row;
    }
};

// The picture encoded a pixel and a row at a time gives exactly the code
// stream of the reference string table, and giflib decodes it again.
void expect_string_table_codes(const std::vector<uint8_t>& pixels, int width, int height, int bits) {
    static const std::array<dad::PaletteEntry, 256> palette{};
    const int min_code_size = std::max(bits, 2);
    const std::vector<viewer_test::Code> expected = viewer_test::string_table_codes(pixels, min_code_size);
    for (bool by_rows : {false, true}) {
        SCOPED_TRACE(by_rows ? "by rows" : "by pixels");
        Bytes gif;
        auto collect = [&](int v) {
            gif.push_back(static_cast<uint8_t>(v));
            return 0;
        };
        size_t next = 0;
        auto one_by_one = [&] { return next < pixels.size() ? int{pixels[next++]} : dad::end_of_pixels; };
        const int result = by_rows ? dad::gif_encode(RowsOf{pixels, static_cast<size_t>(width)}, collect, width, height,
                                                     4, 0, bits, true, palette, {})
                                   : dad::gif_encode(one_by_one, collect, width, height, 4, 0, bits, true, palette, {});
        ASSERT_EQ(result, dad::gif_ok);
        const ImageData data = image_data_at(gif, 13 + (3u << bits) + 10);
        ASSERT_EQ(data.stream, viewer_test::pack_codes(expected));
        expect_cut_sub_blocks(data.block_sizes);
        const auto decoded = test_support::decode_gif_bytes(gif);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->pixels, pixels);
    }
}

TEST(GifCodeStream, CodesAreThoseOfTheStringTable) {
    struct Case {
        const char* name;
        int width;
        int height;
        int bits;
        std::function<int(int, int, std::mt19937&)> pixel;  // of the index, the pixel before and a random source
    };
    const Case cases[] = {
        {"noise of 256 values, many clears", 320, 400, 8, [](int, int, std::mt19937& r) { return int(r() % 256); }},
        {"noise of 16 values", 320, 200, 4, [](int, int, std::mt19937& r) { return int(r() % 16); }},
        {"noise of 2 values", 320, 200, 1, [](int, int, std::mt19937& r) { return int(r() % 2); }},
        {"a photo-like walk", 640, 400, 8,
         [](int, int before, std::mt19937& r) { return std::clamp(before + int(r() % 7) - 3, 0, 255); }},
        {"runs of 3 values", 640, 200, 2, [](int i, int, std::mt19937&) { return i / 37 % 3; }},
        {"one value, long strings", 640, 400, 8, [](int, int, std::mt19937&) { return 0; }},
        {"a ramp", 320, 200, 8, [](int i, int, std::mt19937&) { return i % 256; }},
        {"one pixel", 1, 1, 8, [](int, int, std::mt19937&) { return 7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height);
        int before = 128;
        for (size_t i = 0; i < pixels.size(); ++i) {
            before = c.pixel(static_cast<int>(i), before, random);
            pixels[i] = static_cast<uint8_t>(before);
        }
        expect_string_table_codes(pixels, c.width, c.height, c.bits);
    }
}

// The last codes and the end code must have the width a decoder expects at
// every point of the table's growth, so every length that ends on or beside
// a code limit is tried.
TEST(GifCodeStream, EveryLengthEndsWithTheStringTablesCodes) {
    for (int length = 1; length <= 1200; ++length) {
        SCOPED_TRACE(length);
        std::mt19937 random(static_cast<uint32_t>(length));
        std::vector<uint8_t> noise(static_cast<size_t>(length));
        for (uint8_t& pixel : noise) pixel = static_cast<uint8_t>(random() % 4);
        expect_string_table_codes(noise, length, 1, 2);
        expect_string_table_codes(std::vector<uint8_t>(static_cast<size_t>(length) * 3, 0), length, 3, 2);
        if (HasFailure()) return;
    }
}

TEST(GifCodeStream, EvenPicturesOfOnePixelAndOfLongRunsDecode) {
    for (auto [width, height] : {std::pair{1, 1}, std::pair{640, 400}, std::pair{3, 1000}}) {
        const auto w = write_gif(
            picture_with(width, height, [](int x, int y) { return static_cast<uint16_t>(x / 50 + y / 100 * 0x100); }));
        std::string error;
        const auto decoded = test_support::decode_gif_bytes(w.gif, &error);
        ASSERT_TRUE(decoded) << width << "x" << height << ": " << error;
        EXPECT_EQ(decoded->image_width, width);
        EXPECT_EQ(decoded->image_height, height);
    }
}

TEST(GifEncode, FailureCodes) {
    std::array<dad::PaletteEntry, 256> palette{};
    Bytes out;
    int pixels_left = 1000;
    auto next_pixel = [&] { return pixels_left-- > 0 ? pixels_left % 7 : dad::end_of_pixels; };
    auto collect = [&](int v) {
        out.push_back(static_cast<uint8_t>(v));
        return 0;
    };

    for (int bits : {0, 9, -1}) {
        out.clear();
        EXPECT_EQ(dad::gif_encode(next_pixel, collect, 10, 100, 4, 0, bits, true, palette, {}), dad::bad_bits) << bits;
        EXPECT_TRUE(out.empty()) << bits;
    }

    // No string table: signature, screen descriptor, table and image descriptor alone.
    platform::Memory small;
    small.largest_block = 20000;
    out.clear();
    EXPECT_EQ(dad::gif_encode(next_pixel, collect, 10, 100, 4, 0, 3, true, palette, small), dad::no_memory);
    EXPECT_EQ(out.size(), 13u + 24u + 10u);

    // The first failing write ends the encoding with its value.
    int writes = 0;
    auto fail_after_100 = [&](int) { return ++writes > 100 ? dad::write_failed : 0; };
    pixels_left = 1000;
    EXPECT_EQ(dad::gif_encode(next_pixel, fail_after_100, 10, 100, 4, 0, 3, true, palette, {}), dad::write_failed);
    EXPECT_EQ(writes, 101);

    // Other negative pixel values are passed up.
    out.clear();
    EXPECT_EQ(dad::gif_encode([] { return -7; }, collect, 10, 100, 4, 0, 3, true, palette, {}), -7);

    // Pixels wider than a byte would be coded as their low bytes.
    for (int bits : {9, 10}) {
        out.clear();
        EXPECT_EQ(dad::lzw_compress(bits, next_pixel, collect, {}), dad::bad_bits) << bits;
        EXPECT_TRUE(out.empty()) << bits;
    }
    out.clear();
    pixels_left = 0;
    EXPECT_EQ(dad::lzw_compress(1, next_pixel, collect, {}), 0);
    EXPECT_EQ(out.front(), 2);  // bits 1 codes with 2
}

TEST(WriteGifFor, OverwritesAnExistingGif) {
    const auto w = write_gif(picture_with(4, 4, [](int x, int) { return static_cast<uint16_t>(x); }), {},
                             [](const std::filesystem::path& folder) {
                                 test_support::write_file(folder / "PICTURE.GIF", Bytes(5000, 0x55));
                             });
    EXPECT_LT(w.gif.size(), 200u);
    EXPECT_TRUE(test_support::decode_gif_bytes(w.gif));
}

TEST(WriteGifFor, SaysSoWhenTheGifCannotBeCreated) {
    const auto w = write_gif(
        picture_with(4, 4, [](int, int) { return uint16_t{0}; }), {},
        [](const std::filesystem::path& folder) { std::filesystem::create_directory(folder / "PICTURE.GIF"); });
    EXPECT_EQ(w.printed, "Can't open file\n");
}

TEST(WriteGifFor, WhatCannotBeWrittenWholeIsNotWrittenAndAnOlderGifStays) {
    const Bytes older(5000, 0x55);
    struct Case {
        const char* name;
        size_t largest_block;
        const char* printed;
    };
    const Case cases[] = {
        {"no colour map", 8000, ""},                         // the map takes 8,192 bytes
        {"no colour counts", 30000, "\n"},                   // the counts table takes 32 KB
        {"no colour counts, no string table", 25000, "\n"},  // so does the string table
    };
    for (const auto& c : cases) {
        for (bool older_gif : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (older_gif ? ", an older GIF" : ""));
            platform::Memory small;
            small.largest_block = c.largest_block;
            std::vector<std::string> names;
            const auto w = write_gif(picture_with(8, 8, [](int x, int y) { return static_cast<uint16_t>(x * 16 + y); }),
                                     small, [&](const std::filesystem::path& folder) {
                                         if (older_gif) test_support::write_file(folder / "PICTURE.GIF", older);
                                     });
            EXPECT_EQ(w.printed, c.printed);
            EXPECT_EQ(w.exists, older_gif);
            if (older_gif) {
                EXPECT_EQ(w.gif, older);
            }
            EXPECT_EQ(w.names, older_gif ? std::vector<std::string>{"PICTURE.GIF"} : std::vector<std::string>{});
        }
    }
}

}  // namespace
