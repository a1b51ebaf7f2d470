#include "graphics/fonts13h.h"

#include <array>
#include <bit>

#include "graphics/pcx.h"

namespace quexal {

namespace {
TPCXImg FontImg;
uint8_t CouleurTexte = 0;
constexpr uint8_t kInk = 254;

// Each cell's ink read from the sheet once when it is loaded: bit dx of
// InkRows[code][dy] is set where the cell has ink at (dx, dy).
using CellRows = std::array<uint16_t, kGlyphHeight>;
std::array<CellRows, 256> InkRows{};
static_assert(kGlyphWidth <= 16);

bool SheetInk(uint8_t code, uint16_t dx, uint16_t dy) {
    return FontImg.GetPoint(static_cast<uint16_t>(kGlyphWidth * (code % 16) + dx),
                            static_cast<uint16_t>(kGlyphHeight * (code / 16) + dy)) == kInk;
}

void ReadInk() {
    for (int code = 0; code < 256; ++code)
        for (uint16_t dy = 0; dy < kGlyphHeight; ++dy) {
            uint16_t row = 0;
            for (uint16_t dx = 0; dx < kGlyphWidth; ++dx)
                if (SheetInk(static_cast<uint8_t>(code), dx, dy)) row |= uint16_t(1u << dx);
            InkRows[static_cast<size_t>(code)][dy] = row;
        }
}
}  // namespace

void ChargeFont(const std::string& Nom) {
    FontImg.Create(Nom);
    FontImg.ChargeImage();
    ReadInk();
}

void LibereFont() {
    FontImg.Free();
    InkRows = {};
}

const TPCXImg& FontSheet() { return FontImg; }

void SetCouleurTexte(uint8_t Coul) { CouleurTexte = Coul; }

bool GlyphInk(char C, uint16_t dx, uint16_t dy) {
    if (dx >= kGlyphWidth || dy >= kGlyphHeight) return SheetInk(static_cast<uint8_t>(C), dx, dy);
    return (InkRows[static_cast<uint8_t>(C)][dy] >> dx) & 1u;
}

// Only the ink pixels are visited, row by row and left to right as the
// sheet is read, each through PutPixel's wrapping address.
void EcritLettreXY(uint16_t X, uint16_t Y, char C, Frame Buffer) {
    const CellRows& cell = InkRows[static_cast<uint8_t>(C)];
    for (uint16_t dy = 0; dy < kGlyphHeight; ++dy)
        for (unsigned row = cell[dy]; row != 0; row &= row - 1) {
            const auto dx = static_cast<uint16_t>(std::countr_zero(row));
            PutPixel(static_cast<uint16_t>(X + dx), static_cast<uint16_t>(Y + dy), CouleurTexte,
                     Buffer);
        }
}

void EcritTexteXY(uint16_t X, uint16_t Y, std::string_view Texte, Frame Buffer) {
    if (Texte.size() > 255) Texte = Texte.substr(0, 255);
    for (size_t p = 0; p < Texte.size(); ++p)
        EcritLettreXY(static_cast<uint16_t>(X + kGlyphWidth * p), Y, Texte[p], Buffer);
}

std::string ReverseStr(std::string_view S) { return std::string(S.rbegin(), S.rend()); }

}  // namespace quexal
