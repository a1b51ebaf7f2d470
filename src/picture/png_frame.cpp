/*
 * Encodes palette-indexed frames and packed colour pixels as PNG files. The picture functions
 * prepare row pointers and header values in memory first, then construct a PngWriter, which opens
 * the output, and call its Write once. Write drives libpng, whose encoded bytes come back through
 * OnWrite into the OutputFile; the commit at the end gives the file its name. A failure while
 * opening or encoding is kept in why_ and returned as the result, with the output left
 * uncommitted.
 */
#include "picture/png_frame.h"

#include <png.h>

#include <array>
#include <csetjmp>
#include <vector>

#include "picture/output_file.h"

namespace quexal {

namespace {

// One PNG written through libpng's full interface, which the simplified one
// lacks chunks for, into an OutputFile: the picture takes its name only once
// written whole. libpng reports errors by longjmp to the setjmp in Write, so
// nothing with a destructor lives between the two.
class PngWriter {
public:
    // A constructor cannot return a reason, so a failure is stored in why_ for Write to return.
    // After a failed Open, png_ and info_ stay null.
    explicit PngWriter(const std::string& path, Existing existing = Existing::kReplace) {
        why_ = file_.Open(path, 0, existing);
        if (!why_.empty()) return;
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, OnError, OnWarning);
        if (png_) info_ = png_create_info_struct(png_);
        if (!png_ || !info_) why_ = "out of memory";
    }
    // The body runs before file_ is destroyed, so libpng's structures are freed first and an
    // uncommitted temporary is removed after them.
    ~PngWriter() {
        if (png_) png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    }
    // libpng holds this object's address for its callbacks, so a copy would leave them pointing at
    // the original.
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // header(png, info) sets the header chunks; rows[y] is row y as libpng
    // takes it. Returns an empty string, or the reason.
    std::string Write(void (*header)(png_structp, png_infop, const void*), const void* context,
                      png_bytepp rows) {
        // Must come before setjmp: png_ may be null here, and png_jmpbuf would dereference it.
        if (!why_.empty()) return why_;
        // Reached a second time, with a nonzero result, when OnError jumps back. why_ is a member
        // rather than a local of this function, so what the callbacks stored in it is still
        // readable here.
        if (setjmp(png_jmpbuf(png_))) return why_.empty() ? "cannot write the PNG" : why_;
        png_set_write_fn(png_, this, OnWrite, OnFlush);
        header(png_, info_, context);
        png_write_info(png_, info_);
        png_write_image(png_, rows);
        png_write_end(png_, info_);
        // Only reached when no libpng call has jumped, so an incomplete stream is never committed.
        return file_.Commit();
    }

private:
    // The system's reason for a failed write, rather than libpng's own words.
    static void OnWrite(png_structp png, png_bytep data, size_t size) {
        auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
        std::string why = self->file_.Write(data, size);
        if (!why.empty()) {
            // Stored before png_error, because OnError keeps a reason already present and would
            // otherwise record just "write".
            self->why_ = std::move(why);
            png_error(png, "write");
        }
    }
    // Nothing to do: Commit flushes the file.
    static void OnFlush(png_structp) {}
    static void OnError(png_structp png, png_const_charp message) {
        auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
        if (self->why_.empty()) self->why_ = message;
        // libpng requires that an error handler does not return to it.
        png_longjmp(png, 1);
    }
    static void OnWarning(png_structp, png_const_charp) {}

    OutputFile file_;  // removed unless written whole
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::string why_;
};

}  // namespace

std::string WriteVgaFramePng(const std::string& path, const uint8_t* vram, const uint8_t* dac,
                             Existing existing) {
    const std::array<uint8_t, kDacBytes> rgb = WidenedDac(dac);
    png_color palette[256];
    for (int c = 0; c < 256; ++c) palette[c] = {rgb[c * 3], rgb[c * 3 + 1], rgb[c * 3 + 2]};
    std::vector<png_bytep> rows(kScreenHeight);
    // The rows point straight into vram without a copy; the cast only satisfies libpng's non-const
    // parameter type.
    for (int y = 0; y < kScreenHeight; ++y)
        rows[y] = const_cast<png_bytep>(vram + y * kScreenWidth);
    PngWriter writer(path, existing);
    return writer.Write(
        [](png_structp png, png_infop info, const void* context) {
            png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_PLTE(png, info, static_cast<const png_color*>(context), 256);
            // Check of the shape: 320 / 6 to 200 / 5 is 53.3 to 40, which is 4:3.
            png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
        },
        palette, rows.data());
}

std::string WriteRgbPng(const std::string& path, const uint32_t* pixels, int width, int height,
                        Existing existing) {
    // Returns before the output is opened, so a file already under the name is untouched.
    if (width <= 0 || height <= 0) return "an empty picture";
    // Bytes red, green, blue, one row at a time whatever the host's byte order.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    // For example, 0xFF332211 gives the bytes 0x11, 0x22, 0x33.
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        rgb[i * 3] = static_cast<uint8_t>(pixels[i]);
        rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i] >> 16);
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * width * 3;
    // The header function captures nothing, as a plain function pointer requires, so the size
    // travels through the context pointer.
    const png_uint_32 size[2] = {static_cast<png_uint_32>(width), static_cast<png_uint_32>(height)};
    PngWriter writer(path, existing);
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
    // Negative scales are treated like 0.
    if (scale <= 0) return WriteVgaFramePng(path, vram, dac);
    const int width = kScreenWidth * scale;
    const int height = 240 * scale;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    // At scale 1, output rows 0 to 6 take source rows 0, 0, 1, 2, 3, 4, 5: one row in five is
    // doubled. At scale 5 each source row fills exactly six. The last output row always maps to
    // source row 199.
    for (int y = 0; y < height; ++y) {
        // 200 source rows over 240N output rows: each source row 1.2N tall.
        const int sy = y * kScreenHeight / height;
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = vram[sy * kScreenWidth + x / scale];
    }
    // Size and palette share one struct because Write passes a single context pointer. No pHYs
    // chunk is set for this picture, as its pixels are already stretched to 4:3.
    struct Header {
        png_uint_32 width, height;
        png_color palette[256];
    } header{static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), {}};
    const std::array<uint8_t, kDacBytes> rgb = WidenedDac(dac);
    for (int c = 0; c < 256; ++c) header.palette[c] = {rgb[c * 3], rgb[c * 3 + 1], rgb[c * 3 + 2]};
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<size_t>(y) * width;
    PngWriter writer(path);
    return writer.Write(
        [](png_structp png, png_infop info, const void* context) {
            const auto* h = static_cast<const Header*>(context);
            png_set_IHDR(png, info, h->width, h->height, 8, PNG_COLOR_TYPE_PALETTE,
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            png_set_PLTE(png, info, h->palette, 256);
        },
        &header, rows.data());
}

}  // namespace quexal
