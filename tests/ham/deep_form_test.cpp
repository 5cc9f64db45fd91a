// FORM DEEP: components in the order a DPEL names them, plain and in runs
// of pixels, against fixtures of known pixels and against ffmpeg's reading
// of the GIF dad writes; and the layouts dad refuses, with their reasons.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "colour_cases.h"
#include "ham_fixtures.h"
#include "support/gif_reader.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using ham_test::Bytes;

constexpr uint16_t red = 1, green = 2, blue = 3, alpha = 4;

Bytes dgbl(int width, int height, int compression) {
    return ham_test::chunk(
        "DGBL", {static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), static_cast<uint8_t>(height >> 8),
                 static_cast<uint8_t>(height), 0, static_cast<uint8_t>(compression), 1, 1});
}

// (type, bits) pairs after the count, which may differ from their number.
Bytes dpel(const std::vector<std::pair<uint16_t, uint16_t>>& components, uint32_t count) {
    Bytes data = {static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16),
                  static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
    for (const auto& [type, bits] : components) {
        data.insert(data.end(), {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type),
                                 static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)});
    }
    return ham_test::chunk("DPEL", data);
}
Bytes dpel(const std::vector<std::pair<uint16_t, uint16_t>>& components) {
    return dpel(components, static_cast<uint32_t>(components.size()));
}

const std::vector<std::pair<uint16_t, uint16_t>> rgb = {{red, 8}, {green, 8}, {blue, 8}};
const std::vector<std::pair<uint16_t, uint16_t>> rgba = {{red, 8}, {green, 8}, {blue, 8}, {alpha, 8}};

Bytes deep(int width, int height, int compression, const std::vector<std::pair<uint16_t, uint16_t>>& components,
           const Bytes& pixels) {
    return ham_test::iff({dgbl(width, height, compression), dpel(components), ham_test::chunk("DBOD", pixels)}, "DEEP");
}

TEST(DeepForm, ComponentsInTheirOrderPlainAndInRuns) {
    ham_test::expect_full_colours({
        {"RGB, as they are", deep(3, 1, 0, rgb, {1, 2, 3, 4, 5, 6, 7, 8, 9}), {0x010203, 0x040506, 0x070809}},
        {"RGBA, alpha passed over", deep(2, 1, 0, rgba, {1, 2, 3, 0xFF, 4, 5, 6, 0}), {0x010203, 0x040506}},
        {"alpha, then blue, green and red",
         deep(2, 1, 0, {{alpha, 8}, {blue, 8}, {green, 8}, {red, 8}}, {9, 1, 2, 3, 9, 4, 5, 6}),
         {0x030201, 0x060504}},
        {"runs of pixels going on into the next row",
         deep(3, 2, 1, rgba, {0xFE, 1, 2, 3, 0, 0x01, 7, 8, 9, 0, 4, 5, 6, 0, 0x80, 0xFF, 0xAA, 0xBB, 0xCC, 0}),
         {0x010203, 0x010203, 0x010203, 0x070809, 0x040506, 0xAABBCC}},
        {"runs clipped to the picture", deep(2, 1, 1, rgb, {0x81, 1, 2, 3}), {0x010203, 0x010203}},
        {"4-bit components spread over 8, 16-bit ones cut to their upper 8",
         deep(2, 1, 0, {{red, 4}, {green, 4}, {blue, 16}}, {0xF1, 0xAB, 0xCD, 0x08, 0x12, 0x34}),
         {0xFF11AB, 0x008812}},
        {"a DBOD that ends early: the rest black",
         deep(2, 2, 1, rgb, {0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3}),
         {0x010101, 0x020202, 0x030303, 0}},
    });
}

TEST(DeepForm, TheLocationGivesThePictureSize) {
    const Bytes dloc = ham_test::chunk("DLOC", {0, 2, 0, 1, 0, 0, 0, 0});
    const Bytes file =
        ham_test::iff({dgbl(320, 200, 0), dpel(rgb), dloc, ham_test::chunk("DBOD", {1, 2, 3, 4, 5, 6})}, "DEEP");
    const auto read = ham_test::read_or_refuse(file);
    ASSERT_TRUE(read.value) << read.why;
    EXPECT_EQ(read.value->width, 2);
    EXPECT_EQ(read.value->height, 1);
    EXPECT_EQ(ham_test::full_colours_of(*read.value), (std::vector<dad::FullColour>{0x010203, 0x040506}));
}

TEST(DeepForm, LayoutsDadDoesNotReadAreRefusedWithTheReason) {
    struct Case {
        Bytes file;
        const char* why;
    };
    const Bytes body(6, 1);
    const auto with = [&](const Bytes& dpel_chunk) {
        return ham_test::iff({dgbl(2, 1, 0), dpel_chunk, ham_test::chunk("DBOD", body)}, "DEEP");
    };
    const std::vector<Case> cases = {
        {deep(2, 1, 2, rgb, body), "a FORM DEEP whose DGBL gives Huffman compression: not a picture kind dad reads"},
        {deep(2, 1, 3, rgb, body),
         "a FORM DEEP whose DGBL gives dynamic Huffman compression: not a picture kind dad reads"},
        {deep(2, 1, 4, rgb, body), "a FORM DEEP whose DGBL gives JPEG compression: not a picture kind dad reads"},
        {deep(2, 1, 5, rgb, body), "a FORM DEEP whose DGBL gives TVDC compression: not a picture kind dad reads"},
        {deep(2, 1, 9, rgb, body), "a FORM DEEP whose DGBL gives compression 9: not a picture kind dad reads"},
        {with(dpel({}, 0)), "a FORM DEEP with a DPEL chunk of 0 components"},
        {with(dpel(rgb, 4000000000u)), "a FORM DEEP with a DPEL chunk of 4000000000 components"},
        {with(dpel(rgb, 4)), "a FORM DEEP with a DPEL chunk too short for its 4 components"},
        {with(ham_test::chunk("DPEL", {0, 0})), "a FORM DEEP with a DPEL chunk with no count of components"},
        {with(dpel({{red, 8}, {green, 0}, {blue, 8}})),
         "a FORM DEEP of a DPEL component of 0 bits: not a picture kind dad reads"},
        {with(dpel({{red, 5}, {green, 5}, {blue, 5}})),
         "a FORM DEEP of pixels of 15 bits, not whole bytes: not a picture kind dad reads"},
        {with(dpel({{red, 8}, {green, 8}, {alpha, 8}})),
         "a FORM DEEP of components without red, green and blue: not a picture kind dad reads"},
        {ham_test::iff({dgbl(2, 1, 0), ham_test::chunk("DBOD", body)}, "DEEP"),
         "a FORM DEEP without its DPEL chunk: no pixel components"},
        {ham_test::iff({dpel(rgb), ham_test::chunk("DBOD", body)}, "DEEP"),
         "a FORM DEEP without its DGBL chunk: no picture size"},
        {ham_test::iff({dgbl(2, 1, 0), dpel(rgb)}, "DEEP"), "no picture data (no DBOD chunk)"},
        {deep(2, 3, 0, rgb, Bytes(12, 1)), "2x3 pixels, but its picture data holds 2 of its 3 rows"},
        // A run gives 128 pixels at most: a picture of 30000x30000 is not in 8 bytes.
        {deep(30000, 30000, 1, rgb, {0x81, 1, 2, 3, 0x81, 1, 2, 3}),
         "30000x30000 pixels, but its picture data holds at most 0 of its 30000 rows"},
        {deep(0, 5, 0, rgb, body), "0x5 pixels: no picture to convert"},
    };
    for (const Case& c : cases) {
        const auto read = ham_test::read_or_refuse(c.file);
        EXPECT_FALSE(read.value) << c.why;
        EXPECT_EQ(read.why, c.why);
    }
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(DeepForm, ARefusedCompressionLeavesTheOlderGif) {
    test_support::TempDir dir;
    write_file(dir / "PIC.IFF", deep(2, 1, 4, rgb, Bytes(6, 1)));
    const Bytes older = {'o', 'l', 'd'};
    write_file(dir / "PIC.GIF", older);
    const auto result = test_support::run_program(DAD_BIN, {"PIC.IFF"}, dir.path);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("a FORM DEEP whose DGBL gives JPEG compression"), std::string::npos) << result.err;
    std::ifstream in(dir / "PIC.GIF", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), older);
}

// The RGB that ffmpeg reads from a DEEP file.
Bytes ffmpeg_rgb(const std::filesystem::path& file) {
    const auto result = test_support::run_program(
        "/usr/bin/ffmpeg", {"-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
        file.parent_path());
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return Bytes(result.out.begin(), result.out.end());
}

// Runs of one pixel and literal stretches, as a packer of pixels writes them.
Bytes pixel_runs(const Bytes& pixels, size_t bytes) {
    Bytes out;
    const size_t count = pixels.size() / bytes;
    const auto same = [&](size_t a, size_t b) {
        return std::equal(&pixels[a * bytes], &pixels[a * bytes] + bytes, &pixels[b * bytes]);
    };
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run > 1) {
            out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
            out.insert(out.end(), &pixels[i * bytes], &pixels[i * bytes] + bytes);
        } else {
            size_t literal = 1;
            while (i + literal < count && literal < 128 && !same(i + literal - 1, i + literal)) ++literal;
            out.push_back(static_cast<uint8_t>(literal - 1));
            out.insert(out.end(), &pixels[i * bytes], &pixels[(i + literal) * bytes]);
            run = literal;
        }
        i += run;
    }
    return out;
}

TEST(DeepForm, DadsGifHoldsWhatFfmpegReads) {
    struct Case {
        const char* what;
        int compression;
        std::vector<std::pair<uint16_t, uint16_t>> components;
    };
    const std::vector<Case> cases = {{"RGB, as they are", 0, rgb}, {"RGBA in runs", 1, rgba}};
    for (const Case& c : cases) {
        constexpr int width = 37, height = 11;
        const size_t bytes = c.components.size();
        std::mt19937 random(static_cast<unsigned>(bytes));
        Bytes pixels(static_cast<size_t>(width * height) * bytes);
        // Few colours, in stretches, so that runs form and every colour stays exact.
        for (size_t i = 0; i < pixels.size() / bytes; ++i) {
            const auto colour = random() % 3 == 0 ? random() % 40 : (i == 0 ? 0 : 99);
            for (size_t b = 0; b < bytes; ++b)
                pixels[i * bytes + b] =
                    colour == 99 && i > 0 ? pixels[(i - 1) * bytes + b] : static_cast<uint8_t>(colour * 6 + b * 17);
        }
        test_support::TempDir dir;
        const Bytes file =
            deep(width, height, c.compression, c.components, c.compression == 1 ? pixel_runs(pixels, bytes) : pixels);
        write_file(dir / "PIC.IFF", file);
        const Bytes expected = ffmpeg_rgb(dir / "PIC.IFF");
        const auto result = test_support::run_program(DAD_BIN, {"PIC.IFF"}, dir.path);
        ASSERT_EQ(result.exit_code, 0) << c.what << ": " << result.err;
        const auto gif = test_support::decode_gif_file(dir / "PIC.GIF");
        ASSERT_TRUE(gif) << c.what;
        ASSERT_EQ(expected.size(), static_cast<size_t>(width * height * 3)) << c.what;
        Bytes decoded;
        for (uint8_t index : gif->pixels)
            decoded.insert(decoded.end(), &gif->palette[index * 3u], &gif->palette[index * 3u] + 3);
        EXPECT_EQ(decoded, expected) << c.what;
    }
}

}  // namespace
