/*
 * Turns per-pixel tests on a picture into lists of horizontal runs, found once and then replayed
 * into a frame with memset or memcpy. FindSpans fixes each run's frame address while searching, so
 * FillSpans repaints it in place. Cut keeps offsets within the rectangle and its own copy of the
 * pixels, so EachRun can place a sprite at any position after the picture is freed.
 */
#include "graphics/spans.h"

#include <algorithm>
#include <cstring>

#include "graphics/pcx.h"

namespace quexal {

std::vector<Span> FindSpans(const TPCXImg& Picture, uint8_t Value, uint16_t Top, uint16_t Bottom,
                            uint16_t Left, uint16_t Right) {
    std::vector<Span> spans;
    // 32-bit counters let the loop end even when Bottom is 65535, where a 16-bit one would wrap to
    // 0.
    for (uint32_t y = Top; y <= Bottom; ++y) {
        uint32_t x = Left;
        while (x <= Right) {
            if (Picture.GetPoint(static_cast<uint16_t>(x), static_cast<uint16_t>(y)) != Value) {
                ++x;
                continue;
            }
            const uint32_t start = x;
            while (x <= Right &&
                   Picture.GetPoint(static_cast<uint16_t>(x), static_cast<uint16_t>(y)) == Value)
                ++x;
            // x now stands one past the run: columns 10 to 14 of row 2 give address 650, length 5.
            spans.push_back({PixelAddress(static_cast<uint16_t>(start), static_cast<uint16_t>(y)),
                             static_cast<uint16_t>(x - start)});
        }
    }
    return spans;
}

void FillSpans(const std::vector<Span>& Spans, uint8_t Coul, Frame Buffer) {
    // memset does not wrap at 65536, so this relies on the limits set for FindSpans.
    for (const Span& s : Spans) std::memset(Buffer + s.address, Coul, s.length);
}

namespace {

template <class Opaque>
Sprite Cut(const TPCXImg& Picture, uint16_t Left, uint16_t Top, uint16_t Width, uint16_t Height,
           Opaque&& opaque) {
    Sprite s;
    auto at = [&](uint32_t x, uint32_t y) {
        return Picture.GetPoint(static_cast<uint16_t>(Left + x), static_cast<uint16_t>(Top + y));
    };
    for (uint32_t y = 0; y < Height; ++y) {
        uint32_t x = 0;
        while (x < Width) {
            if (!opaque(at(x, y))) {
                ++x;
                continue;
            }
            const uint32_t start = x;
            // An index stays valid when push_back moves the pixels; it is taken before the run's
            // first byte goes in.
            const auto first = static_cast<uint32_t>(s.pixels.size());
            for (; x < Width && opaque(at(x, y)); ++x) s.pixels.push_back(at(x, y));
            s.runs.push_back({static_cast<uint16_t>(start), static_cast<uint16_t>(y),
                              static_cast<uint16_t>(x - start), first});
        }
    }
    return s;
}

// A run's bytes go to address, address + 1, ... modulo 65536, as PutPixel
// addresses the pixels of a row one by one; copy(to, from, count) writes each
// stretch that does not cross the end of the frame block.
template <class Copy>
void EachRun(const Sprite& S, uint16_t X, uint16_t Y, Copy&& copy) {
    for (const Sprite::Run& r : S.runs) {
        // Both sums wrap at 16 bits: with X = 65535, a run at r.x = 1 starts in column 0.
        const uint16_t address =
            PixelAddress(static_cast<uint16_t>(X + r.x), static_cast<uint16_t>(Y + r.y));
        // At address 65530 a run of 10 puts 6 bytes here and the other 4 at address 0.
        const uint32_t before = std::min<uint32_t>(r.length, kFrameBlockBytes - address);
        copy(address, r.first, before);
        if (before < r.length) copy(0, r.first + before, r.length - before);
    }
}

}  // namespace

Sprite CutSprite(const TPCXImg& Picture, uint8_t Clear, uint16_t Left, uint16_t Top, uint16_t Width,
                 uint16_t Height) {
    return Cut(Picture, Left, Top, Width, Height, [=](uint8_t v) { return v != Clear; });
}

Sprite CutMask(const TPCXImg& Picture, uint8_t Ink, uint16_t Left, uint16_t Top, uint16_t Width,
               uint16_t Height) {
    return Cut(Picture, Left, Top, Width, Height, [=](uint8_t v) { return v == Ink; });
}

void DrawSprite(const Sprite& S, uint16_t X, uint16_t Y, Frame Buffer) {
    EachRun(S, X, Y, [&](uint32_t to, uint32_t from, uint32_t count) {
        std::memcpy(Buffer + to, S.pixels.data() + from, count);
    });
}

void FillSprite(const Sprite& S, uint16_t X, uint16_t Y, uint8_t Coul, Frame Buffer) {
    // The source offset is ignored: only the runs' shape counts.
    EachRun(S, X, Y,
            [&](uint32_t to, uint32_t, uint32_t count) { std::memset(Buffer + to, Coul, count); });
}

}  // namespace quexal
