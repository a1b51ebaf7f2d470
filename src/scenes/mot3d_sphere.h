// The 3D scene's lit ball, open to the tests: the plain form and the one the
// scene draws with, which stamps a table worked out once for each light.
#pragma once

#include <cstdint>

#include "graphics/mode13h.h"

namespace quexal {

// A ball of radius Rayon centred on (CX, CY) whose colour counts up from
// CoulBase by one step for every two pixels of distance from the light (LX, LY).
// Distances are rounded square roots of sums of squares cut to 16 bits.
void DessineSphere(uint16_t CX, uint16_t CY, uint16_t LX, uint16_t LY, uint8_t Rayon,
                   uint8_t CoulBase, Frame Buffer);

// The same pixels: each ball's rows, which depend only on the
// light's place from the centre, the radius and the base colour, worked out on
// its first call and copied on later ones. Balls whose loops wrap round 16 bits
// or whose sums of squares would are drawn the plain way.
void DessineSphereTable(uint16_t CX, uint16_t CY, uint16_t LX, uint16_t LY, uint8_t Rayon,
                        uint8_t CoulBase, Frame Buffer);

}  // namespace quexal
