// The picture the demo shows and the clock it shows it on: VGA mode 13h.
#pragma once

#include <cstdint>

namespace quexal {

// A frame: 320 x 200 palette indices, row-major, pixel (X, Y) at byte
// 320 * Y + X.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr uint32_t kFrameBytes = 64000;
static_assert(kFrameBytes == uint32_t{kScreenWidth} * kScreenHeight);

// The DAC: 256 entries of red, green, blue, each component 0..63.
inline constexpr uint32_t kDacBytes = 768;

// A refresh as the capture's raw file and the page hand it on: the frame's
// indices, then the DAC.
inline constexpr uint32_t kRefreshBytes = kFrameBytes + kDacBytes;

// The refresh rate of mode 13h, 70.086 Hz (a 25.175 MHz dot clock, 800 x 449
// in all): a whole number of refreshes in 1000 s, so that clocks counting in
// whole nanoseconds or in a video's frame rate stay exact. kRefreshHz is the
// double nearest 70.086, as the literal would be (one correctly rounded
// division of two exact values).
inline constexpr uint32_t kRefreshesPerKs = 70086;
inline constexpr double kRefreshHz = kRefreshesPerKs / 1000.0;

}  // namespace quexal
