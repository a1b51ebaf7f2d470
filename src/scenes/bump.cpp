// A cyan-white relief lit by a wandering light: fixed noise, three copies of
// the IDEES picture and two groups of turning pentagram outlines make the
// height map, and each pixel's brightness comes from its slope and its
// distance to the light. "TRUXOLEM" at the top left.
#include "scenes/bump.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "core/random.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/lines.h"
#include "graphics/maths.h"
#include "graphics/mode13h.h"
#include "graphics/pcx.h"
#include "graphics/real48.h"
#include "graphics/wide_vectors.h"
#include "scenes/scenes.h"

namespace quexal {

TPCXImg ImageRelief;

void DrawTopStars(int16_t turn, Frame Buffer) {
    constexpr uint8_t kHeight = 63;
    auto plain = [&](auto&& plot) {
        for (uint16_t r = 25; r >= 16; --r) lines::TraceEtoile(275, 32, r, r, turn, 5, plot);
    };
    if (turn < 0 || turn >= 360) {
        plain([=](uint16_t a) { Buffer[a] = kHeight; });
        return;
    }
    // For each turn, every address the ten outlines write, in their order.
    static std::vector<std::vector<uint16_t>> kept(360);
    static std::vector<bool> made(360);
    std::vector<uint16_t>& at = kept[static_cast<size_t>(turn)];
    if (!made[static_cast<size_t>(turn)]) {
        plain([&](uint16_t a) { at.push_back(a); });
        made[static_cast<size_t>(turn)] = true;
    }
    for (const uint16_t a : at) Buffer[a] = kHeight;
}

void LowerStars::Draw(uint16_t cx, uint16_t cy, int16_t turn, Frame Buffer) {
    constexpr int kRadius = 25, kSide = 2 * kRadius + 1;
    constexpr size_t kMostKept = 512;  // the scene makes 180
    auto height = [](int16_t s) {
        return static_cast<uint8_t>(Min(static_cast<int16_t>(5 * s + 200), 255));
    };
    auto plain = [&](Frame target) {
        for (int16_t n = 0; n <= 25; ++n) {
            const auto r = static_cast<uint16_t>(25 - n);
            Etoile(cx, cy, r, r, static_cast<int16_t>(-turn), 5, height(n), target);
        }
    };
    // Every vertex lies within the radius of the centre on each axis, and a
    // segment's pixels within its ends' rectangle: all in the square.
    if (cx < kRadius || cx + kRadius >= kScreenWidth || cy < kRadius ||
        cy + kRadius >= kScreenHeight) {
        plain(Buffer);
        return;
    }
    const uint16_t corner =
        PixelAddress(static_cast<uint16_t>(cx - kRadius), static_cast<uint16_t>(cy - kRadius));
    const uint64_t key = (uint64_t{static_cast<uint16_t>(turn)} << 32) | (uint64_t{cx} << 16) | cy;
    auto found = kept_.find(key);
    std::vector<uint8_t> drawn;
    const std::vector<uint8_t>* square = nullptr;
    if (found != kept_.end()) {
        square = &found->second;
    } else {
        // Drawn on a block of 0 (the heights are 200 and up), then read back.
        if (scratch_.empty()) scratch_.assign(kFrameBlockBytes, 0);
        plain(scratch_.data());
        drawn.resize(kSide * kSide);
        for (int y = 0; y < kSide; ++y) {
            uint8_t* row = scratch_.data() + corner + kScreenWidth * y;
            std::memcpy(drawn.data() + kSide * y, row, kSide);
            std::memset(row, 0, kSide);
        }
        square = kept_.size() < kMostKept ? &(kept_[key] = std::move(drawn)) : &drawn;
    }
    for (int y = 0; y < kSide; ++y) {
        uint8_t* out = Buffer + corner + kScreenWidth * y;
        const uint8_t* in = square->data() + kSide * y;
        for (int x = 0; x < kSide; ++x) out[x] = in[x] != 0 ? in[x] : out[x];
    }
}

namespace {

// The scene reads picture columns 0..159 and rows 0..99.
constexpr uint16_t kReliefWidth = 160;
constexpr uint16_t kReliefHeight = 100;
constexpr uint8_t kTransparent = 255;
constexpr uint16_t kNoiseLevels = 100;  // noise heights 0..99
constexpr uint8_t kSignatureColour = 255;

int16_t LumiereX, LumiereY;

// Entry k: (k >> 3, min(k / 2, 63), min(k, 63)), dark blue through cyan to
// (31, 63, 63); entry 0 is left as it stands.
void ProgrammePalette() {
    for (k = 1; k <= 255; ++k)
        SetPalette2(static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 3),
                    static_cast<uint8_t>(Min(static_cast<int16_t>(k / 2), 63)),
                    static_cast<uint8_t>(Min(k, 63)));
}

// Random(100) at every pixel, row by row and left to right, in one run of
// draws.
void BuildNoise() { RandomBytes(FondBuffer, kFrameBytes, kNoiseLevels); }

// Upper left quarter, rows 50..149 of the right half, lower left quarter.
void StampRelief(Frame Buffer) {
    for (uint16_t y = 0; y < kReliefHeight; ++y)
        for (uint16_t x = 0; x < kReliefWidth; ++x) {
            const uint8_t v = ImageRelief.GetPoint(x, y);
            if (v >= kTransparent) continue;
            PutPixel(x, y, v, Buffer);
            PutPixel(static_cast<uint16_t>(x + 160), static_cast<uint16_t>(y + 50), v, Buffer);
            PutPixel(x, static_cast<uint16_t>(y + 100), v, Buffer);
        }
}

// Ten outlines at height 63 at the top right, turning 6 degrees a frame
// clockwise; twenty-six at the lower left, heights 200 up to 255 towards the
// centre, turning the other way while the centre circles (100, 162) in 36
// frames.
void DrawStars(LowerStars& lower) {
    const auto turn = static_cast<int16_t>((6 * Loop) % 360);
    DrawTopStars(turn, TxtBuffer);
    const Real48 a = 5 * Loop * kPi / 90.0;
    const auto cx = static_cast<uint16_t>(Round(std::cos(a) * 20.0) + 100);
    const auto cy = static_cast<uint16_t>(Round(std::sin(a) * 10.0) + 162);
    lower.Draw(cx, cy, turn, TxtBuffer);
}

// The shading never writes the outermost rows and columns; these lines wipe
// the signature of the previous frame from them.
void DrawBorder() {
    Ligne(0, 0, 319, 0, 0, EcranBuffer);
    Ligne(319, 0, 319, 199, 0, EcranBuffer);
    Ligne(319, 199, 0, 199, 0, EcranBuffer);
    Ligne(0, 199, 0, 0, 0, EcranBuffer);
}

// Columns 40..280 over 90 frames, rows 50..150 over 50.
void PlaceLight() {
    LumiereX = static_cast<int16_t>(Round(std::cos(Loop * kPi / 45.0) * 120.0) + 160);
    LumiereY = static_cast<int16_t>(Round(std::sin(Loop * kPi / 25.0) * 50.0) + 100);
}

// Rows 1..198, columns 1..318, each from its four neighbours in TxtBuffer.
// Counted in locals, which the compiler keeps in registers.
// A row goes in five blocks of 64 columns, the last one ending on column 318
// and overlapping the one before it: the compiler does each block whole, with
// no pixel-by-pixel remainder, and a column shaded twice gets the same value.
// Blocks of 32 cost twice as much: the work of setting up a block weighs as
// much as the block's pixels.
QUEXAL_WIDE_VECTORS void ShadeRelief() {
    constexpr int kBlock = 64;
    constexpr int kFirstColumn = 1, kLastColumn = kScreenWidth - 2;
    constexpr int kBlocks = (kLastColumn - kFirstColumn + kBlock) / kBlock;  // the last overlaps
    const int16_t lightX = LumiereX, lightY = LumiereY;
    for (int y = 1; y <= kScreenHeight - 2; ++y) {
        const uint8_t* above = TxtBuffer + PixelAddress(0, static_cast<uint16_t>(y - 1));
        const uint8_t* row = TxtBuffer + PixelAddress(0, static_cast<uint16_t>(y));
        const uint8_t* below = TxtBuffer + PixelAddress(0, static_cast<uint16_t>(y + 1));
        uint8_t* out = EcranBuffer + PixelAddress(0, static_cast<uint16_t>(y));
        const auto EcartY = static_cast<int16_t>(y - lightY);
        for (int block = 0; block < kBlocks; ++block) {
            const int first =
                block < kBlocks - 1 ? kFirstColumn + kBlock * block : kLastColumn + 1 - kBlock;
            for (int x = first; x < first + kBlock; ++x) {
                const auto EcartX = static_cast<int16_t>(x - lightX);
                const auto PenteX = static_cast<int16_t>(row[x + 1] - row[x - 1]);
                const auto PenteY = static_cast<int16_t>(below[x] - above[x]);
                out[x] = ShadeReliefPixel(EcartX, EcartY, PenteX, PenteY);
            }
        }
    }
}

}  // namespace

void DoBump(uint16_t Duree) {
    const LoadedPicture loaded(ImageRelief, "gfx\\idees4.pcx");
    ProgrammePalette();
    BuildNoise();
    std::memset(TxtBuffer, 0, kFrameBytes);
    std::memset(EcranBuffer, 0, kFrameBytes);
    SetCouleurTexte(kSignatureColour);
    // Neither the noise nor the relief changes while the scene plays: the
    // relief is stamped on a copy of the noise once, and every frame's height
    // map starts from that.
    std::vector<uint8_t> stampedBlock(kFrameBlockBytes);
    const Frame stamped = stampedBlock.data();
    CopyPage(FondBuffer, stamped);
    StampRelief(stamped);

    // The border's lines and the shading write all of EcranBuffer every
    // frame before the signature goes on it: shown by a swap.
    const RebuiltFrames rebuilt;
    LowerStars lower;
    Loop = 0;
    while (SceneRunning(Duree)) {
        CopyPage(stamped, TxtBuffer);
        DrawStars(lower);
        DrawBorder();
        PlaceLight();
        ShadeRelief();
        EcritTexteXY(0, 0, "TRUXOLEM", EcranBuffer);
        ShowFrame(Duree);
    }
}

}  // namespace quexal
