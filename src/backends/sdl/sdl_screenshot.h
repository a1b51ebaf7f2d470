// The window's screenshots: their names and the saving of a pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/crt_look.h"

namespace quexal {

// Screenshot pairs: "quexal-NNNN.png", the 1600 x 1200 picture, and
// "quexal-NNNN-320x200.png", the frame itself. NNNN has at least four digits,
// more as the numbers grow.
struct ScreenshotNames {
    std::string picture;
    std::string frame;
};
ScreenshotNames ScreenshotNamesFor(uint64_t number);
// The number after the highest that any of the names present carries: a
// name beginning "quexal-" followed by up to kMostScreenshotDigits digits,
// then "." or "-". Numbers with more digits are another name.
inline constexpr size_t kMostScreenshotDigits = 18;
uint64_t NextScreenshotNumber(const std::vector<std::string>& present);
ScreenshotNames NextScreenshotNames(const std::vector<std::string>& present);

// The screenshot's enlarged picture: every VGA pixel 5 wide and 6 tall, crisp.
inline constexpr int kScreenshotWidth = 1600;
inline constexpr int kScreenshotHeight = 1200;

// Saves the frame (vram: 64000 indices; dac: 768 components 0..63) in folder
// under the next pair of names: its 1600 x 1200 picture, and the bare frame,
// indexed, with the VGA's pixel shape. Both files or neither, never a
// part-written file under either name, and never a file replaced: each is
// written under a hidden temporary name and takes its name only where none
// is, and a number another program took meanwhile moves both on to the next.
// Temporaries that ended programs left there are removed first. Returns the
// lines for standard error (no final newline): what was removed, if anything,
// then the two names, or the file that could not be written and why.
// The picture has the monitor's look when look is given, else it is crisp.
std::string SaveScreenshot(const std::filesystem::path& folder, const uint8_t* vram,
                           const uint8_t* dac, const CrtLook* look = nullptr);

}  // namespace quexal
