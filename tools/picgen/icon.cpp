#include "icon.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>

namespace picgen {

namespace {

constexpr uint8_t kInk = 254;
// Shown on a VGA monitor, a 320 x 200 pixel is 1.2 times as tall as wide.
constexpr double kPixelAspect = 1.2;
// The emblem fills this share of the tile's side; the corners are rounded
// with this share of it.
constexpr double kEmblemShare = 0.84;
constexpr double kCornerShare = 0.18;
// Samples a side within each icon pixel.
constexpr int kSamples = 8;

struct Box {
    int x0, y0, x1, y1;  // inclusive
};

Box InkBox(const Picture& pic) {
    Box b{pic.Width(), pic.Height(), -1, -1};
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x)
            if (pic.Get(x, y) == kInk) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    if (b.x1 < 0) throw std::runtime_error("the title picture has no ink to make an icon of");
    return b;
}

// Whether (u, v), in tile sides from its top left corner, lies on the tile.
bool OnTile(double u, double v) {
    const double r = kCornerShare;
    const double cu = std::clamp(u, r, 1 - r), cv = std::clamp(v, r, 1 - r);
    return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= r * r;
}

}  // namespace

Icon MakeIcon(const Picture& title, int size) {
    const Box box = InkBox(title);
    // The emblem's box as shown, in picture columns; the tile's side spans
    // side columns and side / 1.2 rows of the picture around its centre.
    const double shownWidth = box.x1 - box.x0 + 1;
    const double shownHeight = (box.y1 - box.y0 + 1) * kPixelAspect;
    const double side = std::max(shownWidth, shownHeight) / kEmblemShare;
    const double centreX = (box.x0 + box.x1 + 1) / 2.0;
    const double centreY = (box.y0 + box.y1 + 1) / 2.0;
    const Rgb ink = title.palette[kInk];
    const Rgb ground = title.palette[0];

    Icon icon{size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int onTile = 0, inked = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double u = (x + (sx + 0.5) / kSamples) / size;
                    const double v = (y + (sy + 0.5) / kSamples) / size;
                    if (!OnTile(u, v)) continue;
                    ++onTile;
                    const auto px = static_cast<int>(std::floor(centreX + (u - 0.5) * side));
                    const auto py =
                        static_cast<int>(std::floor(centreY + (v - 0.5) * side / kPixelAspect));
                    if (px >= 0 && py >= 0 && px < title.Width() && py < title.Height() &&
                        title.Get(px, py) == kInk)
                        ++inked;
                }
            }
            uint8_t* out = icon.rgba.data() + (static_cast<size_t>(y) * size + x) * 4;
            if (onTile == 0) continue;  // transparent black
            const double t = static_cast<double>(inked) / onTile;
            const Rgb c = Mix(ground, ink, t);
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
            out[3] = static_cast<uint8_t>(std::lround(255.0 * onTile / (kSamples * kSamples)));
        }
    }
    return icon;
}

std::string IconFileName(int size) { return "quexal-" + std::to_string(size) + ".png"; }

std::string WriteIconPng(const std::filesystem::path& path, const Icon& icon) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "cannot be created";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(icon.size),
                     static_cast<png_uint_32>(icon.size), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < icon.size; ++y)
            png_write_row(png, icon.rgba.data() + static_cast<size_t>(y) * icon.size * 4);
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    return ok && closed ? "" : "cannot be written";
}

Icon ReadIconPng(const std::filesystem::path& path) {
    Icon icon;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return icon;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        const auto width = png_get_image_width(png, info);
        const auto height = png_get_image_height(png, info);
        if (width == height && width <= 1024 && png_get_bit_depth(png, info) == 8 &&
            png_get_color_type(png, info) == PNG_COLOR_TYPE_RGBA) {
            std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, rgba.data() + static_cast<size_t>(y) * width * 4, nullptr);
            icon = {static_cast<int>(width), std::move(rgba)};
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return icon;
}

std::string WindowIconSource(const Icon& icon) {
    std::string s =
        "// Made by quexal-picgen from the title picture. Do not edit.\n"
        "#include \"backends/sdl/sdl_window_icon.h\"\n\nnamespace quexal {\n\nnamespace {\n"
        "const uint8_t kPixels[] = {";
    for (size_t b = 0; b < icon.rgba.size(); ++b) {
        s += b % 24 == 0 ? "\n    " : " ";
        s += std::to_string(icon.rgba[b]);
        s += ',';
    }
    s += "\n};\n}  // namespace\n\nconst WindowIcon kWindowIcon{";
    s += std::to_string(icon.size);
    s += ", kPixels};\n\n}  // namespace quexal\n";
    return s;
}

}  // namespace picgen
