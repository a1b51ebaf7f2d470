// The monitor's look as the window draws it each frame: Draw's arithmetic,
// byte for byte, in loops over the bytes of whole rows that the compiler
// turns into vector instructions (32 bytes at a time with AVX2), and in
// crt_look_avx2.cpp's where the processor has AVX2.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "graphics/wide_vectors.h"
#include "picture/crt_look.h"
#include "picture/crt_look_avx2.h"

namespace quexal {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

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

// lefts[x] = source[first[x]] and rights[x] = source[first[x] + 1], both
// from one 8-byte load, one pixel at a time (AVX2's gathers were slower on
// the development machine). A tap's right source is its left's neighbour
// wherever it weighs anything, and weighs nothing where it is the left one
// again (PictureScaler::Taps): source has one pixel more than it uses.
void Gather(const uint32_t* __restrict source, const int32_t* __restrict first,
            uint32_t* __restrict lefts, uint32_t* __restrict rights, size_t count) {
    for (size_t x = 0; x < count; ++x) {
        uint32_t pair[2];
        std::memcpy(pair, source + first[x], sizeof pair);
        lefts[x] = pair[0];
        rights[x] = pair[1];
    }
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

// Where the row falls on one picture row (a blend by weight 0 is that row
// itself), its product with the overlay's row, which the next screen rows
// on both may share; and the product plus the glow's two rows blended by
// glowWeight / 256.
QUEXAL_WIDE_VECTORS void MultiplyBytes(const uint8_t* __restrict above,
                                       const uint8_t* __restrict overlay,
                                       uint8_t* __restrict product, size_t bytes) {
    ForEachByte(bytes, [&](size_t i) {
        product[i] = static_cast<uint8_t>(MultiplyByte(above[i], overlay[i]));
    });
}

QUEXAL_WIDE_VECTORS void AddGlowBytes(const uint8_t* __restrict product,
                                      const uint8_t* __restrict glowAbove,
                                      const uint8_t* __restrict glowBelow, uint16_t glowWeight,
                                      uint8_t* __restrict out, size_t bytes) {
    const uint16_t glowKeep = static_cast<uint16_t>(256 - glowWeight);
    ForEachByte(bytes, [&](size_t i) {
        out[i] = AddByte(product[i], BlendByte(glowAbove[i], glowBelow[i], glowKeep, glowWeight));
    });
}

}  // namespace

CrtPicture::RowSpan CrtPicture::ChangedRows(const uint8_t* vram, const uint8_t* dac) {
    const size_t bytes = static_cast<size_t>(width_) * 4;
    // Each pixel's sources and each byte's weights, as Widen's taps give them.
    const auto tabled = [bytes](WideTaps& w, const std::vector<Tap>& columns) {
        if (w.keep.size() == bytes) return;
        w.first.clear();
        for (const Tap& t : columns) w.first.push_back(t.first);
        w.keep.resize(bytes);
        w.take.resize(bytes);
        for (size_t i = 0; i < bytes; ++i) {
            w.take[i] = columns[i / 4].weight;
            w.keep[i] = static_cast<uint16_t>(256 - w.take[i]);
        }
    };
    tabled(columnTaps_, columns_);
    tabled(glowColumnTaps_, glowColumns_);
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

    // One pixel more for the last one's neighbour, which weighs nothing, and
    // eight for WidenBlocks' loads of eight.
    fastFrame_.resize(64000 + 8);
    fastGlow_.resize(size_t{kGlowWidth} * kGlowHeight + 8);

    const bool all = !drawnKept_ || std::memcmp(dac, keptDac_.data(), 768) != 0;
    bool pictureRow[kHeight], anyRow = all;
    for (int r = 0; r < kHeight; ++r) {
        const size_t at = static_cast<size_t>(r) * kWidth;
        pictureRow[r] = all || std::memcmp(vram + at, keptVram_.data() + at, kWidth) != 0;
        anyRow = anyRow || pictureRow[r];
    }
    drawnKept_ = true;
    // The glow is of the frame alone: it too is as drawn.
    if (!anyRow) return {};
    keptVram_.assign(vram, vram + 64000);
    keptDac_.assign(dac, dac + 768);
    uint32_t colours[256];
    Colours(dac, colours);
    for (int r = 0; r < kHeight; ++r) {
        if (!pictureRow[r]) continue;
        const size_t at = static_cast<size_t>(r) * kWidth;
        for (size_t i = at; i < at + kWidth; ++i) fastFrame_[i] = colours[vram[i]];
    }
    bool blockRow[kGlowHeight], glowRow[kGlowHeight];
    for (int r = 0; r < kGlowHeight; ++r) blockRow[r] = pictureRow[2 * r] || pictureRow[2 * r + 1];
    GlowOfRows(vram, dac, all ? nullptr : blockRow, glowAcross_, fastGlow_.data(), glowRow);
    if (all) std::fill(std::begin(glowRow), std::end(glowRow), true);
    int first = height_, last = -1;
    for (int y = 0; y < height_; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        const Tap& g = glowRows_[static_cast<size_t>(y)];
        if (pictureRow[t.first] || pictureRow[t.second] || glowRow[g.first] || glowRow[g.second]) {
            first = std::min(first, y);
            last = y;
        }
    }
    return first > last ? RowSpan{} : RowSpan{first, last - first + 1};
}

void CrtPicture::DrawFast(const uint8_t* vram, const uint8_t* dac, uint32_t* out, size_t pitch) {
    ForgetDrawn();
    DrawRows(ChangedRows(vram, dac), out, pitch);
}

void CrtPicture::DrawRows(RowSpan rows, uint32_t* out, size_t pitch) {
    const size_t bytes = static_cast<size_t>(width_) * 4;
    const auto widen = [&](const uint32_t* source, const WideTaps& w, uint32_t* line) {
        size_t done = 0;
#ifdef QUEXAL_CRT_AVX2
        if (crt_avx2::HasAvx2())
            done = crt_avx2::WidenBlocks(source, w.first.data(), w.keep.data(), w.take.data(), line,
                                         static_cast<size_t>(width_));
#endif
        const size_t rest = static_cast<size_t>(width_) - done;
        Gather(source, w.first.data() + done, lefts_.data(), rights_.data(), rest);
        BlendBytes(reinterpret_cast<const uint8_t*>(lefts_.data()),
                   reinterpret_cast<const uint8_t*>(rights_.data()), w.keep.data() + 4 * done,
                   w.take.data() + 4 * done, reinterpret_cast<uint8_t*>(line + done), 4 * rest);
    };
    // Two source rows widened, kept for the next screen row: rows come in
    // order, so the older of the two is the one to replace.
    struct Kept {
        std::vector<uint32_t>* line[2];
        int row[2] = {-1, -1};
    };
    const auto widened = [&](Kept& kept, int row, const uint32_t* image, int imageWidth,
                             const WideTaps& w) -> const uint8_t* {
        for (int i = 0; i < 2; ++i)
            if (kept.row[i] == row) return reinterpret_cast<const uint8_t*>(kept.line[i]->data());
        const int replace = kept.row[0] < kept.row[1] ? 0 : 1;
        kept.row[replace] = row;
        widen(image + static_cast<size_t>(row) * imageWidth, w, kept.line[replace]->data());
        return reinterpret_cast<const uint8_t*>(kept.line[replace]->data());
    };
    Kept picture{{&above_, &below_}}, glow{{&glowAbove_, &glowBelow_}};
    struct ProductOf {
        int row = -1;
        size_t overlay = 0;
    } product[kProducts];
    int nextProduct = 0;
    for (int y = rows.first; y < rows.first + rows.count; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        const Tap& g = glowRows_[static_cast<size_t>(y)];
        const uint8_t* a = widened(picture, t.first, fastFrame_.data(), kWidth, columnTaps_);
        const uint8_t* ga = widened(glow, g.first, fastGlow_.data(), kGlowWidth, glowColumnTaps_);
        const uint8_t* gb = widened(glow, g.second, fastGlow_.data(), kGlowWidth, glowColumnTaps_);
        const auto* overlay = reinterpret_cast<const uint8_t*>(
            overlayRows_.data() + overlayRowOf_[static_cast<size_t>(y)]);
        auto* row = reinterpret_cast<uint8_t*>(out + static_cast<size_t>(y - rows.first) * pitch);
        if (t.weight == 0) {
            const size_t overlayRow = overlayRowOf_[static_cast<size_t>(y)];
            int p = 0;
            while (p < kProducts && (product[p].row != t.first || product[p].overlay != overlayRow))
                ++p;
            if (p == kProducts) {
                p = nextProduct;
                nextProduct = (nextProduct + 1) % kProducts;
                product[p] = {t.first, overlayRow};
                products_[p].resize(static_cast<size_t>(width_));
                MultiplyBytes(a, overlay, reinterpret_cast<uint8_t*>(products_[p].data()), bytes);
            }
            const auto* productRow = reinterpret_cast<const uint8_t*>(products_[p].data());
            size_t done = 0;
#ifdef QUEXAL_CRT_AVX2
            if (crt_avx2::HasAvx2() && g.weight < 256)
                done = crt_avx2::AddGlowBlocks(productRow, ga, gb, g.weight, row, bytes);
#endif
            AddGlowBytes(productRow + done, ga + done, gb + done, g.weight, row + done,
                         bytes - done);
        } else {
            const uint8_t* b = widened(picture, t.second, fastFrame_.data(), kWidth, columnTaps_);
            size_t done = 0;
#ifdef QUEXAL_CRT_AVX2
            if (crt_avx2::HasAvx2() && t.weight < 256 && g.weight < 256)
                done =
                    crt_avx2::ComposeBlocks(a, b, t.weight, ga, gb, g.weight, overlay, row, bytes);
#endif
            ComposeBytes(a + done, b + done, t.weight, ga + done, gb + done, g.weight,
                         overlay + done, row + done, bytes - done);
        }
    }
}

}  // namespace quexal
