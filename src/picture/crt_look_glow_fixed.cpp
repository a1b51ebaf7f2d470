// The glow of the monitor's look for the window's GPU layer, in 16-bit fixed
// point: CrtPicture::GlowImage's 2 x 2 blocks and Gaussian, each glow
// pixel's three channels side by side in a row of 16-bit sums, so that the
// blur runs over whole rows sixteen sums at a time (AVX2) and a block's
// three channels add in one 64-bit sum; the rows blurred across kept only
// while the rows below need them, in the cache.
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
constexpr int kReach = 3;
constexpr int kW = CrtPicture::kGlowWidth, kH = CrtPicture::kGlowHeight;
// A glow pixel in a row: red, green, blue, and a fourth sum left at 0.
constexpr int kLanes = 4;
constexpr int kRow = kW * kLanes;
constexpr int kPad = kReach * kLanes;  // a row's padding on either side
// A frame pixel's glow light, 0..kLightMax for GlowImage's 0..1. A block of
// four sums to at most kBlockMax, and two blocks to at most 65528: a pair
// of the blur's symmetric taps adds within 16 bits.
constexpr uint32_t kLightMax = 8191;
constexpr uint32_t kBlockMax = 4 * kLightMax;

// The blur's weights of 65536: the centre's, then those i = 1..kReach pixels
// away on either side; GlowImage's Gaussian, the centre's taking what the
// others' rounding leaves, so that they add up to 65536.
struct Weights {
    uint16_t at[kReach + 1];
};

Weights BlurWeights() {
    float weights[2 * kReach + 1];
    float total = 0;
    for (int i = -kReach; i <= kReach; ++i)
        total += weights[i + kReach] = std::exp(-0.5f * static_cast<float>(i * i));
    Weights w{};
    uint32_t sides = 0;
    for (int i = 1; i <= kReach; ++i) {
        w.at[i] = static_cast<uint16_t>(std::lround(weights[kReach + i] / total * 65536));
        sides += 2u * w.at[i];
    }
    w.at[0] = static_cast<uint16_t>(65536 - sides);
    return w;
}

// value * weight / 65536 rounded down: the high half of their product, in
// 16 bits that the vector instructions take sixteen at a time.
inline uint16_t Weigh(uint16_t value, uint16_t weight) {
    return static_cast<uint16_t>(uint32_t{value} * weight >> 16);
}

// A row of sums blurred: dst[k] = src[k + i * step] for i = -kReach..kReach
// weighed, each product rounded down, for k in 0..kRow; at most the largest
// of them.
QUEXAL_WIDE_VECTORS void BlurAcross(const uint16_t* __restrict src, Weights w,
                                    uint16_t* __restrict dst) {
    for (int k = 0; k < kRow; ++k) {
        uint16_t sum = Weigh(src[k], w.at[0]);
        for (int i = 1; i <= kReach; ++i)
            sum += Weigh(static_cast<uint16_t>(src[k - i * kLanes] + src[k + i * kLanes]), w.at[i]);
        dst[k] = sum;
    }
}

// A glow row from the rows of sums rows[0..2 * kReach] around it, blurred
// down as BlurAcross blurs across; each channel's share of kBlockMax times
// strength (0..255, scale = strength * 2^7 * 2^16 / kBlockMax, at most
// 65535), rounded and capped at 255, in the byte of its pixel of out that
// its lane is, the fourth byte 255.
QUEXAL_WIDE_VECTORS void BlurDown(const uint16_t* const* rows, Weights w, uint16_t scale,
                                  uint32_t* __restrict out) {
    const uint16_t* __restrict centre = rows[kReach];
    const uint16_t* __restrict above[kReach];
    const uint16_t* __restrict below[kReach];
    for (int i = 0; i < kReach; ++i) {
        above[i] = rows[kReach - 1 - i];
        below[i] = rows[kReach + 1 + i];
    }
    uint8_t bytes[kRow];
    for (int k = 0; k < kRow; ++k) {
        uint16_t sum = Weigh(centre[k], w.at[0]);
        for (int i = 0; i < kReach; ++i)
            sum += Weigh(static_cast<uint16_t>(above[i][k] + below[i][k]), w.at[i + 1]);
        // The level in 256ths: twice the sum, at most 65528, weighed by
        // scale; with the half added, at most 65408.
        const uint16_t weighed = Weigh(static_cast<uint16_t>(sum << 1), scale);
        const uint16_t level = static_cast<uint16_t>(weighed + 128u) >> 8;
        bytes[k] = static_cast<uint8_t>(std::min<uint16_t>(level, 255));
    }
    for (int x = 0; x < kW; ++x) {
        const uint8_t* b = bytes + kLanes * x;
        out[x] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | 0xFF000000u;
    }
}

}  // namespace

void CrtPicture::GlowImageFixed(const uint8_t* vram, const uint8_t* dac, uint32_t* out) const {
    const Weights w = BlurWeights();
    // Each colour's light, its three channels 16 bits apart in the order of
    // their bytes in a pixel of out.
    const int redField = packing_ == Packing::kRedHigh ? 2 : 0;
    const int fields[3] = {redField, 1, 2 - redField};
    uint64_t light[256];
    for (int c = 0; c < 256; ++c) {
        light[c] = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const uint32_t glow = glowLight_[dac[c * 3 + ch] & 63];
            const uint64_t level = (glow * kLightMax + 32767) / 65535;
            light[c] |= level << 16 * fields[ch];
        }
    }
    // The rows blurred across, the last eight of them: enough for the
    // 2 * kReach + 1 a glow row takes.
    constexpr int kKept = 8;
    static_assert(kKept > 2 * kReach);
    uint16_t across[kKept][kRow];
    uint16_t blocks[kPad + kRow + kPad];
    uint16_t* row = blocks + kPad;
    const auto scale = static_cast<uint16_t>(
        std::lround(std::clamp(look_.glow, 0.0, 1.0) * 255 * (1 << 23) / kBlockMax));
    const auto glowRow = [&](int y) {
        const uint16_t* rows[2 * kReach + 1];
        for (int i = -kReach; i <= kReach; ++i)
            rows[i + kReach] = across[std::clamp(y + i, 0, kH - 1) % kKept];
        BlurDown(rows, w, scale, out + static_cast<size_t>(y) * kW);
    };
    for (int y = 0; y < kH; ++y) {
        const uint8_t* top = vram + 2 * y * kWidth;
        const uint8_t* bottom = top + kWidth;
        for (int x = 0; x < kW; ++x) {
            const uint64_t sum = light[top[2 * x]] + light[top[2 * x + 1]] + light[bottom[2 * x]] +
                                 light[bottom[2 * x + 1]];
            for (int lane = 0; lane < kLanes; ++lane)
                row[kLanes * x + lane] = static_cast<uint16_t>(sum >> 16 * lane);
        }
        // The edges clamped: the border's blocks repeated outwards.
        for (int i = 1; i <= kReach; ++i) {
            std::memcpy(row - kLanes * i, row, kLanes * sizeof(uint16_t));
            std::memcpy(row + kRow - kLanes + kLanes * i, row + kRow - kLanes,
                        kLanes * sizeof(uint16_t));
        }
        BlurAcross(row, w, across[y % kKept]);
        if (y >= kReach) glowRow(y - kReach);
    }
    for (int y = kH - kReach; y < kH; ++y) glowRow(y);
}

bool CrtPicture::KeptGlowImageFixed(const uint8_t* vram, const uint8_t* dac, uint32_t* out) {
    if (fixedKept_ && std::memcmp(vram, fixedVram_.data(), 64000) == 0 &&
        std::memcmp(dac, fixedDac_.data(), 768) == 0)
        return false;
    fixedVram_.assign(vram, vram + 64000);
    fixedDac_.assign(dac, dac + 768);
    fixedKept_ = true;
    GlowImageFixed(vram, dac, out);
    return true;
}

}  // namespace quexal
