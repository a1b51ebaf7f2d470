// The glow of the monitor's look as the window's drawing makes it: the
// reference's float sums, in the reference's order, taken along whole rows
// (the compiler's vector instructions, AVX2 where the processor has it), and
// only in the rows that changed.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "graphics/wide_vectors.h"
#include "picture/crt_look.h"

namespace quexal {

namespace {

constexpr int kWidth = 320;

// dst[x] = the sum over i of weights[i] * source[x + i * step], for x in
// 0..kGlowWidth, added from i = 0 up as CrtPicture::GlowImage adds them.
QUEXAL_WIDE_VECTORS void WeighedSums(const float* __restrict weights, int taps,
                                     const float* __restrict source, size_t step,
                                     float* __restrict dst) {
    constexpr int kW = CrtPicture::kGlowWidth;
    float sum[kW] = {};
    for (int i = 0; i < taps; ++i) {
        const float w = weights[i];
        const float* s = source + static_cast<size_t>(i) * step;
        for (int x = 0; x < kW; ++x) sum[x] += w * s[x];
    }
    for (int x = 0; x < kW; ++x) dst[x] = sum[x];
}

// A glow row's pixels from its three channels' sums: each sum times
// strength, capped at 255 and rounded, packed as CrtPicture::Pack packs them
// (red in bits 16..23 where redHigh, else in the low byte).
QUEXAL_WIDE_VECTORS void GlowPixels(const float* __restrict red, const float* __restrict green,
                                    const float* __restrict blue, float strength, bool redHigh,
                                    uint32_t* __restrict out) {
    const uint32_t redShift = redHigh ? 16 : 0, blueShift = redHigh ? 0 : 16;
    // As std::min(sum * strength, 255.0f) + 0.5f, cut to a whole number.
    const auto level = [strength](float sum) {
        const float light = sum * strength;
        return static_cast<uint32_t>(
            static_cast<int32_t>((255.0f < light ? 255.0f : light) + 0.5f));
    };
    for (int x = 0; x < CrtPicture::kGlowWidth; ++x)
        out[x] = 0xFF000000u | level(green[x]) << 8 | level(red[x]) << redShift |
                 level(blue[x]) << blueShift;
}

}  // namespace

void CrtPicture::GlowImageFast(const uint8_t* vram, const uint8_t* dac, uint32_t* out) {
    bool changed[kGlowHeight];
    GlowOfRows(vram, dac, nullptr, layerGlowAcross_, out, changed);
}

// The glow image's rows that the 2 x 2 blocks of rows changedBlocks[] marks
// (all of them where it is null) reach, made again in out, which holds the
// rest; across holds the blocks blurred across from the last call, and
// changed[] tells which of out's rows now differ.
void CrtPicture::GlowOfRows(const uint8_t* vram, const uint8_t* dac, const bool* changedBlocks,
                            std::vector<float>& across, uint32_t* out, bool* changed) const {
    constexpr int kReach = 3;
    constexpr int kW = kGlowWidth, kH = kGlowHeight, kPadded = kW + 2 * kReach;
    const size_t planeSize = size_t{kH + 2 * kReach} * kW;
    if (across.size() != 3 * planeSize) {
        across.assign(3 * planeSize, 0);
        changedBlocks = nullptr;
    }
    const auto blockChanged = [changedBlocks](int y) {
        return !changedBlocks || changedBlocks[std::clamp(y, 0, kH - 1)];
    };
    float weights[2 * kReach + 1];
    float total = 0;
    for (int i = -kReach; i <= kReach; ++i)
        total += weights[i + kReach] = std::exp(-0.5f * static_cast<float>(i * i));
    for (float& w : weights) w /= total;
    float light[256][3];
    for (int c = 0; c < 256; ++c)
        for (int ch = 0; ch < 3; ++ch)
            light[c][ch] = glowLight_[dac[c * 3 + ch] & 63] * (1 / (4 * 65535.0f));
    // Each channel's 2 x 2 block sums, a row padded by the reach on both
    // sides; then across into rows padded by it above and below.
    float blocks[3][kPadded];
    for (int y = 0; y < kH; ++y) {
        if (!blockChanged(y)) continue;
        const uint8_t* top = vram + 2 * y * kWidth;
        const uint8_t* bottom = top + kWidth;
        for (int x = 0; x < kW; ++x) {
            const float* l[4] = {light[top[2 * x]], light[top[2 * x + 1]], light[bottom[2 * x]],
                                 light[bottom[2 * x + 1]]};
            for (int ch = 0; ch < 3; ++ch)
                blocks[ch][kReach + x] = l[0][ch] + l[1][ch] + l[2][ch] + l[3][ch];
        }
        for (int ch = 0; ch < 3; ++ch) {
            float* row = blocks[ch] + kReach;
            for (int i = 1; i <= kReach; ++i) {
                row[-i] = row[0];
                row[kW - 1 + i] = row[kW - 1];
            }
            WeighedSums(weights, 2 * kReach + 1, blocks[ch], 1,
                        across.data() + ch * planeSize + static_cast<size_t>(y + kReach) * kW);
        }
    }
    for (int ch = 0; ch < 3; ++ch) {
        float* plane = across.data() + ch * planeSize;
        for (int i = 0; i < kReach; ++i) {
            std::memcpy(plane + i * kW, plane + kReach * kW, kW * sizeof(float));
            std::memcpy(plane + (kH + kReach + i) * kW, plane + (kH + kReach - 1) * kW,
                        kW * sizeof(float));
        }
    }
    // Row y of the glow takes the blocks' rows y - kReach .. y + kReach.
    const float strength = static_cast<float>(std::clamp(look_.glow, 0.0, 1.0)) * 255;
    float down[3][kW];
    for (int y = 0; y < kH; ++y) {
        changed[y] = false;
        bool reached = false;
        for (int i = -kReach; i <= kReach; ++i) reached = reached || blockChanged(y + i);
        if (!reached) continue;
        for (int ch = 0; ch < 3; ++ch)
            WeighedSums(weights, 2 * kReach + 1,
                        across.data() + ch * planeSize + static_cast<size_t>(y) * kW, kW, down[ch]);
        uint32_t pixels[kW];
        GlowPixels(down[0], down[1], down[2], strength, packing_ == Packing::kRedHigh, pixels);
        uint32_t* row = out + static_cast<size_t>(y) * kW;
        changed[y] = std::memcmp(row, pixels, sizeof pixels) != 0;
        std::memcpy(row, pixels, sizeof pixels);
    }
}

}  // namespace quexal
