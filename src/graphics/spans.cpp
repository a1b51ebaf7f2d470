#include "graphics/spans.h"

#include <cstring>

#include "graphics/pcx.h"

namespace quexal {

std::vector<Span> FindSpans(const TPCXImg& Picture, uint8_t Value, uint16_t Top, uint16_t Bottom,
                            uint16_t Left, uint16_t Right) {
    std::vector<Span> spans;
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
            spans.push_back({PixelAddress(static_cast<uint16_t>(start), static_cast<uint16_t>(y)),
                             static_cast<uint16_t>(x - start)});
        }
    }
    return spans;
}

void FillSpans(const std::vector<Span>& Spans, uint8_t Coul, Frame Buffer) {
    for (const Span& s : Spans) std::memset(Buffer + s.address, Coul, s.length);
}

}  // namespace quexal
