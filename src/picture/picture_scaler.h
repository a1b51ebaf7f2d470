// The frame as a monitor shows it, computed on the processor: the DAC's
// colours, the 4:3 area, the picture enlarged crisp and then smoothed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quexal {

// Rows firstRow .. firstRow + rows - 1 of the frame (vram: 64000 indices;
// dac: 768 components 0..63) as opaque 0xAABBGGRR pixels, 320 a row, row r
// starting at out + r * pitch bytes.
void FramePixels(const uint8_t* vram, const uint8_t* dac, int firstRow, int rows, uint8_t* out,
                 size_t pitch);
// The same through a table of 256 such pixels instead of the DAC.
void FramePixels(const uint8_t* vram, const uint32_t* colours, int firstRow, int rows, uint8_t* out,
                 size_t pitch);

// Where the picture goes in a drawable of width x height pixels: the largest
// 4:3 area, the shape a VGA monitor gave 320 x 200, centred.
struct PictureArea {
    int x = 0, y = 0, width = 0, height = 0;
};
PictureArea PictureAreaIn(int width, int height);

// The frame is first enlarged by a whole multiple m on both axes, crisp, to
// 320m x 200m, the smallest at least as large as the area on both axes; then
// smoothed down to the area as a GPU samples a texture linearly. This picks m.
int UpscaleMultiple(int width, int height);

// (256 - weight) / 256 of a and weight / 256 of b (weight 0..256), each of the
// four bytes rounded: the blend of the picture's smoothing step. Two bytes at
// a time, 16 bits apart: a lane's sum stays below 65536.
inline uint32_t BlendPixels(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t rb =
        (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t ga =
        ((a >> 8 & 0xFF00FFu) * keep + (b >> 8 & 0xFF00FFu) * weight + 0x800080u) & 0xFF00FF00u;
    return rb | ga;
}

// That picture computed on the processor: a width x height area of opaque
// pixels, each the linear blend of the 320m x 200m enlargement at its centre
// (texel centres at half pixels, edges clamped), with 8-bit weights.
class PictureScaler {
public:
    // 0xAABBGGRR (red in the low byte) or 0xAARRGGBB.
    enum class Packing { kRedLow, kRedHigh };
    PictureScaler(int width, int height, Packing packing = Packing::kRedLow);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // vram: 64000 indices; dac: 768 components 0..63; out: height rows of
    // width pixels, row r starting at out + r * pitch.
    void Scale(const uint8_t* vram, const uint8_t* dac, uint32_t* out, size_t pitch);

    // One output pixel of one axis: the mix of source pixels first and
    // second, second weighing weight / 256 (0 when first == second).
    struct Tap {
        uint16_t first;
        uint16_t second;
        uint16_t weight;
    };
    // The taps of one axis: source pixels enlarged multiple times, then
    // smoothed to shown pixels.
    static std::vector<Tap> Taps(int source, int multiple, int shown);

private:
    int width_, height_;
    Packing packing_;
    std::vector<Tap> columns_, rows_;
    std::vector<uint32_t> above_, below_;  // the source rows of the last blend, widened
    int aboveRow_ = -1, belowRow_ = -1;
};

}  // namespace quexal
