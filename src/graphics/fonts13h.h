// Text in the 9 x 11 bitmap font read from the font sheet: 16 x 16 cells,
// character code c at cell column c mod 16, row c div 16; sheet pixels of
// value 254 are ink and draw in the current text colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/mode13h.h"

namespace quexal {

class TPCXImg;

void ChargeFont(const std::string& Nom);
void LibereFont();
const TPCXImg& FontSheet();

// One colour for the whole program: the last one set stays in force.
void SetCouleurTexte(uint8_t Coul);

void EcritLettreXY(uint16_t X, uint16_t Y, char C, Frame Buffer);
// Characters side by side on a 9-pixel pitch; no code is treated specially.
void EcritTexteXY(uint16_t X, uint16_t Y, std::string_view Texte, Frame Buffer);

std::string ReverseStr(std::string_view S);

}  // namespace quexal
