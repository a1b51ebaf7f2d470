#include "png_frame.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace quexal {

std::string WriteFramePng(const std::string& path, const uint8_t* vram, const uint8_t* dac,
                          int scale) {
    const int width = scale > 0 ? 320 * scale : 320;
    const int height = scale > 0 ? 240 * scale : 200;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // 200 source rows over 240N output rows: each source row 1.2N tall.
        const int sy = scale > 0 ? y * 200 / height : y;
        for (int x = 0; x < width; ++x) {
            const int sx = scale > 0 ? x / scale : x;
            pixels[static_cast<size_t>(y) * width + x] = vram[sy * 320 + sx];
        }
    }
    uint8_t colormap[768];
    for (int c = 0; c < 768; ++c) colormap[c] = WidenDac(dac[c]);

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width, colormap)) {
        std::string why = image.message;
        png_image_free(&image);
        return why.empty() ? "cannot write the PNG" : why;
    }
    return {};
}

}  // namespace quexal
