// Text in the 9 x 11 bitmap font read from the font sheet: 16 x 16 cells,
// character code c at cell column c % 16, row c / 16; sheet pixels of
// value 254 are ink and draw in the current text colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/mode13h.h"

namespace quexal {

class TPCXImg;

// A glyph's cell on the sheet and on the screen, in pixels.
inline constexpr int kGlyphWidth = 9;
inline constexpr int kGlyphHeight = 11;

void ChargeFont(const std::string& Nom);
void LibereFont();
const TPCXImg& FontSheet();

// One colour for the whole program: the last one set stays in force.
void SetCouleurTexte(uint8_t Coul);

// True where the sheet's cell of C has ink at (dx, dy), dx 0..8, dy 0..10.
bool GlyphInk(char C, uint16_t dx, uint16_t dy);

void EcritLettreXY(uint16_t X, uint16_t Y, char C, Frame Buffer);
// Characters side by side on a 9-pixel pitch; no code is treated specially.
void EcritTexteXY(uint16_t X, uint16_t Y, std::string_view Texte, Frame Buffer);

std::string ReverseStr(std::string_view S);

}  // namespace quexal
