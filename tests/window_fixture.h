// The window tests' own picture and a reader of the PNGs written from it.
#pragma once

#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/dac_colour.h"

namespace quexal {

// A frame where every pixel differs from its neighbours, through a DAC whose
// entries differ in every component: a pixel shifted, a border blended too
// wide or a colour's bytes swapped all show.
struct WindowFixture {
    std::array<uint8_t, 64000> vram{};
    std::array<uint8_t, 768> dac{};

    WindowFixture() {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                vram[y * 320 + x] = static_cast<uint8_t>((x * 7 + y * 13 + (x ^ y)) & 255);
        for (int c = 0; c < 256; ++c) {
            dac[c * 3] = static_cast<uint8_t>(c & 63);
            dac[c * 3 + 1] = static_cast<uint8_t>((c * 5 + 17) & 63);
            dac[c * 3 + 2] = static_cast<uint8_t>((63 - c) & 63);
        }
    }

    // The colour of frame pixel (x, y) as 0xAABBGGRR.
    uint32_t Colour(int x, int y) const {
        const uint8_t* rgb = dac.data() + vram[y * 320 + x] * 3;
        return 0xFF000000u | uint32_t{WidenDac(rgb[2])} << 16 | uint32_t{WidenDac(rgb[1])} << 8 |
               WidenDac(rgb[0]);
    }
};

// What a PNG holds, read through libpng's full interface.
struct PngRead {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int colourType = -1;
    std::vector<png_color> palette;
    bool hasPhys = false;
    png_uint_32 physX = 0, physY = 0;
    int physUnit = -1;
    std::vector<std::vector<uint8_t>> rows;
};

inline PngRead ReadPng(const std::filesystem::path& path) {
    PngRead r;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return r;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        r.width = png_get_image_width(png, info);
        r.height = png_get_image_height(png, info);
        r.colourType = png_get_color_type(png, info);
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count)) r.palette.assign(entries, entries + count);
        int unit = 0;
        r.hasPhys = png_get_pHYs(png, info, &r.physX, &r.physY, &unit) != 0;
        r.physUnit = unit;
        r.rows.assign(r.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
        for (auto& row : r.rows) png_read_row(png, row.data(), nullptr);
        r.ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return r;
}

}  // namespace quexal
