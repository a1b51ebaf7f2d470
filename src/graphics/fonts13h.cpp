#include "graphics/fonts13h.h"

#include <array>
#include <bit>
#include <cstring>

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
// The rows of each cell from its first with ink to its last (first > last
// for a cell without ink): only those are drawn.
struct InkedRows {
    uint8_t first, last;
};
std::array<InkedRows, 256> InkSpan{};

bool SheetInk(uint8_t code, uint16_t dx, uint16_t dy) {
    return FontImg.GetPoint(static_cast<uint16_t>(kGlyphWidth * (code % 16) + dx),
                            static_cast<uint16_t>(kGlyphHeight * (code / 16) + dy)) == kInk;
}

void FindInkedRows() {
    for (size_t code = 0; code < 256; ++code) {
        InkedRows span{kGlyphHeight, 0};
        for (uint8_t dy = 0; dy < kGlyphHeight; ++dy)
            if (InkRows[code][dy] != 0) {
                span.first = span.first < dy ? span.first : dy;
                span.last = dy;
            }
        InkSpan[code] = span;
    }
}

void ReadInk() {
    for (int code = 0; code < 256; ++code)
        for (uint16_t dy = 0; dy < kGlyphHeight; ++dy) {
            uint16_t row = 0;
            for (uint16_t dx = 0; dx < kGlyphWidth; ++dx)
                if (SheetInk(static_cast<uint8_t>(code), dx, dy)) row |= uint16_t(1u << dx);
            InkRows[static_cast<size_t>(code)][dy] = row;
        }
    FindInkedRows();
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
    FindInkedRows();
}

const TPCXImg& FontSheet() { return FontImg; }

void SetCouleurTexte(uint8_t Coul) { CouleurTexte = Coul; }

bool GlyphInk(char C, uint16_t dx, uint16_t dy) {
    if (dx >= kGlyphWidth || dy >= kGlyphHeight) return SheetInk(static_cast<uint8_t>(C), dx, dy);
    return (InkRows[static_cast<uint8_t>(C)][dy] >> dx) & 1u;
}

// Byte d of ByteMasks[bits] (in memory order) is 0xFF where bit d of bits is
// set, so that eight pixels of a cell row are blended in one word.
const auto ByteMasks = [] {
    std::array<uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits) {
        uint8_t bytes[8];
        for (unsigned d = 0; d < 8; ++d) bytes[d] = (bits >> d) & 1u ? 0xFF : 0;
        std::memcpy(&masks[bits], bytes, sizeof bytes);
    }
    return masks;
}();
static_assert(kGlyphWidth == 9, "a cell row is one word of eight pixels and a ninth");

// Only the ink pixels change. A cell row whose nine pixels lie inside the
// frame block without wrapping takes its first eight in one word and the
// ninth on its own; a row that wraps past the block's end goes pixel by
// pixel through PutPixel's wrapping address. Rows without ink between the
// cell's first and last inked ones go through the word too, their bytes
// written back unchanged: no branch on a row's ink.
void EcritLettreXY(uint16_t X, uint16_t Y, char C, Frame Buffer) {
    const CellRows& cell = InkRows[static_cast<uint8_t>(C)];
    const InkedRows span = InkSpan[static_cast<uint8_t>(C)];
    const uint8_t coul = CouleurTexte;
    const uint64_t ink = 0x0101010101010101ull * coul;
    for (uint16_t dy = span.first; dy <= span.last; ++dy) {
        const unsigned row = cell[dy];
        const uint16_t start = PixelAddress(X, static_cast<uint16_t>(Y + dy));
        if (start > kFrameBlockBytes - kGlyphWidth) [[unlikely]] {
            for (unsigned bits = row; bits != 0; bits &= bits - 1) {
                const auto dx = static_cast<uint16_t>(std::countr_zero(bits));
                PutPixel(static_cast<uint16_t>(X + dx), static_cast<uint16_t>(Y + dy), coul,
                         Buffer);
            }
            continue;
        }
        uint8_t* at = Buffer + start;
        const uint64_t mask = ByteMasks[row & 0xFFu];
        uint64_t eight;
        std::memcpy(&eight, at, sizeof eight);
        eight = (eight & ~mask) | (ink & mask);
        std::memcpy(at, &eight, sizeof eight);
        at[8] = (row & 0x100u) != 0 ? coul : at[8];
    }
}

void EcritTexteXY(uint16_t X, uint16_t Y, std::string_view Texte, Frame Buffer) {
    if (Texte.size() > 255) Texte = Texte.substr(0, 255);
    for (size_t p = 0; p < Texte.size(); ++p)
        EcritLettreXY(static_cast<uint16_t>(X + kGlyphWidth * p), Y, Texte[p], Buffer);
}

std::string ReverseStr(std::string_view S) { return std::string(S.rbegin(), S.rend()); }

}  // namespace quexal
