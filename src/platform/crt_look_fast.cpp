// The monitor's look as the window draws it each frame: Draw's arithmetic,
// byte for byte, in loops over the bytes of whole rows that the compiler
// turns into vector instructions (32 bytes at a time with AVX2).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "graphics/wide_vectors.h"
#include "platform/crt_look.h"

namespace quexal {

namespace {

constexpr int kWidth = 320;

// Every channel value, weight and sum below fits 16 bits: a blend's
// x * (256 - w) + y * w + 128 stays below 65536, and so does a product's
// p * o + 128 plus its own high byte. Each step is cut to 16 bits, which
// loses nothing and lets the compiler keep sixteen channels a vector.
inline uint16_t Low16(unsigned v) { return static_cast<uint16_t>(v); }
inline uint16_t BlendByte(uint16_t x, uint16_t y, uint16_t keep, uint16_t take) {
    return Low16(Low16(Low16(Low16(x * keep) + Low16(y * take)) + 128) >> 8);
}
inline uint16_t MultiplyByte(uint16_t a, uint16_t b) {
    const uint16_t p = Low16(Low16(a * b) + 128);
    return Low16(Low16(p + (p >> 8)) >> 8);
}
inline uint8_t AddByte(uint16_t a, uint16_t b) {
    return static_cast<uint8_t>(std::min<uint16_t>(Low16(a + b), 255));
}

// op(i) for i in 0..bytes, in blocks of 32 and then one by one: a loop of
// a fixed count is one the compiler turns into vector instructions at -O2
// as well as at -O3.
template <typename Op>
inline void ForEachByte(size_t bytes, Op op) {
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
        for (size_t j = i; j < i + 32; ++j) op(j);
    for (; i < bytes; ++i) op(i);
}

// A row widened: each byte the blend of its pixel's left and right sources'
// bytes, by the byte's own weights.
QUEXAL_WIDE_VECTORS void BlendBytes(const uint8_t* __restrict lefts,
                                    const uint8_t* __restrict rights,
                                    const uint16_t* __restrict keep,
                                    const uint16_t* __restrict take, uint8_t* __restrict line,
                                    size_t bytes) {
    ForEachByte(bytes, [&](size_t i) {
        line[i] = static_cast<uint8_t>(BlendByte(lefts[i], rights[i], keep[i], take[i]));
    });
}

// One screen row: the picture's two widened rows blended by weight / 256,
// multiplied by the overlay's row, plus the glow's two rows blended by
// glowWeight / 256.
QUEXAL_WIDE_VECTORS void ComposeBytes(const uint8_t* __restrict above,
                                      const uint8_t* __restrict below, uint16_t weight,
                                      const uint8_t* __restrict glowAbove,
                                      const uint8_t* __restrict glowBelow, uint16_t glowWeight,
                                      const uint8_t* __restrict overlay, uint8_t* __restrict out,
                                      size_t bytes) {
    const uint16_t keep = static_cast<uint16_t>(256 - weight);
    const uint16_t glowKeep = static_cast<uint16_t>(256 - glowWeight);
    ForEachByte(bytes, [&](size_t i) {
        out[i] = AddByte(MultiplyByte(BlendByte(above[i], below[i], keep, weight), overlay[i]),
                         BlendByte(glowAbove[i], glowBelow[i], glowKeep, glowWeight));
    });
}

// The same where the row falls on one picture row: a blend by weight 0 is
// its first row itself.
QUEXAL_WIDE_VECTORS void ComposeBytesOfOneRow(const uint8_t* __restrict above,
                                              const uint8_t* __restrict glowAbove,
                                              const uint8_t* __restrict glowBelow,
                                              uint16_t glowWeight,
                                              const uint8_t* __restrict overlay,
                                              uint8_t* __restrict out, size_t bytes) {
    const uint16_t glowKeep = static_cast<uint16_t>(256 - glowWeight);
    ForEachByte(bytes, [&](size_t i) {
        out[i] = AddByte(MultiplyByte(above[i], overlay[i]),
                         BlendByte(glowAbove[i], glowBelow[i], glowKeep, glowWeight));
    });
}

}  // namespace

void CrtPicture::DrawFast(const uint8_t* vram, const uint8_t* dac, uint32_t* out, size_t pitch) {
    const size_t bytes = static_cast<size_t>(width_) * 4;
    // Each byte's weights, as Widen's taps give them for its pixel.
    const auto tabled = [bytes](ByteWeights& w, const std::vector<Tap>& columns) {
        if (w.keep.size() == bytes) return;
        w.keep.resize(bytes);
        w.take.resize(bytes);
        for (size_t i = 0; i < bytes; ++i) {
            w.take[i] = columns[i / 4].weight;
            w.keep[i] = static_cast<uint16_t>(256 - w.take[i]);
        }
    };
    tabled(columnWeights_, columns_);
    tabled(glowColumnWeights_, glowColumns_);
    if (overlayRowOf_.size() != static_cast<size_t>(height_)) {
        const size_t width = static_cast<size_t>(width_);
        std::map<std::vector<uint32_t>, size_t> seen;
        overlayRows_.clear();
        overlayRowOf_.clear();
        for (size_t y = 0; y < static_cast<size_t>(height_); ++y) {
            const auto begin = overlay_.begin() + static_cast<ptrdiff_t>(y * width);
            const auto [at, added] = seen.try_emplace(
                std::vector<uint32_t>(begin, begin + static_cast<ptrdiff_t>(width)),
                overlayRows_.size());
            if (added) overlayRows_.insert(overlayRows_.end(), at->first.begin(), at->first.end());
            overlayRowOf_.push_back(at->second);
        }
    }
    lefts_.resize(static_cast<size_t>(width_));
    rights_.resize(static_cast<size_t>(width_));

    uint32_t colours[256];
    Colours(dac, colours);
    for (size_t i = 0; i < frame_.size(); ++i) frame_[i] = colours[vram[i]];
    GlowImage(vram, dac, glow_.data());

    const auto widen = [&](const uint32_t* source, const std::vector<Tap>& columns,
                           const ByteWeights& w, uint32_t* line) {
        for (size_t x = 0; x < columns.size(); ++x) {
            lefts_[x] = source[columns[x].first];
            rights_[x] = source[columns[x].second];
        }
        BlendBytes(reinterpret_cast<const uint8_t*>(lefts_.data()),
                   reinterpret_cast<const uint8_t*>(rights_.data()), w.keep.data(), w.take.data(),
                   reinterpret_cast<uint8_t*>(line), bytes);
    };
    // Two source rows widened, kept for the next screen row: rows come in
    // order, so the older of the two is the one to replace.
    struct Kept {
        std::vector<uint32_t>* line[2];
        int row[2] = {-1, -1};
    };
    const auto widened = [&](Kept& kept, int row, const uint32_t* image, int imageWidth,
                             const std::vector<Tap>& columns,
                             const ByteWeights& w) -> const uint8_t* {
        for (int i = 0; i < 2; ++i)
            if (kept.row[i] == row) return reinterpret_cast<const uint8_t*>(kept.line[i]->data());
        const int replace = kept.row[0] < kept.row[1] ? 0 : 1;
        kept.row[replace] = row;
        widen(image + static_cast<size_t>(row) * imageWidth, columns, w,
              kept.line[replace]->data());
        return reinterpret_cast<const uint8_t*>(kept.line[replace]->data());
    };
    Kept picture{{&above_, &below_}}, glow{{&glowAbove_, &glowBelow_}};
    for (int y = 0; y < height_; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        const Tap& g = glowRows_[static_cast<size_t>(y)];
        const uint8_t* a =
            widened(picture, t.first, frame_.data(), kWidth, columns_, columnWeights_);
        const uint8_t* ga =
            widened(glow, g.first, glow_.data(), kGlowWidth, glowColumns_, glowColumnWeights_);
        const uint8_t* gb =
            widened(glow, g.second, glow_.data(), kGlowWidth, glowColumns_, glowColumnWeights_);
        const auto* overlay = reinterpret_cast<const uint8_t*>(
            overlayRows_.data() + overlayRowOf_[static_cast<size_t>(y)]);
        auto* row = reinterpret_cast<uint8_t*>(out + static_cast<size_t>(y) * pitch);
        if (t.weight == 0) {
            ComposeBytesOfOneRow(a, ga, gb, g.weight, overlay, row, bytes);
        } else {
            const uint8_t* b =
                widened(picture, t.second, frame_.data(), kWidth, columns_, columnWeights_);
            ComposeBytes(a, b, t.weight, ga, gb, g.weight, overlay, row, bytes);
        }
    }
}

}  // namespace quexal
