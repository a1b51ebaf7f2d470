// The frame as the window shows it: the DAC's colours, the 4:3 area and the
// picture enlarged crisp, then smoothed, computed on the processor.
#include "picture/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/dac_colour.h"
#include "platform/geometry.h"

namespace quexal {

namespace {

// Where the bytes at increasing addresses lie in a word read from memory.
constexpr int kByteShift[4] = {
    std::endian::native == std::endian::little ? 0 : 24,
    std::endian::native == std::endian::little ? 8 : 16,
    std::endian::native == std::endian::little ? 16 : 8,
    std::endian::native == std::endian::little ? 24 : 0,
};

}  // namespace

void FramePixels(const uint8_t* vram, const uint8_t* dac, int firstRow, int rows, uint8_t* out,
                 size_t pitch) {
    FramePixels(vram, PackedDac(dac).data(), firstRow, rows, out, pitch);
}

void FramePixels(const uint8_t* vram, const uint32_t* colours, int firstRow, int rows, uint8_t* out,
                 size_t pitch) {
    for (int y = firstRow; y < firstRow + rows; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y - firstRow) * pitch);
        const uint8_t* src = vram + y * kScreenWidth;
        // Four indices read at once: compilers otherwise emulate a gather
        // with shuffles, which is slower than these plain loads.
        for (int x = 0; x < kScreenWidth; x += 4) {
            uint32_t four;
            std::memcpy(&four, src + x, sizeof four);
            for (int i = 0; i < 4; ++i) row[x + i] = colours[four >> kByteShift[i] & 0xFF];
        }
    }
}

PictureArea PictureAreaIn(int width, int height) {
    int w = width, h = width * 3 / 4;
    if (h > height) {
        h = height;
        w = height * 4 / 3;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

int UpscaleMultiple(int width, int height) {
    return std::max({(width + kScreenWidth - 1) / kScreenWidth,
                     (height + kScreenHeight - 1) / kScreenHeight, 1});
}

std::vector<PictureScaler::Tap> PictureScaler::Taps(int source, int multiple, int shown) {
    // Screen pixel x samples the enlargement at u = (x + 1/2) * enlarged / shown
    // - 1/2, between its pixels floor(u) and floor(u) + 1: in units of
    // 1 / (2 shown), u is (2x + 1) * enlarged - shown.
    const int64_t enlarged = int64_t{source} * multiple;
    const int64_t unit = 2 * int64_t{shown};
    std::vector<Tap> taps(static_cast<size_t>(std::max(shown, 0)));
    for (int64_t x = 0; x < shown; ++x) {
        const int64_t u = (2 * x + 1) * enlarged - shown;
        int64_t left = u >= 0 ? u / unit : -((-u + unit - 1) / unit);
        int64_t weight = ((u - left * unit) * 256 + shown) / unit;
        if (weight == 256) ++left, weight = 0;
        const int64_t right = std::min(left + 1, enlarged - 1);
        left = std::clamp<int64_t>(left, 0, enlarged - 1);
        Tap& t = taps[static_cast<size_t>(x)];
        t.first = static_cast<uint16_t>(left / multiple);
        t.second = static_cast<uint16_t>(right / multiple);
        t.weight = t.first == t.second ? 0 : static_cast<uint16_t>(weight);
        if (t.weight == 0) t.second = t.first;
    }
    return taps;
}

PictureScaler::PictureScaler(int width, int height, Packing packing)
    : width_(width),
      height_(height),
      packing_(packing),
      columns_(Taps(kScreenWidth, UpscaleMultiple(width, height), width)),
      rows_(Taps(kScreenHeight, UpscaleMultiple(width, height), height)),
      above_(static_cast<size_t>(width)),
      below_(static_cast<size_t>(width)) {}

void PictureScaler::Scale(const uint8_t* vram, const uint8_t* dac, uint32_t* out, size_t pitch) {
    const std::array<uint32_t, 256> colours = PackedDac(dac, packing_ == Packing::kRedHigh);
    aboveRow_ = belowRow_ = -1;
    // A source row widened to the area's width, kept for the next screen row:
    // rows come in order, so the older of the two kept is the one to replace.
    const auto widened = [&](int row) -> const uint32_t* {
        if (row == aboveRow_) return above_.data();
        if (row == belowRow_) return below_.data();
        const bool replaceAbove = aboveRow_ < belowRow_;
        std::vector<uint32_t>& line = replaceAbove ? above_ : below_;
        (replaceAbove ? aboveRow_ : belowRow_) = row;
        const uint8_t* src = vram + row * kScreenWidth;
        for (size_t x = 0; x < columns_.size(); ++x) {
            const Tap& t = columns_[x];
            const uint32_t a = colours[src[t.first]];
            line[x] = t.weight == 0 ? a : BlendPixels(a, colours[src[t.second]], t.weight);
        }
        return line.data();
    };
    for (size_t y = 0; y < rows_.size(); ++y) {
        const Tap& t = rows_[y];
        uint32_t* dst = out + y * pitch;
        const uint32_t* a = widened(t.first);
        if (t.weight == 0) {
            std::memcpy(dst, a, columns_.size() * sizeof *dst);
            continue;
        }
        const uint32_t* b = widened(t.second);
        for (size_t x = 0; x < columns_.size(); ++x) dst[x] = BlendPixels(a[x], b[x], t.weight);
    }
}

}  // namespace quexal
