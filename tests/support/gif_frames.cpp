#include "support/gif_frames.h"

#include <gif_lib.h>

#include <cstring>
#include <fstream>

namespace test_support {

namespace {

bool has_looping_extension(const SavedImage& image) {
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        const ExtensionBlock& next = image.ExtensionBlocks[i + 1];
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1 &&
            next.Bytes[1] == 0 && next.Bytes[2] == 0)
            return true;
    }
    return false;
}

}  // namespace

std::optional<ShownAnimation> composite_gif_file(const std::filesystem::path& path, std::string* error) {
    int open_error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &open_error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        if (error) *error = GifErrorString(gif ? gif->Error : open_error);
        if (gif) DGifCloseFile(gif, nullptr);
        return std::nullopt;
    }
    ShownAnimation shown;
    shown.width = gif->SWidth;
    shown.height = gif->SHeight;
    {
        std::ifstream in(path, std::ios::binary);
        char header[6] = {};
        in.read(header, 6);
        shown.version.assign(header + 3, 3);
    }
    std::vector<uint8_t> canvas(static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height) * 3, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        if (has_looping_extension(image)) shown.loops = true;
        GraphicsControlBlock control{};
        control.DelayTime = 0;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) continue;
                const int cx = d.Left + x;
                const int cy = d.Top + y;
                if (cx >= shown.width || cy >= shown.height || !map || index >= map->ColorCount) continue;
                uint8_t* at =
                    canvas.data() +
                    (static_cast<size_t>(cy) * static_cast<size_t>(shown.width) + static_cast<size_t>(cx)) * 3;
                at[0] = map->Colors[index].Red;
                at[1] = map->Colors[index].Green;
                at[2] = map->Colors[index].Blue;
            }
        shown.frames.push_back({canvas, control.DelayTime});
    }
    DGifCloseFile(gif, nullptr);
    return shown;
}

}  // namespace test_support
