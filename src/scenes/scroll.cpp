// End credits scrolling up one pixel a frame over a streaky background of
// reds, yellows and greens made at random; diagonal rainbow bands flow through
// the letters, and three grey butterflies flap their wings and drift over all.
#include "scenes/scroll.h"

#include <cstdlib>
#include <cstring>

#include "core/frame.h"
#include "core/random.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/maths.h"
#include "graphics/mode13h.h"
#include "graphics/pcx.h"
#include "graphics/spans.h"
#include "graphics/wide_vectors.h"
#include "scenes/scenes.h"

namespace quexal {

namespace scroll {

const std::array<std::string_view, 26> TexteGenerique = {
    "TRUXOLEM PRODUCTIONS",
    "CODE :",
    "  ORVAMEL",
    "GFX :",
    "  BRUNTIQ",
    "SFX :",
    "  QUOI VOUS AVEZ",
    "   RIEN ENTENDU ?!?!",
    "",
    "GREETS FLY TO",
    "  (W\x82"
    " C NOS POTOS !)",
    "  ZABRONIK",
    "  KRELLWIND",
    "  MOLDY TAPIRS",
    "  THE GRUNTLES",
    "  HEXAPODE NINE",
    "  SPRONGLE CREW",
    "  QUIBBLEFROG",
    "  PLOMB & CAROTTE",
    "  FROSTMOUFLE",
    "  OKTAPLUMM",
    "  BLEEP DEPT.",
    "  NIBBLEQUARK",
    "",
    "QUEXALOMANIA",
    "    WILL NEVER DIE !",
};

TPCXImg ImagePapillons;

namespace {

// A row of palette entries first .. first + count - 1, entry first + k set to
// (r0 + dr k, g0 + dg k, b0 + db k) on the DAC's 0..63 scale.
struct PaletteRow {
    uint8_t first, count;
    int8_t r0, dr, g0, dg, b0, db;
};

// 100..200 for the background: red to yellow, to green, back to red; 100 and
// 200 are the same red. Rows sharing an entry give it the same colour.
constexpr PaletteRow kGroundRamp[] = {
    {100, 26, 60, 0, 10, 2, 10, 0},
    {125, 51, 60, -1, 60, 0, 10, 0},
    {175, 26, 10, 2, 60, -2, 10, 0},
};
// 1..95 for the letters: pinkish red, magenta, blue, cyan, green, yellow,
// orange. Entry 16 is set twice; the magenta row's value stands.
constexpr PaletteRow kRainbow[] = {
    {1, 16, 63, 0, 15, -1, 15, 3}, {16, 16, 63, -4, 0, 0, 63, 0}, {32, 16, 0, 0, 0, 4, 63, 0},
    {48, 16, 0, 0, 63, 0, 63, -4}, {64, 16, 0, 4, 63, 0, 0, 0},   {80, 16, 63, 0, 63, -3, 0, 1},
};

constexpr uint8_t kStripColour = 100;
constexpr int16_t kRunColours = 100;  // runs step through 101..199, then 100, 101 ...
constexpr int16_t kLastColumn = 319;

// Row r of the credits stands at 190 + 15 r - Loop and is written only while
// strictly between rows 10 and 190, so it never shows in part.
constexpr int32_t kCreditsBase = 190;
constexpr int32_t kLinePitch = 15;
constexpr int32_t kHighestLine = 10;
constexpr int32_t kLowestLine = 190;
constexpr int32_t kRainbowLength = 95;

constexpr uint8_t kClear = 253;
constexpr uint16_t kPapWidth = 50;
constexpr uint16_t kPapHeight = 38;
// A butterfly's corner stays within these, so all of it stays on the screen.
constexpr int16_t kPapRight = 320 - kPapWidth;    // 270
constexpr int16_t kPapBottom = 200 - kPapHeight;  // 162
constexpr int32_t kDriftPeriod = 7;               // frames between drift steps
constexpr int32_t kFramesPerPicture = 4;
constexpr uint16_t kFirstGrey = 233;

// Top-left corners of butterflies 1..3 at [0..2].
int16_t PapX[3], PapY[3];

void Program(const PaletteRow& row) {
    for (k = 0; k < row.count; ++k)
        SetPalette2(static_cast<uint8_t>(row.first + k), static_cast<uint8_t>(row.r0 + row.dr * k),
                    static_cast<uint8_t>(row.g0 + row.dg * k),
                    static_cast<uint8_t>(row.b0 + row.db * k));
}

// Picture Image at (X, Y) of EcranBuffer; 3 draws picture 1, so that the beat
// runs 0, 1, 2, 1.
// The three pictures, stacked in the sheet, without their clear pixels: cut
// once a call.
Sprite Papillons[3];

void CutButterflies() {
    for (uint16_t p = 0; p < 3; ++p)
        Papillons[p] = CutSprite(ImagePapillons, kClear, 0, static_cast<uint16_t>(kPapHeight * p),
                                 kPapWidth, kPapHeight);
}

void DessinePapillon(int16_t X, int16_t Y, uint8_t Image) {
    if (Image == 3) Image = 1;
    DrawSprite(Papillons[Image], static_cast<uint16_t>(X), static_cast<uint16_t>(Y), EcranBuffer);
}

// Programs 100..200 and builds the background in FondBuffer. The order of the
// Random draws: every row's strip width first, then the runs row by row.
void PrepareFond() {
    for (const PaletteRow& row : kGroundRamp) Program(row);
    std::memset(FondBuffer, 0, kFrameBytes);
    // 11 to 30 pixels of colour 100 at the left of each row.
    for (uint16_t y = 0; y < kScreenHeight; ++y) {
        const uint16_t w = static_cast<uint16_t>(Random(20) + 10);
        std::memset(FondBuffer + PixelAddress(0, y), kStripColour, w + 1u);
    }
    // Runs of 1 to 10 pixels, one colour step each; the last run of a row is
    // cut at column 319.
    for (uint16_t y = 0; y < kScreenHeight; ++y) {
        uint8_t* row = FondBuffer + PixelAddress(0, y);
        int16_t step = 0;
        uint16_t x = 0;
        while (x < kScreenWidth) {
            if (row[x] != 0) {
                ++x;
                continue;
            }
            step = static_cast<int16_t>((step + 1) % kRunColours);
            const int16_t e = static_cast<int16_t>(x + Random(10));
            for (int16_t p = static_cast<int16_t>(x); p <= e; ++p)
                row[Min(p, kLastColumn)] = static_cast<uint8_t>(kStripColour + step);
        }
    }
    // Odd rows 1..197 become the mean index of the rows above and below.
    // Where a run of 199 lies over one of 100, both red, the mean 149 is a
    // yellow-green fleck: the picture keeps it. Column 319 and row 199 keep
    // their runs. Only even rows are read and only odd ones written, so the
    // rows can be taken in any order: here one at a time.
    for (uint16_t y = 0; y <= 196; y += 2) {
        const uint8_t* above = FondBuffer + PixelAddress(0, y);
        const uint8_t* below = FondBuffer + PixelAddress(0, static_cast<uint16_t>(y + 2));
        uint8_t* mean = FondBuffer + PixelAddress(0, static_cast<uint16_t>(y + 1));
        for (uint16_t x = 0; x < kLastColumn; ++x)
            mean[x] = static_cast<uint8_t>((below[x] + above[x]) >> 1);
    }
}

void SetUpGreys() {
    for (uint16_t e = kFirstGrey; e <= 255; ++e) {
        const TRGBCol& c = ImagePapillons.Palette256[e];
        const auto g = static_cast<uint8_t>(((c.RedVal + c.GreenVal + c.BlueVal) / 3) >> 2);
        SetPalette2(static_cast<uint8_t>(e), g, g, g);
    }
}

void WriteCredits() {
    for (int32_t r = 1; r <= static_cast<int32_t>(TexteGenerique.size()); ++r) {
        const int32_t y = kCreditsBase + kLinePitch * r - Loop;
        if (y > kHighestLine && y < kLowestLine)
            EcritTexteXY(0, static_cast<uint16_t>(y), TexteGenerique[static_cast<size_t>(r - 1)],
                         TxtBuffer);
    }
}

// Every text pixel takes entry |d % 95| + 1, d = x / 8 + y - 2 Loop: the
// bands step once per 8 columns and per row and move down two rows a frame.
// The remainder keeps the sign of d, so above the band of d = 0 the ramp
// runs the other way.
// Eight columns share an entry, the width of a band's step, and d depends on
// x / 8 + y alone: the frame's entries are laid out once, eight bytes for
// each value of that sum, so that row y's entries are the 320 bytes from
// 8 y on and every row is one plain pass that the compiler does a vector of
// pixels at a time (up to 64 of them, see wide_vectors.h).
// Where the text has no ink the frame is the background, taken straight
// from it rather than from a copy made first.
QUEXAL_WIDE_VECTORS void PaintLetters(const uint8_t* background) {
    constexpr int32_t kBandWidth = 8;
    constexpr int32_t kSums = kScreenWidth / kBandWidth + kScreenHeight - 1;  // x / 8 + y
    const int32_t shift = 2 * Loop;
    uint8_t entries[kBandWidth * kSums];  // [8 (x / 8 + y) + x % 8]
    for (int32_t sum = 0; sum < kSums; ++sum)
        std::memset(entries + kBandWidth * sum, std::abs((sum - shift) % kRainbowLength) + 1,
                    kBandWidth);
    for (uint16_t y = 0; y < kScreenHeight; ++y) {
        const uint8_t* text = TxtBuffer + PixelAddress(0, y);
        const uint8_t* band = entries + kBandWidth * y;
        const uint8_t* behind = background + PixelAddress(0, y);
        uint8_t* out = EcranBuffer + PixelAddress(0, y);
        for (uint16_t x = 0; x < kScreenWidth; ++x) {
            const auto ink = static_cast<uint8_t>(text[x] != 0 ? 0xFF : 0);  // all or no bits
            out[x] = static_cast<uint8_t>((band[x] & ink) | (behind[x] & ~ink));
        }
    }
}

// Every 7 frames each butterfly moves by -1, 0 or +1 in x, then in y.
void DriftButterflies() {
    if (Loop % kDriftPeriod != 0) return;
    for (int b = 0; b < 3; ++b) {
        PapX[b] = Max(Min(static_cast<int16_t>(PapX[b] + Random(3) - 1), kPapRight), 0);
        PapY[b] = Max(Min(static_cast<int16_t>(PapY[b] + Random(3) - 1), kPapBottom), 0);
    }
}

}  // namespace

}  // namespace scroll

void DoScroll(uint16_t Duree) {
    using namespace scroll;
    PrepareFond();
    for (const PaletteRow& row : kRainbow) Program(row);
    SetCouleurTexte(1);  // only whether a text pixel is zero counts
    const LoadedPicture loaded(ImagePapillons, "gfx\\paps.pcx");
    CutButterflies();
    SetUpGreys();
    // Butterfly 2 starts below its lowest place; the first drift, before the
    // first frame is drawn, brings it up to row 162.
    PapX[0] = 220, PapY[0] = 120;
    PapX[1] = 50, PapY[1] = 170;
    PapX[2] = 160, PapY[2] = 0;

    // Every frame starts by writing all of EcranBuffer: shown by a swap.
    const RebuiltFrames rebuilt;
    Loop = 0;
    while (SceneRunning(Duree)) {
        std::memset(TxtBuffer, 0, kFrameBytes);
        WriteCredits();
        PaintLetters(FondBuffer);
        DriftButterflies();
        const auto picture = static_cast<uint8_t>((Loop / kFramesPerPicture) % 4);
        for (int b = 0; b < 3; ++b) DessinePapillon(PapX[b], PapY[b], picture);
        ShowFrame(Duree);
    }
}

}  // namespace quexal
