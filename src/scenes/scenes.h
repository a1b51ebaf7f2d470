// The scene procedures, in the order the show first plays them. Each takes its
// length in frames and follows the frame protocol of the sequence.
#pragma once

#include <cstdint>

namespace quexal {

void DoTitre(uint16_t Duree);
void DoMot3D(uint16_t Duree);
void DoDxogl(uint16_t Duree);
void DoNuages(uint16_t Duree);
void DoEngrenages(uint16_t Duree);
void DoGlacons(uint16_t Duree);
void DoGouttes(uint16_t Duree);

}  // namespace quexal
