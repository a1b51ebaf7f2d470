// The bump mapping scene's lighting of one pixel and its relief picture, open
// to the tests.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "graphics/mode13h.h"
#include "graphics/pcx.h"

namespace quexal {

// Brightness 0..252 of a pixel at (EcartX, EcartY) from the light, columns
// right and rows down, whose neighbours' heights differ by PenteX (right minus
// left) and PenteY (below minus above). Each axis falls off linearly from 127
// to 0 over 127 pixels of apparent distance, the offset less the slope, and
// the two falloffs multiply: 127 * 127 / 64 = 252 at the most. All signed
// 16-bit: with offsets within the screen and slopes within -255..255 nothing
// wraps.
inline uint8_t ShadeReliefPixel(int16_t EcartX, int16_t EcartY, int16_t PenteX, int16_t PenteY) {
    auto falloff = [](int16_t ecart, int16_t pente) {
        const auto d = static_cast<int16_t>(ecart - pente);
        const auto intens = static_cast<int16_t>(127 - (d < 0 ? -d : d));
        return intens < 0 ? int16_t{0} : intens;
    };
    const int16_t IntensX = falloff(EcartX, PenteX);
    const int16_t IntensY = falloff(EcartY, PenteY);
    return static_cast<uint8_t>((IntensX * IntensY) / 64);
}

// The ten outlines of the top right group at height 63, as the scene's ten
// calls Etoile(275, 32, r, r, turn, 5, 63, Buffer) for r = 25 down to 16 leave
// them: the centre and the radii never change and all ten have one height, so
// for each turn 0..359 the addresses they write are worked out on its first
// frame and written again on later ones.
void DrawTopStars(int16_t turn, Frame Buffer);

// The lower left group: the 26 outlines that the scene's calls
// Etoile(cx, cy, r, r, -turn, 5, min(5k + 200, 255), Buffer) for k = 0..25,
// r = 25 - k, leave. The group returns every 180 frames, so the heights it
// leaves in its 51 x 51 square are kept for each centre and turn once drawn,
// and later laid on the frame again; a square that is not wholly on the
// screen is drawn the plain way. Everything kept goes with the object.
class LowerStars {
public:
    void Draw(uint16_t cx, uint16_t cy, int16_t turn, Frame Buffer);

private:
    std::unordered_map<uint64_t, std::vector<uint8_t>> kept_;
    std::vector<uint8_t> scratch_;  // a frame block, 0 but for the square being drawn
};

// "gfx\idees4.pcx" while the scene plays: heights, 255 where the noise stays.
extern TPCXImg ImageRelief;

}  // namespace quexal
