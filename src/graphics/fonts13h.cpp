#include "graphics/fonts13h.h"

#include "graphics/pcx.h"

namespace quexal {

namespace {
TPCXImg FontImg;
uint8_t CouleurTexte = 0;
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 11;
constexpr uint8_t kInk = 254;
}  // namespace

void ChargeFont(const std::string& Nom) {
    FontImg.Create(Nom);
    FontImg.ChargeImage();
}

void LibereFont() { FontImg.Free(); }

const TPCXImg& FontSheet() { return FontImg; }

void SetCouleurTexte(uint8_t Coul) { CouleurTexte = Coul; }

void EcritLettreXY(uint16_t X, uint16_t Y, char C, Frame Buffer) {
    const auto code = static_cast<uint8_t>(C);
    const auto c0 = static_cast<uint16_t>(kCellWidth * (code % 16));
    const auto r0 = static_cast<uint16_t>(kCellHeight * (code / 16));
    for (uint16_t dy = 0; dy < kCellHeight; ++dy)
        for (uint16_t dx = 0; dx < kCellWidth; ++dx)
            if (FontImg.GetPoint(c0 + dx, r0 + dy) == kInk)
                PutPixel(static_cast<uint16_t>(X + dx), static_cast<uint16_t>(Y + dy), CouleurTexte,
                         Buffer);
}

void EcritTexteXY(uint16_t X, uint16_t Y, std::string_view Texte, Frame Buffer) {
    if (Texte.size() > 255) Texte = Texte.substr(0, 255);
    for (size_t p = 0; p < Texte.size(); ++p)
        EcritLettreXY(static_cast<uint16_t>(X + kCellWidth * p), Y, Texte[p], Buffer);
}

std::string ReverseStr(std::string_view S) { return std::string(S.rbegin(), S.rend()); }

}  // namespace quexal
