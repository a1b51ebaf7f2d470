// The spotlight scene's lighting routine, open to the tests.
#pragma once

#include <cstdint>

namespace quexal {

// Brightens every pixel of EcranBuffer strictly inside the circle of radius
// Rayon around (X, Y) by Ajout palette steps, capped at the last entry of the
// pixel's ramp of 32 (c or 31).
void EclaireDisque(uint16_t X, uint16_t Y, uint8_t Rayon, uint8_t Ajout);
// The same pixel by pixel, as the plain form to hold the scene's against.
void EclaireDisquePlain(uint16_t X, uint16_t Y, uint8_t Rayon, uint8_t Ajout);

}  // namespace quexal
