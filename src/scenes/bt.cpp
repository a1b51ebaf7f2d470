// The bonus track: "BONUS" and "TRACK" slide in and blink; a pencil draws a
// cartoon creature with a stick of dynamite in blue on black; a magenta
// boast; the fuse burns back to the stick throwing yellow sparks; a white
// flash fades to black.
#include "scenes/bt.h"

#include <cstring>
#include <span>
#include <vector>

#include "core/random.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "particles/motpart.h"
#include "scenes/scenes.h"

namespace quexal {

namespace {

constexpr uint8_t kEscape = 27;

constexpr uint8_t kDrawing = 1;       // blue
constexpr uint8_t kPaper = 2;         // black, under the drawing
constexpr uint8_t kFlash = 3;         // white, faded to black at the end
constexpr uint8_t kFirstTexts = 4;    // yellow
constexpr uint8_t kClosingTexts = 5;  // magenta
constexpr uint8_t kSpark = 45;        // yellow

// The pencil lies diagonally, its point at the bottom left (row 12, column
// 0): 10 the grey point and metal end, 11 the wood, 12 a dark red stripe.
constexpr int kPencilRows = 13;
constexpr int kPencilColumns = 15;
constexpr uint8_t Crayon[kPencilRows][kPencilColumns] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 11, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 11, 10, 10, 11, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 11, 11, 10, 10, 10, 11, 0, 0},
    {0, 0, 0, 0, 0, 0, 11, 11, 12, 11, 10, 10, 11, 0, 0},
    {0, 0, 0, 0, 0, 11, 11, 12, 11, 12, 11, 11, 0, 0, 0},
    {0, 0, 0, 0, 11, 11, 12, 11, 12, 11, 11, 0, 0, 0, 0},
    {0, 0, 0, 11, 11, 12, 11, 12, 11, 11, 0, 0, 0, 0, 0},
    {0, 0, 11, 11, 12, 11, 12, 11, 11, 0, 0, 0, 0, 0, 0},
    {0, 11, 11, 12, 11, 12, 11, 11, 0, 0, 0, 0, 0, 0, 0},
    {10, 11, 12, 11, 12, 11, 11, 0, 0, 0, 0, 0, 0, 0, 0},
    {10, 11, 11, 12, 11, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {10, 10, 11, 11, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {10, 10, 10, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The fuse burns one entry a frame from its free end back to the stick.
constexpr int32_t kFuseFrames = 164;
constexpr int32_t kFadeSteps = 64;
constexpr int kHoldRetraces = 179;

void ShowTheFrame() {
    AttendEcran();
    ShowPage();
}

// A waiting key is read; only Escape means anything.
void EscapeTest() {
    if (KeyPressed() && ReadKey() == kEscape) FinDeLaDemo = true;
}

void Fill(uint8_t Coul) { std::memset(EcranBuffer, Coul, kFrameBytes); }

// Entries 0..last of the drawing.
void PlotDrawing(int last) {
    for (int p = 0; p <= last; ++p)
        PutPixel(Trajectoire[p].X, Trajectoire[p].Y, kDrawing, EcranBuffer);
}

// The pencil's point on the pixel just above the point; pixels off the frame,
// to the left or above as much as to the right or below, are left out.
// Each pencil pixel of Buffer is handed to Put with its address; counted in
// locals, which the compiler keeps in registers.
template <typename Put>
void PencilPixels(const TPoint& point, Put&& put) {
    for (uint16_t row = 0; row < kPencilRows; ++row)
        for (uint16_t column = 0; column < kPencilColumns; ++column) {
            const uint8_t c = Crayon[row][column];
            const auto x = static_cast<uint16_t>(point.X + column);
            const auto y = static_cast<uint16_t>(point.Y + row - kPencilRows);
            if (c != 0 && x < kScreenWidth && y < kScreenHeight) put(PixelAddress(x, y), c);
        }
}

void DrawPencil(const TPoint& point, Frame Buffer) {
    PencilPixels(point, [Buffer](uint16_t a, uint8_t c) { Buffer[a] = c; });
}

// Text whose glyph cells may reach past the bottom row: the rows below the
// frame are left out.
void WriteAboveTheBottom(uint16_t X, uint16_t Y, std::string_view Texte, uint8_t Coul) {
    for (size_t c = 0; c < Texte.size(); ++c)
        for (uint16_t dy = 0; dy < kGlyphHeight && Y + dy < kScreenHeight; ++dy)
            for (uint16_t dx = 0; dx < kGlyphWidth; ++dx)
                if (GlyphInk(Texte[c], dx, dy))
                    PutPixel(static_cast<uint16_t>(X + kGlyphWidth * c + dx),
                             static_cast<uint16_t>(Y + dy), Coul, EcranBuffer);
}

void SetUp() {
    Fill(0);
    SetPalette2(kDrawing, 0, 0, 63);
    SetPalette2(kPaper, 0, 0, 0);
    SetPalette2(kFlash, 63, 63, 63);
    SetPalette2(kFirstTexts, 63, 63, 0);
    SetPalette2(kClosingTexts, 63, 0, 63);
    SetPalette2(10, 40, 40, 40);
    SetPalette2(11, 42, 25, 0);
    SetPalette2(12, 42, 0, 0);
    SetPalette2(kSpark, 63, 63, 0);
    SetCouleurTexte(kFirstTexts);
    Loop = 0;
}

// "BONUS" from column 0 to 130, "TRACK" from 250 to 120: 131 frames.
void SlideIn() {
    while (!FinDeLaDemo && Loop <= 130) {
        Fill(0);
        EcritTexteXY(static_cast<uint16_t>(Loop), 110, "BONUS", EcranBuffer);
        EcritTexteXY(static_cast<uint16_t>(250 - Loop), 130, "TRACK", EcranBuffer);
        ShowTheFrame();
        ++Loop;
        EscapeTest();
    }
}

// Up to frame 339, without clearing: writing the words in 0 wipes their ink,
// in 4 brings it back. Hidden for 11 frames of 20, shown for 9.
void Blink() {
    EcritTexteXY(150, 5, "ET OUI IL A OSE...", EcranBuffer);
    while (!FinDeLaDemo && Loop < 340) {
        SetCouleurTexte(Loop % 20 <= 10 ? 0 : kFirstTexts);
        EcritTexteXY(130, 110, "BONUS", EcranBuffer);
        EcritTexteXY(120, 130, "TRACK", EcranBuffer);
        ShowTheFrame();
        ++Loop;
        EscapeTest();
    }
}

// Two entries a frame, 1131 frames. Neither Escape nor the stop flag ends it:
// any key does, and stays waiting for the fuse to read.
void PencilDraws() {
    SetCouleurTexte(kClosingTexts);
    // The drawing so far is kept on a paper of its own, each frame adding
    // the entries it reaches, all in one colour so that their order does not
    // matter; a frame is the paper with the pencil over it. After a frame is
    // shown EcranBuffer holds the frame shown before it (or, where the
    // platform takes copies, the frame just shown), whose block and content
    // are remembered: it is brought up to the paper instead of copied anew.
    std::vector<uint8_t> paperBlock(kFrameBlockBytes);
    const Frame paper = paperBlock.data();
    std::memset(paper, kPaper, kFrameBytes);
    int plotted = 0;  // entries 0..plotted - 1 are on the paper
    struct Held {
        const uint8_t* block = nullptr;
        int plotted = 0;  // the paper's entries it holds
        TPoint pencil{};
    };
    Held held[2];  // the frame composed last, then the one before
    const RebuiltFrames rebuilt;
    Loop = 0;
    while (!KeyPressed() && Loop < TrajectoireNbPoints) {
        for (; plotted <= Loop; ++plotted)
            PutPixel(Trajectoire[plotted].X, Trajectoire[plotted].Y, kDrawing, paper);
        const Held* was = held[0].block == EcranBuffer   ? &held[0]
                          : held[1].block == EcranBuffer ? &held[1]
                                                         : nullptr;
        const TPoint& pencil = Trajectoire[Loop];
        ComposePencilFrame(
            EcranBuffer, paper,
            was ? std::span<const TPoint>(Trajectoire + was->plotted, Trajectoire + plotted)
                : std::span<const TPoint>(),
            pencil, was ? &was->pencil : nullptr);
        held[1] = held[0];
        held[0] = Held{EcranBuffer, plotted, pencil};
        ShowTheFrame();
        Loop += 2;
    }
}

// The whole drawing at once, the boast, and a hold that any key cuts short.
void FinishedDrawing() {
    if (KeyPressed()) return;
    Fill(kPaper);
    PlotDrawing(TrajectoireNbPoints - 1);
    CopyPage(EcranBuffer, EcranVRAM);
    EcritTexteXY(10, 10, "REGLE NUMERO UN : ", EcranBuffer);
    EcritTexteXY(10, 30, "UN CODER CODE - IL NE GRAPH PAS", EcranBuffer);
    EcritTexteXY(200, 50, "JAMAIS !", EcranBuffer);
    EcritTexteXY(75, 175, "CETTE SCENE EST REALISEE", EcranBuffer);
    // Its glyph cells end on row 200, one below the frame.
    WriteAboveTheBottom(191, 190, "SANS GRAPHISTE", kClosingTexts);
    ShowTheFrame();
    for (k = 1; !KeyPressed() && k <= kHoldRetraces; ++k) AttendEcran();
    EscapeTest();
}

// The drawing loses its last entry each frame, from the fuse's free end
// (entry 2261) back to where it meets the stick (2098), with a spark there.
void FuseBurns() {
    // Every frame starts by filling all of EcranBuffer: shown by a swap.
    const RebuiltFrames rebuilt;
    Loop = 1;
    while (!FinDeLaDemo && Loop <= kFuseFrames) {
        Fill(0);
        const int q = TrajectoireNbPoints - static_cast<int>(Loop);
        PlotDrawing(q);
        const int vx = Random(200) - 100;
        const int vy = Random(200) - 100;
        const int vie = Random(30) + 30;
        MP_CreeParticule(static_cast<uint16_t>(100 * Trajectoire[q].X),
                         static_cast<uint16_t>(100 * Trajectoire[q].Y), static_cast<int16_t>(vx),
                         static_cast<int16_t>(vy), static_cast<int8_t>(vie), 1, kSpark);
        MP_MouvementParticules();
        MP_AfficheParticules();
        ShowTheFrame();
        ++Loop;
        EscapeTest();
    }
}

// The flash always shows; its fade is a palette change alone, over 64 retraces.
void FlashAndFade() {
    Fill(kFlash);
    ShowTheFrame();
    Loop = 0;
    while (!FinDeLaDemo && Loop < kFadeSteps) {
        const auto v = static_cast<uint8_t>(63 - Loop);
        SetPalette2(kFlash, v, v, v);
        AttendEcran();
        ++Loop;
        EscapeTest();
    }
}

}  // namespace

void ComposePencilFrame(Frame Target, const uint8_t* Paper, std::span<const TPoint> NewEntries,
                        const TPoint& Pencil, const TPoint* HeldPencil) {
    if (!HeldPencil) {
        CopyPage(Paper, Target);
    } else {
        PencilPixels(*HeldPencil, [&](uint16_t a, uint8_t) { Target[a] = Paper[a]; });
        for (const TPoint& e : NewEntries) PutPixel(e.X, e.Y, kDrawing, Target);
    }
    DrawPencil(Pencil, Target);
}

void DoBt() {
    SetUp();
    SlideIn();
    Blink();
    PencilDraws();
    FinishedDrawing();
    FuseBurns();
    FlashAndFade();
}

}  // namespace quexal
