/*
 * Makes test pictures, has giflib, gifsicle or PIL write them as GIFs, and rebuilds the image data
 * of finished GIFs. For the rebuilding, find_image_data splits a file into a head up to the first
 * sub-block, the code stream, and a tail from the terminator on; reblocked and with_code_stream
 * keep head and tail and write new sub-blocks between them. Streams to put in come from two LZW
 * coders, one returning separate codes for pack_codes, the other bytes already packed.
 */
#include "support/gif_samples.h"

#include <gif_lib.h>

#include <cstring>
#include <map>
#include <random>
#include <stdexcept>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace viewer_test {

namespace {

constexpr int max_block = 255;
constexpr int table_codes = 4096;
constexpr int widest_code = 12;
constexpr const char* system_python = "/usr/bin/python3";
constexpr const char* gifsicle = "/usr/bin/gifsicle";

// The fewest bits that number the colours, never below 1: 2 colours give 1, 5 give 3, 256 give 8.
int bits_for(int colours) {
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    return bits;
}

int write_to_vector(GifFileType* file, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<uint8_t>*>(file->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// File order of the rows in an interlaced image. For height 10 the four passes give 0 8, then 4,
// then 2 6, then 1 3 5 7 9.
std::vector<int> interlaced_rows(int height) {
    static const int start[] = {0, 4, 2, 1};
    static const int step[] = {8, 8, 4, 2};
    std::vector<int> rows;
    for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < height; row += step[pass]) rows.push_back(row);
    return rows;
}

// Takes the offset of a count byte and hops from count to count until one is 0, returning that
// terminator's offset. With 3 a b c 2 d e 0 it goes from 0 to 4 to 7. If no 0 turns up, the result
// is at or past the end.
size_t skip_sub_blocks(const std::vector<uint8_t>& gif, size_t at) {
    while (at < gif.size() && gif[at] != 0) at += 1 + gif[at];
    return at;
}

}  // namespace

Picture noise_picture(int width, int height, int colours, unsigned seed) {
    Picture picture{width, height, colours, std::vector<uint8_t>(size_t(width) * height)};
    std::mt19937 random(seed);
    // The generator's output is used directly because the standard fixes the sequence of mt19937
    // but not that of its distributions, so a seed gives the same picture with every library.
    for (auto& pixel : picture.pixels) pixel = static_cast<uint8_t>(random() % colours);
    return picture;
}

Picture gradient_picture(int width, int height, int colours) {
    Picture picture{width, height, colours, std::vector<uint8_t>(size_t(width) * height)};
    // The value goes up by one every 3 columns and every 2 rows and wraps at colours: x 7, y 5
    // gives 2 + 2 = 4.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels[size_t(y) * width + x] = static_cast<uint8_t>(((x / 3 + y / 2) % colours));
    return picture;
}

Picture solid_picture(int width, int height, int colours, uint8_t value) {
    return {width, height, colours, std::vector<uint8_t>(size_t(width) * height, value)};
}

uint8_t sample_colour(int index, int component) {
    const uint8_t rgb[] = {static_cast<uint8_t>((index % 64) * 4), static_cast<uint8_t>((index / 64) * 64),
                           static_cast<uint8_t>(index)};
    return rgb[component];
}

std::vector<uint8_t> giflib_gif(const Picture& picture, bool interlaced, bool local_table) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, write_to_vector, &error);
    if (!file) throw std::runtime_error("EGifOpen failed");
    // The table is rounded up to a power of two, since GifMakeMapObject returns null for any other
    // count.
    std::vector<GifColorType> colours(size_t(1) << bits_for(picture.colours));
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = {sample_colour(int(i), 0), sample_colour(int(i), 1), sample_colour(int(i), 2)};
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    bool ok =
        EGifPutScreenDesc(file, picture.width, picture.height, 8, 0, map) == GIF_OK &&
        EGifPutImageDesc(file, 0, 0, picture.width, picture.height, interlaced, local_table ? map : nullptr) == GIF_OK;
    std::vector<int> rows;
    if (interlaced) {
        // EGifPutLine stores lines in the order it gets them, so the interlaced order has to be
        // made here.
        rows = interlaced_rows(picture.height);
    } else {
        for (int y = 0; y < picture.height; ++y) rows.push_back(y);
    }
    std::vector<GifPixelType> line(picture.width);
    for (int y : rows) {
        if (!ok) break;
        // EGifPutLine wants a writable buffer and the picture is const, hence the copy of each
        // row.
        std::memcpy(line.data(), picture.pixels.data() + size_t(y) * picture.width, line.size());
        ok = EGifPutLine(file, line.data(), picture.width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The close comes first in the condition so that the file is closed even when an earlier write
    // failed. The map can be freed before it because giflib made its own copies.
    if (EGifCloseFile(file, &error) != GIF_OK || !ok) throw std::runtime_error("giflib could not write");
    return out;
}

std::vector<uint8_t> gifsicle_gif(const std::vector<uint8_t>& gif, const std::vector<std::string>& options) {
    test_support::TempDir dir;
    test_support::write_file(dir / "in.gif", gif);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"in.gif", "-o", "out.gif"});
    auto result = test_support::run_program(gifsicle, args, dir.path);
    if (result.exit_code != 0) throw std::runtime_error("gifsicle failed: " + result.err);
    return test_support::read_file(dir / "out.gif");
}

std::vector<uint8_t> pil_gif(const Picture& picture, bool interlaced) {
    test_support::TempDir dir;
    test_support::write_file(dir / "pixels", picture.pixels);
    std::vector<uint8_t> palette;
    // Entry i is (i, 255 - i, 3i mod 256), so 100 gives (100, 155, 44); these are not the colours
    // of sample_colour.
    for (int i = 0; i < picture.colours; ++i)
        palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    test_support::write_file(dir / "palette", palette);
    std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "w, h, bits, lace = map(int, sys.argv[1:5])\n"
        "im = Image.frombytes('P', (w, h), open('pixels', 'rb').read())\n"
        "im.putpalette(open('palette', 'rb').read())\n"
        "im.save('out.gif', interlace=bool(lace), optimize=False, bits=bits)\n";
    test_support::write_text(dir / "make.py", script);
    auto result = test_support::run_program(system_python,
                                            {"make.py", std::to_string(picture.width), std::to_string(picture.height),
                                             std::to_string(bits_for(picture.colours)), interlaced ? "1" : "0"},
                                            dir.path);
    // Any failing exit gives an empty vector instead of an exception, so callers have to check for
    // it.
    if (result.exit_code != 0) return {};
    return test_support::read_file(dir / "out.gif");
}

ImageData find_image_data(const std::vector<uint8_t>& gif) {
    ImageData data;
    // The signature takes 6 bytes and the screen descriptor 7.
    size_t at = 13;
    if (gif.size() < at) throw std::runtime_error("not a GIF");
    // The low three bits n stand for 2^(n+1) entries of 3 bytes: n = 7 skips 3 << 8 = 768 bytes.
    // Each extension after the table is passed by its two lead bytes, its sub-blocks and their
    // terminator.
    if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
    while (at < gif.size() && gif[at] == '!') at = skip_sub_blocks(gif, at + 2) + 1;
    if (at >= gif.size() || gif[at] != ',') throw std::runtime_error("no image in the GIF");
    data.descriptor = at;
    // The flags are the last of the descriptor's 10 bytes; at() throws std::out_of_range if the
    // file ends before them.
    uint8_t packed = gif.at(at + 9);
    at += 10;
    if (packed & 0x80) at += 3u << ((packed & 7) + 1);
    data.min_code_size = gif.at(at);
    data.first_block = at + 1;
    data.terminator = skip_sub_blocks(gif, data.first_block);
    for (size_t block = data.first_block; block < data.terminator; block += 1 + gif[block])
        data.code_stream.insert(data.code_stream.end(), gif.begin() + block + 1, gif.begin() + block + 1 + gif[block]);
    return data;
}

// Ten bytes of stream with sizes {4, 3} become blocks of 4, 3 and 3. The list must not be empty,
// and its sizes must lie in 1 to 255: a count is one byte, and 0 would end the data.
std::vector<uint8_t> reblocked(const std::vector<uint8_t>& gif, const std::vector<int>& block_sizes) {
    ImageData data = find_image_data(gif);
    std::vector<uint8_t> out(gif.begin(), gif.begin() + data.first_block);
    size_t taken = 0;
    for (size_t i = 0; taken < data.code_stream.size(); ++i) {
        size_t size =
            std::min<size_t>(block_sizes[std::min(i, block_sizes.size() - 1)], data.code_stream.size() - taken);
        out.push_back(static_cast<uint8_t>(size));
        out.insert(out.end(), data.code_stream.begin() + taken, data.code_stream.begin() + taken + size);
        taken += size;
    }
    out.insert(out.end(), gif.begin() + data.terminator, gif.end());
    return out;
}

// The head keeps the GIF's minimum code size, so the stream must have been coded for that size.
// 600 bytes go out as 255, 255 and 90; an empty stream leaves just the terminator.
std::vector<uint8_t> with_code_stream(const std::vector<uint8_t>& gif, const std::vector<uint8_t>& stream) {
    ImageData data = find_image_data(gif);
    std::vector<uint8_t> out(gif.begin(), gif.begin() + data.first_block);
    for (size_t taken = 0; taken < stream.size(); taken += max_block) {
        size_t size = std::min<size_t>(max_block, stream.size() - taken);
        out.push_back(static_cast<uint8_t>(size));
        out.insert(out.end(), stream.begin() + taken, stream.begin() + taken + size);
    }
    out.insert(out.end(), gif.begin() + data.terminator, gif.end());
    return out;
}

// New codes enter above the bits still waiting. Codes 4, 1, 5 of 3 bits each make 332, that is
// bytes 76 and 1, the last one filled up with zero bits. Values are not masked, so each must fit
// its width. At most 7 bits wait between codes, so 12-bit codes stay well within 32 bits.
std::vector<uint8_t> pack_codes(const std::vector<Code>& codes) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (const Code& code : codes) {
        bits |= static_cast<uint32_t>(code.value) << count;
        count += code.width;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) out.push_back(static_cast<uint8_t>(bits));
    return out;
}

// With minimum size 2, pixels 1 1 1 give 4 (clear), 1, 6, 5 (end), all of 3 bits: the first pair
// becomes string 6, which the rest of the pixels then match.
std::vector<Code> string_table_codes(const std::vector<uint8_t>& pixels, int min_code_size) {
    const int clear = 1 << min_code_size;
    int width = min_code_size + 1;
    int next = clear + 2;
    std::map<std::pair<int, int>, int> strings;
    std::vector<Code> codes{{clear, width}};
    // The -1 marks an empty picture, for which only the clear and end codes go out.
    int prefix = pixels.empty() ? -1 : pixels.front();
    for (size_t i = 1; i < pixels.size(); ++i) {
        const int v = pixels[i];
        if (auto found = strings.find({prefix, v}); found != strings.end()) {
            prefix = found->second;
            continue;
        }
        codes.push_back({prefix, width});
        const int given = next;
        if (given < table_codes) strings[{prefix, v}] = next++;
        // The width grows when code 2^width itself is given, not one code earlier, because a
        // decoder makes each entry one code later. At 12 bits, given is 4,096 here: nothing was
        // stored, and the clear goes out still 12 bits wide before the table starts afresh.
        if (given == 1 << width) {
            if (width < widest_code) {
                ++width;
            } else {
                codes.push_back({clear, width});
                strings.clear();
                width = min_code_size + 1;
                next = clear + 2;
            }
        }
        prefix = v;
    }
    if (prefix >= 0) codes.push_back({prefix, width});
    codes.push_back({clear + 1, width});
    return codes;
}

std::vector<uint8_t> lzw_without_clearing(const std::vector<uint8_t>& pixels, int min_code_size) {
    const int clear = 1 << min_code_size;
    int next = clear + 2;
    int width = min_code_size + 1;
    std::map<std::pair<int, int>, int> strings;
    std::vector<Code> codes{{clear, width}};
    // An empty picture throws std::out_of_range here, unlike in string_table_codes.
    int prefix = pixels.at(0);
    auto emit = [&](int code) {
        codes.push_back({code, width});
        // This runs before the new entry is made, so next is the code about to be given: with
        // width 3 and next 8, the following code has 4 bits. The last string passes through here
        // too and can widen the end code.
        if (next >= (1 << width) && width < widest_code) ++width;
    };
    for (size_t i = 1; i < pixels.size(); ++i) {
        auto found = strings.find({prefix, pixels[i]});
        if (found != strings.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        if (next < table_codes) strings[{prefix, pixels[i]}] = next++;
        prefix = pixels[i];
    }
    emit(prefix);
    codes.push_back({clear + 1, width});
    return pack_codes(codes);
}

}  // namespace viewer_test
