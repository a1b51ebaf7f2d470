#include "graphics/fonts13h.h"

#include "graphics/pcx.h"

namespace quexal {

namespace {
TPCXImg FontImg;
uint8_t CouleurTexte = 0;
constexpr uint8_t kInk = 254;
}  // namespace

void ChargeFont(const std::string& Nom) {
    FontImg.Create(Nom);
    FontImg.ChargeImage();
}

void LibereFont() { FontImg.Free(); }

const TPCXImg& FontSheet() { return FontImg; }

void SetCouleurTexte(uint8_t Coul) { CouleurTexte = Coul; }

bool GlyphInk(char C, uint16_t dx, uint16_t dy) {
    const auto code = static_cast<uint8_t>(C);
    return FontImg.GetPoint(static_cast<uint16_t>(kGlyphWidth * (code % 16) + dx),
                            static_cast<uint16_t>(kGlyphHeight * (code / 16) + dy)) == kInk;
}

void EcritLettreXY(uint16_t X, uint16_t Y, char C, Frame Buffer) {
    for (uint16_t dy = 0; dy < kGlyphHeight; ++dy)
        for (uint16_t dx = 0; dx < kGlyphWidth; ++dx)
            if (GlyphInk(C, dx, dy))
                PutPixel(static_cast<uint16_t>(X + dx), static_cast<uint16_t>(Y + dy), CouleurTexte,
                         Buffer);
}

void EcritTexteXY(uint16_t X, uint16_t Y, std::string_view Texte, Frame Buffer) {
    if (Texte.size() > 255) Texte = Texte.substr(0, 255);
    for (size_t p = 0; p < Texte.size(); ++p)
        EcritLettreXY(static_cast<uint16_t>(X + kGlyphWidth * p), Y, Texte[p], Buffer);
}

std::string ReverseStr(std::string_view S) { return std::string(S.rbegin(), S.rend()); }

}  // namespace quexal
