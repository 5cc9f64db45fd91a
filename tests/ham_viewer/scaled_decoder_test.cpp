/*
 * Checks the decoder that plots a GIF on an unchained 320x400 screen, moving picture columns and
 * rows to screen positions through two maps. ScaledRun stores the GIF on a scripted machine, sets
 * the mode and leaves the file open at the image data. Its decode method fills the decoder context
 * and runs the decoder, and its pixel method reads the result back from the four planes. A decode
 * moves the file position, so a second one on the same run needs a seek back to the first
 * sub-block.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "ham_viewer/lzw_decoder.h"
#include "ham_viewer/unchained_screen.h"
#include "support/gif_samples.h"
#include "support/scripted_machine.h"

namespace rastova {
namespace {

constexpr int screen_width = 320;
constexpr int screen_height = 400;

// A 320x400 unchained screen and the GIF's file, with the memory the viewer
// lends the decoder.
struct ScaledRun {
    explicit ScaledRun(const std::vector<uint8_t>& gif) : data(viewer_test::find_image_data(gif)) {
        test_support::write_file(scripted.drive('C') / "SCALED.GIF", gif);
        set_mode_320x400(machine().video);
        // The handle stays open after decoding, so a test can check where the file was left.
        handle = machine().files.open_read("SCALED.GIF");
        machine().files.seek(handle, static_cast<int64_t>(data.first_block));
    }

    // With no_scaling set to 1 the maps may be empty and pixels keep their own columns and rows.
    // With 0, entry i of a map is the screen position of picture column or row i.
    int32_t decode(int16_t no_scaling, const std::vector<int16_t>& columns, const std::vector<int16_t>& rows,
                   int16_t width, int16_t height, int16_t interlaced = 0, int16_t left = 0, int16_t top = 0) {
        set_decoder_context(context, unchained_bytes_per_row, platform::video_segment::vga, no_scaling, string_table,
                            read_buffer, handle);
        load_column_map(context, columns);
        load_row_map(context, rows);
        return decode_gif_scaled(context, machine(), static_cast<int16_t>(data.min_code_size), left, top, width, height,
                                 interlaced);
    }

    // Neighbouring columns lie in neighbouring planes: x = 6 is in plane 2, at byte 1 of its row.
    uint8_t pixel(int x, int y) { return machine().video.planes[x % 4][size_t(y) * unchained_bytes_per_row + x / 4]; }

    platform::Machine& machine() { return scripted.machine; }

    test_support::ScriptedMachine scripted;
    viewer_test::ImageData data;
    platform::FileHandle handle = -1;
    // One table and a full-sized buffer are the least the decoder accepts; an empty table or a
    // buffer one byte shorter is refused.
    std::vector<StringTable> string_table = std::vector<StringTable>(1);
    std::vector<uint8_t> read_buffer = std::vector<uint8_t>(scaled_read_buffer_bytes);
    DecoderContext context;
};

// Maps each position to itself, for a run that goes through the maps but should move only the
// rows.
std::vector<int16_t> identity_map() {
    std::vector<int16_t> map(scaling_map_length);
    std::iota(map.begin(), map.end(), 0);
    return map;
}

TEST(DecodeGifScaled, A320x400PictureIsPlottedPixelForPixelAcrossReadBufferLoads) {
    // Sub-blocks of 254 and then 255 bytes put a count byte on the last byte
    // of the first 61,440-byte load.
    auto picture = viewer_test::noise_picture(screen_width, screen_height, 256, 41);
    auto gif = viewer_test::reblocked(viewer_test::giflib_gif(picture, false), {254, 255});
    ScaledRun run(gif);
    // Walks from count byte to count byte. They lie at offsets 0, 255, 511 and so on in steps of
    // 256, and 255 + 239 * 256 is 61439, the last byte of the load.
    size_t block = run.data.first_block;
    while (block < run.data.first_block + scaled_read_buffer_bytes - 1) block += 1 + gif[block];
    // Guards the test's own set-up: without a count byte here, a sub-block cut off from its count
    // by a reload would go untested.
    ASSERT_EQ(block, run.data.first_block + scaled_read_buffer_bytes - 1);
    int32_t position = run.decode(1, {}, {}, screen_width, screen_height);
    EXPECT_EQ(position, static_cast<int32_t>(run.data.terminator));
    // The file itself is left at the terminator too, wherever the last buffer load ended.
    EXPECT_EQ(run.machine().files.tell(run.handle), position);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            ASSERT_EQ(run.pixel(x, y), picture.pixels[size_t(y) * screen_width + x]) << x << "," << y;
}

TEST(DecodeGifScaled, OfPictureColumnsOnOneScreenColumnOnlyTheFirstIsPlotted) {
    auto picture = viewer_test::noise_picture(400, 3, 256, 43);
    ScaledRun run(viewer_test::giflib_gif(picture, false));
    std::vector<int16_t> columns(scaling_map_length);
    // Squeezes 400 columns into 320. Columns 2 and 3 give 838 / 400 and 1157 / 400, both 2, so
    // column 3 is dropped. Column 399 gives 318, which leaves screen column 319 without a pixel.
    for (int c = 0; c < scaling_map_length; ++c) columns[c] = static_cast<int16_t>((319 * c + 200) / 400);
    std::vector<int16_t> rows{0, 2, 4};
    run.decode(0, columns, rows, 400, 3);
    for (int y = 0; y < 3; ++y)
        for (int screen_x = 0; screen_x < screen_width; ++screen_x) {
            // Reaching 400 means that no picture column maps here, so the screen stays black.
            int first = 0;
            while (first < 400 && columns[first] != screen_x) ++first;
            uint8_t expected = first < 400 ? picture.pixels[size_t(y) * 400 + first] : 0;
            ASSERT_EQ(run.pixel(screen_x, rows[y]), expected) << screen_x;
        }
    // Row 1 lies between the mapped rows 0 and 2, and nothing fills it.
    for (int x = 0; x < screen_width; ++x) EXPECT_EQ(run.pixel(x, 1), 0);
}

TEST(DecodeGifScaled, TheFirstPixelOfEveryRowIsPlotted) {
    // Every column maps to screen column 0 and every row to screen row 0: each
    // row's first pixel lands there in turn, so the last row's is left.
    auto picture = viewer_test::noise_picture(8, 5, 16, 47);
    ScaledRun run(viewer_test::giflib_gif(picture, false));
    std::vector<int16_t> zeros(scaling_map_length, 0);
    // The last pixel of one row and the first of the next share a screen column as well. The test
    // for a repeated column has to start anew with each row, or rows 1 to 4 would plot nothing.
    run.decode(0, zeros, zeros, 8, 5);
    EXPECT_EQ(run.pixel(0, 0), picture.pixels[4 * 8]);
    for (int x = 1; x < 8; ++x) EXPECT_EQ(run.pixel(x, 0), 0);
}

TEST(DecodeGifScaled, AnInterlacedImageIsPlacedInPassOrder) {
    auto picture = viewer_test::noise_picture(6, 3, 8, 53);
    auto gif = viewer_test::giflib_gif(picture, true);
    {
        ScaledRun run(gif);
        // The last argument says that rows arrive in pass order, and it has to match how the GIF
        // was made.
        run.decode(1, {}, {}, 6, 3, 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(run.pixel(x, y), picture.pixels[size_t(y) * 6 + x]);
    }
    // All rows on one screen row: the rows come as 0, 2, 1, so row 1 stays.
    ScaledRun run(gif);
    run.decode(0, identity_map(), std::vector<int16_t>(scaling_map_length, 0), 6, 3, 1);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(run.pixel(x, 0), picture.pixels[6 + x]);
}

TEST(DecodeGifScaled, PositionsPastTheMapsOrTheScreenAreDropped) {
    auto picture = viewer_test::noise_picture(1100, 2, 256, 59);
    auto gif = viewer_test::giflib_gif(picture, false);
    {
        ScaledRun run(gif);
        std::vector<int16_t> columns(scaling_map_length);
        // Four picture columns share a screen column and the first one wins, hence 4 * x below.
        // Picture column 1024 would be the first to reach screen column 256, but it lies past the
        // map.
        for (int c = 0; c < scaling_map_length; ++c) columns[c] = static_cast<int16_t>(c / 4);
        int32_t position = run.decode(0, columns, {0, 1}, 1100, 2);
        EXPECT_EQ(position, static_cast<int32_t>(run.data.terminator));
        // Index 1100 starts row 1, so this also shows that the dropped end of row 0 did not run
        // into it.
        for (int x = 0; x < 256; ++x) EXPECT_EQ(run.pixel(x, 1), picture.pixels[1100 + 4 * x]);
        for (int x = 256; x < screen_width; ++x) EXPECT_EQ(run.pixel(x, 1), 0);
    }
    // Map entries beyond the screen and positions beyond the plane plot nothing.
    ScaledRun run(gif);
    run.decode(0, std::vector<int16_t>(scaling_map_length, 2000), {0, 1}, 1100, 2);
    // The decode above left the file at the terminator.
    run.machine().files.seek(run.handle, static_cast<int64_t>(run.data.first_block));
    // At 80 bytes a row, row 900 would start at byte 72000, beyond a plane of 65,536 bytes.
    EXPECT_EQ(run.decode(1, {}, {}, 1100, 2, 0, 0, 900), static_cast<int32_t>(run.data.terminator));
    // Whole planes are counted, so a stray write outside the visible rows shows as well.
    for (const auto& plane : run.machine().video.planes)
        EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), static_cast<long>(plane.size()));
}

TEST(DecodeGifScaled, RefusalsReadNothing) {
    ScaledRun run(viewer_test::giflib_gif(viewer_test::solid_picture(4, 4, 4, 1), false));
    // The context is filled by hand because the decode method of ScaledRun lends full-sized memory
    // each time.
    set_decoder_context(run.context, unchained_bytes_per_row, platform::video_segment::vga, 1, run.string_table,
                        run.read_buffer, run.handle);
    EXPECT_EQ(decode_gif_scaled(run.context, run.machine(), 9, 0, 0, 4, 4, 0), decoder_bad_code_size);
    std::vector<uint8_t> short_buffer(scaled_read_buffer_bytes - 1);
    set_decoder_context(run.context, unchained_bytes_per_row, platform::video_segment::vga, 1, run.string_table,
                        short_buffer, run.handle);
    EXPECT_EQ(decode_gif_scaled(run.context, run.machine(), 2, 0, 0, 4, 4, 0), decoder_memory_refused);
    set_decoder_context(run.context, unchained_bytes_per_row, platform::video_segment::vga, 1, {}, run.read_buffer,
                        run.handle);
    EXPECT_EQ(decode_gif_scaled(run.context, run.machine(), 2, 0, 0, 4, 4, 0), decoder_memory_refused);
    // After three refused calls the file still stands at the first sub-block.
    EXPECT_EQ(run.machine().files.tell(run.handle), static_cast<int64_t>(run.data.first_block));
}

}  // namespace
}  // namespace rastova
