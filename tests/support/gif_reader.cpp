/*
 * Decodes a GIF with giflib, from a file or from memory, into a plain DecodedGif. Both entry
 * points only open the GIF in their own way and pass the handle and the open error to slurp, which
 * reads it whole, copies out the screen size, global table and first image, and closes the handle.
 * A failure gives nullopt and, if the caller passed a string, giflib's message.
 */
#include "support/gif_reader.h"

#include <gif_lib.h>

#include <cstring>

namespace test_support {

namespace {

struct MemoryInput {
    const std::vector<uint8_t>* bytes;
    size_t position = 0;
};

int read_memory(GifFileType* gif, GifByteType* destination, int count) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    // Near the end of the vector giflib gets fewer bytes than it asked for, then 0, which it takes
    // as a read error.
    size_t available = input->bytes->size() - input->position;
    size_t n = std::min<size_t>(count, available);
    if (n > 0) std::memcpy(destination, input->bytes->data() + input->position, n);
    input->position += n;
    return static_cast<int>(n);
}

std::optional<DecodedGif> slurp(GifFileType* gif, int open_error, std::string* error) {
    auto fail = [&](int code) -> std::optional<DecodedGif> {
        if (error) *error = GifErrorString(code) ? GifErrorString(code) : "unknown giflib error";
        return std::nullopt;
    };
    if (!gif) return fail(open_error);
    if (DGifSlurp(gif) != GIF_OK) {
        // The code is taken before DGifCloseFile, which frees the handle that holds it.
        int code = gif->Error;
        DGifCloseFile(gif, nullptr);
        return fail(code);
    }
    DecodedGif result;
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    if (gif->SColorMap) {
        result.colour_count = gif->SColorMap->ColorCount;
        for (int i = 0; i < result.colour_count; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            result.palette.insert(result.palette.end(), {c.Red, c.Green, c.Blue});
        }
    }
    if (gif->ImageCount > 0) {
        const SavedImage& image = gif->SavedImages[0];
        result.image_left = image.ImageDesc.Left;
        result.image_top = image.ImageDesc.Top;
        result.image_width = image.ImageDesc.Width;
        result.image_height = image.ImageDesc.Height;
        result.interlaced = image.ImageDesc.Interlace;
        // DGifSlurp has already put the rows of an interlaced image in display order.
        const uint8_t* raster = image.RasterBits;
        size_t size = static_cast<size_t>(result.image_width) * result.image_height;
        result.pixels.assign(raster, raster + size);
    }
    DGifCloseFile(gif, nullptr);
    return result;
}

}  // namespace

std::optional<DecodedGif> decode_gif_file(const std::filesystem::path& path, std::string* error) {
    int open_error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &open_error);
    return slurp(gif, open_error, error);
}

std::optional<DecodedGif> decode_gif_bytes(const std::vector<uint8_t>& bytes, std::string* error) {
    // giflib keeps this address as UserData and reads through it during slurp; a local is enough
    // because slurp closes the handle before it returns.
    MemoryInput input{&bytes};
    int open_error = 0;
    GifFileType* gif = DGifOpen(&input, read_memory, &open_error);
    return slurp(gif, open_error, error);
}

}  // namespace test_support
