// Pieces of the ice-cube scene that its tests take apart.
#pragma once

#include <cstdint>

#include "graphics/mode13h.h"

namespace quexal {

// One ice-cube blob: a glow of 1500 / (squared distance) around its centre,
// added into EcranBuffer over a square window and capped at 64.
struct TGlacon {
    uint16_t X, Y;        // centre
    uint8_t DemiLargeur;  // half width of the window
    uint8_t DemiHauteur;  // half height of the window

    void Init(uint16_t X, uint16_t Y, uint8_t Largeur, uint8_t Hauteur);
    void Affiche();
};

// Rows 15..165, columns 0..160 of EcranBuffer: glow levels 0..19 become 0,
// 20..39 become 40, 40..59 become 60, 60 and more become 64.
void CutGlowIntoBands();

}  // namespace quexal
