// The program's icon, made from the title picture: its hazard emblem cut out
// as a VGA monitor showed it (each pixel 5 wide to 6 tall), on a black tile
// with rounded corners, smoothed down to each size an icon theme asks for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "picture.h"

namespace picgen {

// The sizes written, in pixels a side; the window takes kWindowIconSize.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
inline constexpr int kWindowIconSize = 64;

struct Icon {
    int size = 0;
    std::vector<uint8_t> rgba;  // size rows of size pixels, red, green, blue, alpha
};

// The icon of size x size pixels from the title picture (ink 254 on 0).
Icon MakeIcon(const Picture& title, int size);

// "quexal-64.png", the name an icon of that size is committed under.
std::string IconFileName(int size);

// An 8-bit RGBA PNG. Empty string, or the reason it could not be written.
std::string WriteIconPng(const std::filesystem::path& path, const Icon& icon);
// The pixels of an RGBA PNG; an icon of size 0 when it cannot be read as one.
Icon ReadIconPng(const std::filesystem::path& path);

// A C++ source defining quexal::kWindowIcon (backends/sdl/sdl_window_icon.h).
std::string WindowIconSource(const Icon& icon);

}  // namespace picgen
