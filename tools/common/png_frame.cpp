/*
 * Turns a 320 x 200 indexed screen with its 256-colour table, or a packed RGB picture, into a PNG
 * file. An unscaled screen and an RGB picture go through PngWriter, each passing a captureless
 * callback that sets its header chunks and a context pointer with what that callback needs. A
 * scaled screen is first enlarged in memory, still as palette indices, and handed to libpng's
 * simplified writer, since its 4:3 shape is then in the pixels and needs no pHYs chunk. Errors
 * come back as text, an empty string meaning success.
 */
#include "png_frame.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quexal {

namespace {

// One PNG written through libpng's full interface, which the simplified one
// lacks chunks for. libpng reports errors by longjmp to the setjmp in Write,
// so nothing with a destructor lives between the two. A file that could not
// be written whole is removed.
class PngWriter {
public:
    explicit PngWriter(const std::string& path)
        : path_(path), file_(std::fopen(path.c_str(), "wb")) {
        if (!file_) {
            why_ = std::strerror(errno);
            return;
        }
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) why_ = "out of memory";
    }
    // A file_ still open here means Write never reached its own fclose, so what is on disk is
    // partial and goes. After a completed Write it is null and only libpng's structures are freed.
    ~PngWriter() {
        if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
        if (!file_) return;
        std::fclose(file_);
        std::remove(path_.c_str());
    }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // header(png, info) sets the header chunks; rows[y] is row y as libpng
    // takes it. Returns an empty string, or the reason.
    std::string Write(void (*header)(png_structp, png_infop, const void*), const void* context,
                      png_bytepp rows) {
        if (!why_.empty()) return why_;
        // The first pass gets 0 and goes on; an error in any libpng call below lands here again
        // with 1. The reason sits in a member, so it survives the jump.
        if (setjmp(png_jmpbuf(png_))) return why_.empty() ? "cannot write the PNG" : why_;
        png_init_io(png_, file_);
        header(png_, info_, context);
        png_write_info(png_, info_);
        png_write_image(png_, rows);
        png_write_end(png_, info_);
        const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        // Cleared whether or not fclose succeeded, as the stream is gone either way: the
        // destructor must neither close it twice nor delete a finished picture.
        file_ = nullptr;
        if (!flushed || !closed) {
            std::remove(path_.c_str());
            return std::strerror(errno);
        }
        return {};
    }

private:
    // libpng requires that an error handler never return, hence the jump. The message is copied
    // into why_ first.
    static void OnError(png_structp png, png_const_charp message) {
        static_cast<PngWriter*>(png_get_error_ptr(png))->why_ = message;
        png_longjmp(png, 1);
    }
    // Given explicitly because libpng's default handler prints warnings to stderr.
    static void OnWarning(png_structp, png_const_charp) {}

    std::string path_;
    std::FILE* file_ = nullptr;  // open until written whole
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::string why_;
};

}  // namespace

std::string WriteVgaFramePng(const std::string& path, const uint8_t* vram, const uint8_t* dac) {
    png_color palette[256];
    for (int c = 0; c < 256; ++c)
        palette[c] = {WidenDac(dac[c * 3]), WidenDac(dac[c * 3 + 1]), WidenDac(dac[c * 3 + 2])};
    std::vector<png_bytep> rows(200);
    // libpng's row type is not const, but writing only reads the rows.
    for (int y = 0; y < 200; ++y) rows[y] = const_cast<png_bytep>(vram + y * 320);
    PngWriter writer(path);
    return writer.Write(
        [](png_structp png, png_infop info, const void* context) {
            png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_PLTE(png, info, static_cast<const png_color*>(context), 256);
            // Six pixels per unit across and five down make each pixel 5 wide for 6 tall: 320 x 5
            // by 200 x 6 is 1600 by 1200, or 4:3.
            png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
        },
        palette, rows.data());
}

std::string WriteRgbPng(const std::string& path, const uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return "an empty picture";
    // Bytes red, green, blue, one row at a time whatever the host's byte order.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        // Red is the lowest byte and the top byte is dropped: 0x00332211 gives 0x11, 0x22, 0x33.
        rgb[i * 3] = static_cast<uint8_t>(pixels[i]);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i] >> 16);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * width * 3;
    const png_uint_32 size[2] = {static_cast<png_uint_32>(width), static_cast<png_uint_32>(height)};
    PngWriter writer(path);
    return writer.Write(
        [](png_structp png, png_infop info, const void* context) {
            const auto* wh = static_cast<const png_uint_32*>(context);
            png_set_IHDR(png, info, wh[0], wh[1], 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        },
        size, rows.data());
}

std::string WriteFramePng(const std::string& path, const uint8_t* vram, const uint8_t* dac,
                          int scale) {
    if (scale <= 0) return WriteVgaFramePng(path, vram, dac);
    const int width = scale > 0 ? 320 * scale : 320;
    const int height = scale > 0 ? 240 * scale : 200;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    // At scale 5 the height is 1200 and every source row fills exactly 6 output rows. At scale 1,
    // output rows 0 to 5 take source rows 0, 0, 1, 2, 3, 4, so one row in five is doubled.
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
