// The scene procedures, in the order the show first plays them. Each but the
// last takes its length in frames and follows the frame protocol of the
// sequence.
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
void DoSenfout(uint16_t Duree);
void DoBump(uint16_t Duree);
void DoScroll(uint16_t Duree);
// The bonus track takes no length: it runs phases of its own.
void DoBt();

}  // namespace quexal
