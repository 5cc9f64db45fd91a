/*
 * Makes test pictures, runs the LZW encoder over them and takes its output apart again. A picture
 * reaches the encoder through a callback that copies out runs of pixels, and the stream comes back
 * either in a plain vector or in a recorder that also notes each write and each later change to a
 * byte. On the reading side, the sub-blocks are first joined into one run of data, which is then
 * cut into codes of growing width.
 */
#include "code_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace gif_test {

Picture flat_picture(int width, int height, uint8_t value) {
    return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, value)};
}

Picture noise_picture(int width, int height, int bits, uint32_t seed) {
    Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    std::mt19937 random(seed);
    for (auto& pixel : picture.pixels) pixel = static_cast<uint8_t>(random() & ((1u << bits) - 1));
    return picture;
}

// The sum x + y stays below width + height, so the quotient stays below 2^bits. In a 4x4 picture
// with 2 bits, the last pixel gets 6 * 4 / 8 = 3.
Picture gradient_picture(int width, int height, int bits) {
    Picture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(((x + y) * (1 << bits) / (width + height)) & ((1 << bits) - 1));
    return picture;
}

rastova::PixelSource picture_source(const Picture& picture) {
    // The picture is held by reference, so it must outlive the source returned here.
    return [&picture](int x, int y, std::span<uint8_t> values) {
        std::copy_n(picture.pixels.begin() + static_cast<ptrdiff_t>(y) * picture.width + x, values.size(),
                    values.begin());
    };
}

std::vector<uint8_t> encode_picture(const Picture& picture, int min_code_size, bool interlaced) {
    std::vector<uint8_t> stream;
    rastova::LzwMemory memory;
    gif::ImageRegion region{0, 0, static_cast<int16_t>(picture.width), static_cast<int16_t>(picture.height),
                            interlaced};
    rastova::lzw_encode(min_code_size, region, picture_source(picture), rastova::memory_sink(stream), memory);
    return stream;
}

// Both callbacks hold this recorder's address, so it must neither move nor die while the encoder
// uses them.
rastova::ByteSink RecordingSink::sink() {
    return {[this](std::span<const uint8_t> data) {
                bytes.insert(bytes.end(), data.begin(), data.end());
                write_sizes.push_back(data.size());
            },
            [this](size_t distance, uint8_t value) {
                rewrite_distances.push_back(distance);
                // The distance counts back from the end of what has been written: 1 is the last
                // byte.
                bytes[bytes.size() - distance] = value;
            }};
}

RecordingSink encode_recorded(const Picture& picture, int min_code_size) {
    RecordingSink recorder;
    rastova::LzwMemory memory;
    rastova::lzw_encode(min_code_size,
                        {0, 0, static_cast<int16_t>(picture.width), static_cast<int16_t>(picture.height)},
                        picture_source(picture), recorder.sink(), memory);
    return recorder;
}

Picture split_test_picture(int width) { return noise_picture(width, 2, 8, 3); }

std::vector<int> widths_splitting_the_last_sub_block(int how_many) {
    // The stream grows evenly with the width: start just short of one buffer.
    constexpr int sample_width = 20000;
    const size_t sample_size = encode_recorded(split_test_picture(sample_width), 8).bytes.size();
    // Scales the sample to a stream of about 65000 bytes: had the sample taken 50000 bytes, the
    // search would start at width 26000.
    const int start = static_cast<int>(sample_width * 65000 / sample_size);
    std::vector<int> widths;
    // A rewrite is the sign of a split sub-block, as its count byte has already been handed over.
    // At most 400 widths are tried, so the list can come back shorter than asked.
    for (int width = start; width < start + 400 && static_cast<int>(widths.size()) < how_many; ++width)
        if (!encode_recorded(split_test_picture(width), 8).rewrite_distances.empty()) widths.push_back(width);
    return widths;
}

namespace {
void put16(std::vector<uint8_t>& bytes, int value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}
}  // namespace

std::vector<uint8_t> wrap_in_gif(int width, int height, int min_code_size, bool interlaced,
                                 const std::vector<uint8_t>& code_stream) {
    std::vector<uint8_t> gif{'G', 'I', 'F', '8', '7', 'a'};
    put16(gif, width);
    put16(gif, height);
    // The top bit announces the global table and the low three bits give its size as 2^(n + 1)
    // entries: a minimum code size of 8 gives 0x87, 256 entries.
    gif.push_back(static_cast<uint8_t>(0x80 | (min_code_size - 1)));
    gif.push_back(0);
    gif.push_back(0);
    // The greys are spread evenly from 0 to 255; four entries give 0, 85, 170 and 255.
    const int entries = 1 << min_code_size;
    for (int i = 0; i < entries; ++i)
        for (int c = 0; c < 3; ++c) gif.push_back(static_cast<uint8_t>(i * 255 / (entries - 1)));
    gif.push_back(0x2C);
    put16(gif, 0);
    put16(gif, 0);
    put16(gif, width);
    put16(gif, height);
    gif.push_back(interlaced ? 0x40 : 0x00);
    gif.push_back(static_cast<uint8_t>(min_code_size));
    gif.insert(gif.end(), code_stream.begin(), code_stream.end());
    return gif;
}

SubBlocks split_sub_blocks(const std::vector<uint8_t>& stream, size_t start) {
    SubBlocks blocks;
    size_t at = start;
    while (at < stream.size() && stream[at] != 0) {
        const int count = stream[at];
        // Checked before the copy, which would otherwise read past the end of the stream.
        if (at + 1 + count > stream.size()) {
            ADD_FAILURE() << "sub-block at " << at << " of " << count << " bytes runs past the end";
            return blocks;
        }
        blocks.counts.push_back(count);
        blocks.data.insert(blocks.data.end(), stream.begin() + at + 1, stream.begin() + at + 1 + count);
        at += 1 + count;
    }
    // The loop leaves at on the zero count byte, so exactly two bytes must remain: that zero and
    // the trailer.
    EXPECT_EQ(stream.size(), at + 2) << "the terminator and the trailer must end the stream";
    if (at + 2 == stream.size()) {
        EXPECT_EQ(stream[at], 0x00);
        EXPECT_EQ(stream[at + 1], 0x3B);
    }
    return blocks;
}

std::vector<Code> read_codes(const std::vector<uint8_t>& data, int min_code_size) {
    constexpr int largest_width = 12;
    constexpr int table_end = 4097;  // a decoder stops counting here
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    int width = min_code_size + 1;
    int limit = 1 << width;
    // Counts one ahead of a decoder's table, because the first code after a clear adds no entry
    // but is counted here too. That is why the width grows when next passes the limit, not when it
    // reaches it. With a minimum code size of 2, next starts at 6; the third code makes it 9,
    // above 8, so the fourth is read with 4 bits.
    int next = clear + 2;
    std::vector<Code> codes;
    size_t bit = 0;
    // Leftover bits too few for a whole code are dropped. Data without an end code also stops
    // here, so a caller that needs one must look at the last code.
    while (bit + width <= data.size() * 8) {
        int value = 0;
        // Codes are packed from the lowest bit of each byte upward, and may cross byte boundaries.
        for (int i = 0; i < width; ++i, ++bit)
            if (data[bit / 8] & (1 << (bit % 8))) value |= 1 << i;
        codes.push_back({value, width});
        if (value == end) break;
        if (value == clear) {
            width = min_code_size + 1;
            limit = 1 << width;
            next = clear + 2;
            continue;
        }
        if (next < table_end && ++next > limit && width < largest_width) {
            ++width;
            limit <<= 1;
        }
    }
    return codes;
}

}  // namespace gif_test
