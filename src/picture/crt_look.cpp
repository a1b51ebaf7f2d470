// The VGA monitor's look computed on the processor, and the layers a GPU
// composes into the same picture.
#include "picture/crt_look.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "picture/picture_scaler.h"
#include "platform/geometry.h"

namespace quexal {

namespace {

// One screen row of the look: the picture's two source rows blended by
// weight / 256 (byte by byte as Blend), multiplied by the overlay's row,
// plus the glow's two rows blended by glowWeight / 256. Sixteen bytes at a
// time where the processor has SSE2, with the same results.
void ComposeRow(const uint32_t* above, const uint32_t* below, uint32_t weight,
                const uint32_t* glowAbove, const uint32_t* glowBelow, uint32_t glowWeight,
                const uint32_t* overlay, uint32_t* out, int width) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi16(static_cast<int16_t>(256 - weight));
    const __m128i take = _mm_set1_epi16(static_cast<int16_t>(weight));
    const __m128i glowKeep = _mm_set1_epi16(static_cast<int16_t>(256 - glowWeight));
    const __m128i glowTake = _mm_set1_epi16(static_cast<int16_t>(glowWeight));
    const __m128i half = _mm_set1_epi16(128);
    const auto load = [](const uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    // Eight bytes widened to 16 bits: (a * keep + b * take + 128) >> 8.
    const auto blend = [&](__m128i a, __m128i b, __m128i k, __m128i t) {
        return _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, k), _mm_mullo_epi16(b, t)), half), 8);
    };
    // a * b / 255 rounded: p = a * b + 128, (p + (p >> 8)) >> 8.
    const auto multiply = [&](__m128i a, __m128i b) {
        const __m128i p = _mm_add_epi16(_mm_mullo_epi16(a, b), half);
        return _mm_srli_epi16(_mm_add_epi16(p, _mm_srli_epi16(p, 8)), 8);
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i a = load(above + x), b = load(below + x), o = load(overlay + x);
        const __m128i ga = load(glowAbove + x), gb = load(glowBelow + x);
        const __m128i low =
            multiply(blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), keep, take),
                     _mm_unpacklo_epi8(o, zero));
        const __m128i high =
            multiply(blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), keep, take),
                     _mm_unpackhi_epi8(o, zero));
        const __m128i glowLow =
            blend(_mm_unpacklo_epi8(ga, zero), _mm_unpacklo_epi8(gb, zero), glowKeep, glowTake);
        const __m128i glowHigh =
            blend(_mm_unpackhi_epi8(ga, zero), _mm_unpackhi_epi8(gb, zero), glowKeep, glowTake);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + x),
            _mm_adds_epu8(_mm_packus_epi16(low, high), _mm_packus_epi16(glowLow, glowHigh)));
    }
#endif
    for (; x < width; ++x)
        out[x] = CrtPicture::Add(
            CrtPicture::Multiply(BlendPixels(above[x], below[x], weight), overlay[x]),
            BlendPixels(glowAbove[x], glowBelow[x], glowWeight));
}

double SrgbEncode(double light) {
    return light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
}

uint8_t Byte(double unit) {
    return static_cast<uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255));
}

// The mean over screen row y, of an area height rows tall, of the gap's
// darkness: a raised cosine along the scan lines (400 a picture), 1 at the gap,
// whose centre lies 5/6 of the way down each line, 0 at the beam's centre half
// a line away. One harmonic only, integrated exactly over the row, so that
// every picture row's footprint gets the same light however the rows fall.
double MeanGapOfRow(int y, int height) {
    constexpr double kTurn = 2 * std::numbers::pi;
    const double t0 = 400.0 * y / height - 5.0 / 6, t1 = 400.0 * (y + 1) / height - 5.0 / 6;
    return 0.5 + (std::sin(kTurn * t1) - std::sin(kTurn * t0)) / (2 * kTurn * (t1 - t0));
}

// Whether the mask lets channel (0 red, 1 green, 2 blue) through fully at
// screen pixel (x, y): the grille's stripes run down the screen; the shadow
// mask's dots shift by one pixel a row.
bool MaskPasses(CrtMask mask, int x, int y, int channel) {
    switch (mask) {
        case CrtMask::kNone: return true;
        case CrtMask::kApertureGrille: return x % 3 == channel;
        case CrtMask::kShadowMask: return (x + y) % 3 == channel;
    }
    return true;
}

}  // namespace

double CrtLineStrength(int height) {
    return std::clamp((height / double{kScreenHeight} - 4) / 2, 0.0, 1.0);
}

uint32_t CrtPicture::Multiply(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t p = (a >> shift & 255) * (b >> shift & 255) + 128;
        out |= ((p + (p >> 8)) >> 8) << shift;
    }
    return out;
}

uint32_t CrtPicture::Add(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<uint32_t>((a >> shift & 255) + (b >> shift & 255), 255) << shift;
    return out;
}

std::vector<CrtPicture::Tap> CrtPicture::TapsOf(int source, int multiple, int shown) {
    std::vector<Tap> taps;
    for (const PictureScaler::Tap& t : PictureScaler::Taps(source, multiple, shown))
        taps.push_back({t.first, t.second, t.weight});
    return taps;
}

uint32_t CrtPicture::Pack(uint32_t red, uint32_t green, uint32_t blue) const {
    return 0xFF000000u | green << 8 |
           (packing_ == Packing::kRedHigh ? red << 16 | blue : blue << 16 | red);
}

CrtPicture::CrtPicture(int width, int height, const CrtLook& look, Packing packing)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      look_(look),
      packing_(packing),
      // A ramp of 1 / m picture pixels is what smoothing an m-fold crisp
      // enlargement linearly gives; no softness is the sharp picture's.
      softMultiple_(
          look.softness > 0
              ? std::max(1, static_cast<int>(std::lround(1 / std::min(look.softness, 1.0))))
              : UpscaleMultiple(width, height)),
      rowMultiple_(UpscaleMultiple(width, height)),
      columns_(TapsOf(kScreenWidth, softMultiple_, width_)),
      rows_(TapsOf(kScreenHeight, rowMultiple_, height_)),
      glowColumns_(TapsOf(kGlowWidth, 1, width_)),
      glowRows_(TapsOf(kGlowHeight, 1, height_)),
      overlay_(static_cast<size_t>(width_) * height_),
      frame_(kFrameBytes),
      glow_(size_t{kGlowWidth} * kGlowHeight),
      above_(static_cast<size_t>(width_)),
      below_(static_cast<size_t>(width_)),
      glowAbove_(static_cast<size_t>(width_)),
      glowBelow_(static_cast<size_t>(width_)) {
    for (int v = 0; v < 64; ++v) {
        const double light = std::pow(v / 63.0, look.tubeGamma);
        light_[v] = Byte(SrgbEncode(light));
        const double encoded = light_[v] / 255.0;
        glowLight_[v] = static_cast<uint16_t>(std::lround(encoded * encoded * 65535));
    }
    const double gap = CrtLineStrength(height_) * std::clamp(look.lineGap, 0.0, 1.0);
    const double maskKeeps = 1 - std::clamp(look.maskStrength, 0.0, 1.0);
    for (int y = 0; y < height_; ++y) {
        const double line = gap > 0 ? 1 - gap * MeanGapOfRow(y, height_) : 1;
        for (int x = 0; x < width_; ++x) {
            uint8_t channel[3];
            for (int c = 0; c < 3; ++c)
                channel[c] = Byte(MaskPasses(look.mask, x, y, c) ? line : line * maskKeeps);
            overlay_[static_cast<size_t>(y) * width_ + x] =
                Pack(channel[0], channel[1], channel[2]);
        }
    }
}

void CrtPicture::Colours(const uint8_t* dac, uint32_t colours[256]) const {
    for (int c = 0; c < 256; ++c)
        colours[c] =
            Pack(light_[dac[c * 3] & 63], light_[dac[c * 3 + 1] & 63], light_[dac[c * 3 + 2] & 63]);
}

// Each glow pixel takes a 2 x 2 block of the frame, blurred with a Gaussian
// of one glow pixel (two picture pixels) across three either side, the edges
// clamped: the glow of the border's pixels does not fade outwards. Each
// channel in a plane of its own, rows padded by the reach on both sides.
void CrtPicture::GlowImage(const uint8_t* vram, const uint8_t* dac, uint32_t* out) const {
    constexpr int kReach = 3;
    constexpr int kW = kGlowWidth, kH = kGlowHeight, kPadded = kW + 2 * kReach;
    float weights[2 * kReach + 1];
    float total = 0;
    for (int i = -kReach; i <= kReach; ++i)
        total += weights[i + kReach] = std::exp(-0.5f * static_cast<float>(i * i));
    for (float& w : weights) w /= total;
    float light[256][3];
    for (int c = 0; c < 256; ++c)
        for (int ch = 0; ch < 3; ++ch)
            light[c][ch] = glowLight_[dac[c * 3 + ch] & 63] * (1 / (4 * 65535.0f));
    std::vector<float> blocks(size_t{3} * kH * kPadded), across(size_t{3} * (kH + 2 * kReach) * kW);
    for (int y = 0; y < kH; ++y) {
        float* planes[3];
        for (int ch = 0; ch < 3; ++ch)
            planes[ch] = blocks.data() + (static_cast<size_t>(ch) * kH + y) * kPadded + kReach;
        const uint8_t* top = vram + 2 * y * kScreenWidth;
        const uint8_t* bottom = top + kScreenWidth;
        for (int x = 0; x < kW; ++x) {
            const float* l[4] = {light[top[2 * x]], light[top[2 * x + 1]], light[bottom[2 * x]],
                                 light[bottom[2 * x + 1]]};
            for (int ch = 0; ch < 3; ++ch)
                planes[ch][x] = l[0][ch] + l[1][ch] + l[2][ch] + l[3][ch];
        }
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 1; i <= kReach; ++i) {
                planes[ch][-i] = planes[ch][0];
                planes[ch][kW - 1 + i] = planes[ch][kW - 1];
            }
    }
    // Across, into rows padded above and below.
    for (int ch = 0; ch < 3; ++ch)
        for (int y = 0; y < kH; ++y) {
            const float* row = blocks.data() + (static_cast<size_t>(ch) * kH + y) * kPadded;
            float* dst =
                across.data() + (static_cast<size_t>(ch) * (kH + 2 * kReach) + y + kReach) * kW;
            for (int x = 0; x < kW; ++x) {
                float sum = 0;
                for (int i = 0; i <= 2 * kReach; ++i) sum += weights[i] * row[x + i];
                dst[x] = sum;
            }
        }
    for (int ch = 0; ch < 3; ++ch) {
        float* plane = across.data() + static_cast<size_t>(ch) * (kH + 2 * kReach) * kW;
        for (int i = 0; i < kReach; ++i) {
            std::memcpy(plane + i * kW, plane + kReach * kW, kW * sizeof(float));
            std::memcpy(plane + (kH + kReach + i) * kW, plane + (kH + kReach - 1) * kW,
                        kW * sizeof(float));
        }
    }
    const float strength = static_cast<float>(std::clamp(look_.glow, 0.0, 1.0)) * 255;
    float down[3][kW];
    for (int y = 0; y < kH; ++y) {
        for (int ch = 0; ch < 3; ++ch) {
            const float* plane =
                across.data() + (static_cast<size_t>(ch) * (kH + 2 * kReach) + y) * kW;
            for (int x = 0; x < kW; ++x) {
                float sum = 0;
                for (int i = 0; i <= 2 * kReach; ++i) sum += weights[i] * plane[i * kW + x];
                down[ch][x] = std::min(sum * strength, 255.0f) + 0.5f;
            }
        }
        for (int x = 0; x < kW; ++x)
            out[y * kW + x] =
                Pack(static_cast<uint32_t>(down[0][x]), static_cast<uint32_t>(down[1][x]),
                     static_cast<uint32_t>(down[2][x]));
    }
}

void CrtPicture::Widen(const uint32_t* source, const std::vector<Tap>& columns, uint32_t* line) {
    for (size_t x = 0; x < columns.size(); ++x) {
        const Tap& t = columns[x];
        const uint32_t a = source[t.first];
        line[x] = t.weight == 0 ? a : BlendPixels(a, source[t.second], t.weight);
    }
}

void CrtPicture::Draw(const uint8_t* vram, const uint8_t* dac, uint32_t* out, size_t pitch) {
    uint32_t colours[256];
    Colours(dac, colours);
    for (size_t i = 0; i < frame_.size(); ++i) frame_[i] = colours[vram[i]];
    GlowImage(vram, dac, glow_.data());

    // Two source rows widened to the area's width, kept for the next screen
    // row: rows come in order, so the older of the two is the one to replace.
    struct Kept {
        std::vector<uint32_t>* line[2];
        int row[2] = {-1, -1};
    };
    const auto widened = [](Kept& kept, int row, const uint32_t* image, int imageWidth,
                            const std::vector<Tap>& columns) -> const uint32_t* {
        for (int i = 0; i < 2; ++i)
            if (kept.row[i] == row) return kept.line[i]->data();
        const int replace = kept.row[0] < kept.row[1] ? 0 : 1;
        kept.row[replace] = row;
        Widen(image + static_cast<size_t>(row) * imageWidth, columns, kept.line[replace]->data());
        return kept.line[replace]->data();
    };
    Kept picture{{&above_, &below_}}, glow{{&glowAbove_, &glowBelow_}};
    for (int y = 0; y < height_; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        const Tap& g = glowRows_[static_cast<size_t>(y)];
        const uint32_t* a = widened(picture, t.first, frame_.data(), kScreenWidth, columns_);
        const uint32_t* b = widened(picture, t.second, frame_.data(), kScreenWidth, columns_);
        const uint32_t* ga = widened(glow, g.first, glow_.data(), kGlowWidth, glowColumns_);
        const uint32_t* gb = widened(glow, g.second, glow_.data(), kGlowWidth, glowColumns_);
        ComposeRow(a, b, t.weight, ga, gb, g.weight,
                   overlay_.data() + static_cast<size_t>(y) * width_,
                   out + static_cast<size_t>(y) * pitch, width_);
    }
}

}  // namespace quexal
