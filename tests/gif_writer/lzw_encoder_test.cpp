// The compressor on pictures in memory, checked against giflib's decoder and
// against the code stream's own structure.
#include <gtest/gtest.h>

#include <algorithm>

#include "code_stream.h"
#include "support/gif_reader.h"
#include "support/gif_samples.h"

namespace {

using gif_test::Picture;

// A picture and the minimum code size it is coded with.
struct CodedPicture {
    const char* name;
    Picture picture;
    int min_code_size;
};

void expect_round_trip(const Picture& picture, int min_code_size, bool interlaced = false) {
    const auto stream = gif_test::encode_picture(picture, min_code_size, interlaced);
    gif_test::split_sub_blocks(stream);
    std::string error;
    auto decoded = test_support::decode_gif_bytes(
        gif_test::wrap_in_gif(picture.width, picture.height, min_code_size, interlaced, stream), &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->image_width, picture.width);
    EXPECT_EQ(decoded->image_height, picture.height);
    EXPECT_TRUE(decoded->pixels == picture.pixels) << "pixels differ after decoding";
}

std::vector<int> values_of(const std::vector<gif_test::Code>& codes) {
    std::vector<int> values;
    for (const auto& code : codes) values.push_back(code.value);
    return values;
}

std::vector<int> clear_positions(const std::vector<gif_test::Code>& codes, int clear) {
    std::vector<int> positions;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i].value == clear) positions.push_back(static_cast<int>(i));
    return positions;
}

// What a one-colour picture of n pixels must give: each code one pixel longer
// than the one before, restarting after the clear that follows code 4,095.
std::vector<int> one_colour_codes(long pixels, int colour, int min_code_size) {
    const int clear = 1 << min_code_size;
    auto code_of_length = [=](long length) { return length == 1 ? colour : static_cast<int>(clear + length); };
    std::vector<int> codes{clear};
    long remaining = pixels;
    for (long length = 1;; ++length) {
        if (remaining <= length) {
            codes.push_back(code_of_length(remaining));
            break;
        }
        codes.push_back(code_of_length(length));
        remaining -= length;
        if (clear + 1 + length == 4096) {
            codes.push_back(clear);
            length = 0;
        }
    }
    codes.push_back(clear + 1);
    return codes;
}

TEST(LzwEncoder, OnePixelIsClearPixelEndInNineBits) {
    EXPECT_EQ(gif_test::encode_picture(gif_test::flat_picture(1, 1, 0), 2),
              (std::vector<uint8_t>{0x02, 0x44, 0x01, 0x00, 0x3B}));
    EXPECT_EQ(gif_test::encode_picture(gif_test::flat_picture(1, 1, 1), 2),
              (std::vector<uint8_t>{0x02, 0x4C, 0x01, 0x00, 0x3B}));
}

TEST(LzwEncoder, RegionWithoutPixelsHoldsClearAndEndOnly) {
    // clear 4 and end 5, three bits each: 100 then 101
    EXPECT_EQ(gif_test::encode_picture(Picture{0, 0, {}}, 2), (std::vector<uint8_t>{0x01, 0x2C, 0x00, 0x3B}));
    EXPECT_EQ(gif_test::encode_picture(Picture{5, 0, {}}, 2), (std::vector<uint8_t>{0x01, 0x2C, 0x00, 0x3B}));
}

TEST(LzwEncoder, GiflibDecodesWhatItEncodes) {
    const CodedPicture cases[] = {
        {"one pixel", gif_test::flat_picture(1, 1, 3), 2},
        {"one colour 320x200", gif_test::flat_picture(320, 200, 7), 8},
        {"one colour, two-bit codes", gif_test::flat_picture(640, 480, 1), 2},
        {"one row", gif_test::noise_picture(700, 1, 4), 4},
        {"one column", gif_test::noise_picture(1, 700, 4), 4},
        {"gradient", gif_test::gradient_picture(640, 480, 8), 8},
        {"noise, 256 colours", gif_test::noise_picture(640, 480, 8), 8},
        {"noise, 2 colours", gif_test::noise_picture(640, 200, 1), 2},
        {"noise, 4 colours", gif_test::noise_picture(320, 200, 2), 2},
        {"noise, 8 colours", gif_test::noise_picture(320, 200, 3), 3},
        {"noise, 16 colours", gif_test::noise_picture(640, 350, 4), 4},
        {"noise, 32 colours", gif_test::noise_picture(320, 200, 5), 5},
        {"noise, 64 colours", gif_test::noise_picture(320, 200, 6), 6},
        {"noise, 128 colours", gif_test::noise_picture(320, 200, 7), 7},
        {"few colours in wide codes", gif_test::noise_picture(320, 200, 1), 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_round_trip(c.picture, c.min_code_size);
        expect_round_trip(c.picture, c.min_code_size, true);
    }
}

TEST(LzwEncoder, EveryLengthDecodes) {
    // The last codes and the end code must have the width a decoder expects
    // at every point of the table's growth.
    for (int length = 1; length <= 1200; ++length) {
        SCOPED_TRACE(length);
        expect_round_trip(gif_test::noise_picture(length, 1, 2, length), 2);
        expect_round_trip(gif_test::flat_picture(length, 3, 0), 2);
        if (HasFailure()) return;
    }
}

TEST(LzwEncoder, EndCodeJustAfterACodeLimitKeepsTheLastCodesWidth) {
    // Where the last string made took the last code of its width, a decoder
    // that counts the string it would make next reads the end code one bit
    // wider than it was written; the bit it reads more is the padding's 0.
    int found = 0;
    for (int length = 1; length <= 400; ++length) {
        for (const Picture& picture :
             {gif_test::flat_picture(length, 1, 0), gif_test::noise_picture(length, 1, 2, length)}) {
            const auto data = gif_test::split_sub_blocks(gif_test::encode_picture(picture, 2)).data;
            const auto read = gif_test::read_codes(data, 2);
            ASSERT_GE(read.size(), 2u);
            const int last_width = read[read.size() - 2].width;
            if (read.back().width == last_width) continue;
            SCOPED_TRACE(length);
            ++found;
            EXPECT_EQ(read.back().width, last_width + 1);
            EXPECT_EQ(read.back().value, 5);
            std::vector<viewer_test::Code> written;
            for (const auto& code : read) written.push_back({code.value, code.width});
            written.back().width = last_width;
            EXPECT_EQ(data, viewer_test::pack_codes(written));
            expect_round_trip(picture, 2);
        }
    }
    EXPECT_GE(found, 10);
}

TEST(LzwEncoder, OneColourStringsGrowByOnePixelPerCode) {
    const auto stream = gif_test::encode_picture(gif_test::flat_picture(100, 3, 2), 2);
    const auto codes = gif_test::read_codes(gif_test::split_sub_blocks(stream).data, 2);
    EXPECT_EQ(values_of(codes), one_colour_codes(300, 2, 2));
    // Width 3 up to the code emitted while code 8 was made, then 4 until
    // code 16 was made, then 5.
    ASSERT_GE(codes.size(), 16u);
    EXPECT_EQ(codes[0].width, 3);  // clear
    EXPECT_EQ(codes[3].value, 7);
    EXPECT_EQ(codes[3].width, 3);
    EXPECT_EQ(codes[4].value, 8);
    EXPECT_EQ(codes[4].width, 4);
    EXPECT_EQ(codes[11].value, 15);
    EXPECT_EQ(codes[11].width, 4);
    EXPECT_EQ(codes[12].width, 5);
}

TEST(LzwEncoder, ClearFollowsTheCodeAfter4095InTwelveBits) {
    // 4,096 x 2,048 pixels of one colour need 4,091 codes before the table is full.
    const Picture picture = gif_test::flat_picture(4096, 2048, 0);
    const auto stream = gif_test::encode_picture(picture, 2);
    const auto codes = gif_test::read_codes(gif_test::split_sub_blocks(stream).data, 2);
    ASSERT_EQ(values_of(codes), one_colour_codes(4096L * 2048, 0, 2));
    const auto clears = clear_positions(codes, 4);
    ASSERT_EQ(clears.size(), 2u);
    const auto& before = codes[clears[1] - 1];
    EXPECT_EQ(before.value, 4095);
    EXPECT_EQ(before.width, 12);
    EXPECT_EQ(codes[clears[1]].width, 12);
    EXPECT_EQ(codes[clears[1] + 1].width, 3);
}

TEST(LzwEncoder, NoiseClearsAfterEveryFullTable) {
    const Picture picture = gif_test::noise_picture(640, 480, 8);
    const auto stream = gif_test::encode_picture(picture, 8);
    const auto codes = gif_test::read_codes(gif_test::split_sub_blocks(stream).data, 8);
    const auto clears = clear_positions(codes, 256);
    ASSERT_GE(clears.size(), 4u);
    EXPECT_EQ(clears[0], 0);
    // Codes 258 to 4,095 are made, then one step without an entry: 3,839 codes.
    for (size_t i = 1; i < clears.size(); ++i) {
        EXPECT_EQ(clears[i] - clears[i - 1] - 1, 3839);
        EXPECT_EQ(codes[clears[i] - 1].width, 12);
        EXPECT_EQ(codes[clears[i]].width, 12);
        EXPECT_EQ(codes[clears[i] + 1].width, 9);
    }
    EXPECT_EQ(codes.back().value, 257);
}

// Noise below 2^bits, and from row `from` on noise of one bit more.
Picture noise_then_wider(int width, int height, int bits, int from) {
    Picture picture = gif_test::noise_picture(width, height, bits);
    const Picture wider = gif_test::noise_picture(width, height, bits + 1, 2);
    std::copy(wider.pixels.begin() + from * width, wider.pixels.end(), picture.pixels.begin() + from * width);
    return picture;
}

TEST(LzwEncoder, CodesAreThoseOfTheStringTable) {
    const CodedPicture cases[] = {
        {"noise, 256 colours", gif_test::noise_picture(640, 480, 8), 8},
        {"noise, 16 colours", gif_test::noise_picture(640, 480, 4), 4},
        {"noise, 4 colours", gif_test::noise_picture(320, 200, 2), 2},
        {"noise, 32 colours", gif_test::noise_picture(320, 200, 5), 5},
        {"gradient, 256 colours", gif_test::gradient_picture(640, 480, 8), 8},
        {"gradient, 2 colours", gif_test::gradient_picture(640, 480, 1), 2},
        {"one colour", gif_test::flat_picture(1000, 1000, 3), 2},
        // Values the code size has no room for are coded as the table keys
        // them too, whether they come first or once the table is filling.
        {"8-bit values in 2-bit codes", gif_test::noise_picture(320, 200, 8), 2},
        {"5-bit values from row 150 in 4-bit codes", noise_then_wider(320, 200, 4, 150), 4},
        {"6-bit values from row 20 in 5-bit codes", noise_then_wider(320, 200, 5, 20), 5},
        {"3-bit values in the last row in 2-bit codes", noise_then_wider(640, 480, 2, 479), 2},
    };
    for (const CodedPicture& c : cases) {
        const auto stream = gif_test::encode_picture(c.picture, c.min_code_size);
        EXPECT_EQ(gif_test::split_sub_blocks(stream).data,
                  viewer_test::pack_codes(viewer_test::string_table_codes(c.picture.pixels, c.min_code_size)))
            << c.name;
    }
}

TEST(LzwEncoder, StreamOfWholeSubBlocksEndsWithoutAnEmptyOne) {
    int found = 0;
    for (int length = 200; length < 4000 && found < 3; ++length) {
        const Picture picture = gif_test::noise_picture(length, 1, 4, 7);
        const auto stream = gif_test::encode_picture(picture, 4);
        const auto blocks = gif_test::split_sub_blocks(stream);
        if (blocks.data.size() % 255 != 0) continue;
        ++found;
        SCOPED_TRACE(length);
        EXPECT_TRUE(std::all_of(blocks.counts.begin(), blocks.counts.end(), [](int n) { return n == 255; }));
        expect_round_trip(picture, 4);
    }
    EXPECT_EQ(found, 3);
}

TEST(LzwEncoder, LongStreamIsWrittenInPiecesOfTheBuffer) {
    const Picture picture = gif_test::noise_picture(640, 480, 8);
    const auto recorded = gif_test::encode_recorded(picture, 8);
    ASSERT_GT(recorded.write_sizes.size(), 2u);
    for (size_t i = 0; i + 1 < recorded.write_sizes.size(); ++i) {
        EXPECT_GE(recorded.write_sizes[i], 65264u);
        EXPECT_LE(recorded.write_sizes[i], 65280u);
    }
    gif_test::split_sub_blocks(recorded.bytes);
    std::string error;
    auto decoded = test_support::decode_gif_bytes(gif_test::wrap_in_gif(640, 480, 8, false, recorded.bytes), &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_TRUE(decoded->pixels == picture.pixels);
}

// The sizes of the writes, worked out from the stream alone: a write ends
// right after the data byte that brings the buffer to its write level; the
// last holds the rest, the terminator and the trailer.
std::vector<size_t> write_sizes_of(const std::vector<uint8_t>& stream) {
    std::vector<size_t> sizes;
    size_t fill = 0;
    for (size_t at = 0; stream.at(at) != 0;) {
        const int count = stream[at++];
        ++fill;
        for (int i = 0; i < count; ++i, ++at)
            if (++fill >= rastova::lzw::out_buffer_write_level) {
                sizes.push_back(fill);
                fill = 0;
            }
    }
    sizes.push_back(fill + 2);
    return sizes;
}

TEST(LzwEncoder, WritesEndAfterTheDataByteThatReachesTheWriteLevel) {
    const int split_width = gif_test::widths_splitting_the_last_sub_block(1).at(0);
    const CodedPicture cases[] = {
        {"noise, 256 colours", gif_test::noise_picture(640, 480, 8), 8},
        {"noise, 16 colours", gif_test::noise_picture(1024, 768, 4), 4},
        {"noise, 32 colours", gif_test::noise_picture(800, 600, 5), 5},
        {"last sub-block split by a write", gif_test::split_test_picture(split_width), 8},
    };
    for (const CodedPicture& c : cases) {
        const auto recorded = gif_test::encode_recorded(c.picture, c.min_code_size);
        gif_test::split_sub_blocks(recorded.bytes);
        EXPECT_GT(recorded.write_sizes.size(), 1u) << c.name;
        EXPECT_EQ(recorded.write_sizes, write_sizes_of(recorded.bytes)) << c.name;
    }
}

TEST(LzwEncoder, LastSubBlockSplitByAWriteGetsItsTrueCount) {
    // Pictures whose last sub-block began before the first write: its count
    // byte must be mended where it was written.
    const auto widths = gif_test::widths_splitting_the_last_sub_block(2);
    ASSERT_EQ(widths.size(), 2u);
    for (int width : widths) {
        const Picture picture = gif_test::split_test_picture(width);
        const auto recorded = gif_test::encode_recorded(picture, 8);
        ASSERT_FALSE(recorded.rewrite_distances.empty());
        SCOPED_TRACE(width);
        EXPECT_EQ(recorded.write_sizes.size(), 2u);
        const auto blocks = gif_test::split_sub_blocks(recorded.bytes);
        ASSERT_FALSE(blocks.counts.empty());
        EXPECT_LT(blocks.counts.back(), 255);
        std::string error;
        auto decoded =
            test_support::decode_gif_bytes(gif_test::wrap_in_gif(width, 2, 8, false, recorded.bytes), &error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_TRUE(decoded->pixels == picture.pixels);
    }
}

TEST(LzwEncoder, RowOrder) {
    using gif::row_order;
    EXPECT_EQ(row_order({0, 0, 5, 3, false}), (std::vector<int16_t>{0, 1, 2}));
    EXPECT_EQ(row_order({0, 0, 5, 3, true}), (std::vector<int16_t>{0, 2, 1}));
    EXPECT_EQ(row_order({0, 0, 1, 10, true}), (std::vector<int16_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    EXPECT_EQ(row_order({0, 20, 1, 5, true}), (std::vector<int16_t>{20, 24, 22, 21, 23}));
    EXPECT_EQ(row_order({0, 0, 1, 1, true}), (std::vector<int16_t>{0}));
    EXPECT_TRUE(row_order({0, 0, 1, 0, true}).empty());
    // Rows beyond 768 are visited too.
    const auto tall = row_order({0, 0, 1, 1000, true});
    ASSERT_EQ(tall.size(), 1000u);
    auto sorted = tall;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(sorted[i], i);
}

TEST(LzwEncoder, RegionIsReadFromItsCorner) {
    const Picture big = gif_test::noise_picture(50, 40, 4);
    std::vector<uint8_t> stream;
    rastova::LzwMemory memory;
    rastova::lzw_encode(4, {10, 5, 20, 30, true}, gif_test::picture_source(big), rastova::memory_sink(stream), memory);
    Picture part{20, 30, {}};
    for (int y = 5; y < 35; ++y)
        for (int x = 10; x < 30; ++x) part.pixels.push_back(big.pixels[y * 50 + x]);
    std::string error;
    auto decoded = test_support::decode_gif_bytes(gif_test::wrap_in_gif(20, 30, 4, true, stream), &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_TRUE(decoded->pixels == part.pixels);
}

}  // namespace
