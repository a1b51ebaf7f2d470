// On black, "On s'en fout !" is handwritten point by point in flowing fire
// colours, white sparks flying off the pens; then a purple fountain at the
// bottom right, three swaying green jets at the bottom left, and fireworks
// bursting in cyan and blue over the words.
#include "scenes/senfout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/frame.h"
#include "core/random.h"
#include "core/vars.h"
#include "graphics/maths.h"
#include "graphics/mode13h.h"
#include "graphics/real48.h"
#include "particles/motpart.h"
#include "particles/trajfout.h"
#include "particles/trajon.h"
#include "particles/trajsen.h"
#include "scenes/scenes.h"

namespace quexal {

namespace senfout {

namespace {

struct Word {
    const TPoint* points;
    int count;
};
// Left to right, the phrase's three words.
constexpr Word kWords[] = {
    {TrajecOn, TrajecOnNbPoints},
    {Trajecsen, TrajecsenNbPoints},
    {TrajecFout, TrajecFoutNbPoints},
};

// The line's ramp runs yellow to red over 1..50 and back over 51..100.
constexpr int kRampLength = 100;
constexpr uint8_t kSparkWhite = 101;
constexpr uint8_t kFountain = 102;   // three purples, 102..104
constexpr uint8_t kJets = 105;       // three greens, 105..107
constexpr uint8_t kFireworks = 109;  // cyan to blue, 109..162

constexpr int32_t kFountainAfter = 250;
constexpr int32_t kJetsAfter = 500;
constexpr int32_t kFireworksAfter = 750;
constexpr int32_t kBurstPeriod = 70;
constexpr int kBurstSparks = 25;

// A particle from plain integers; every value the scene passes fits its field.
void P(int X, int Y, int VX, int VY, int Vie, int Gravite, int Coul) {
    MP_CreeParticule(static_cast<uint16_t>(X), static_cast<uint16_t>(Y), static_cast<int16_t>(VX),
                     static_cast<int16_t>(VY), static_cast<int8_t>(Vie),
                     static_cast<int8_t>(Gravite), static_cast<uint8_t>(Coul));
}

void ProgrammePalette() {
    for (k = 0; k < 50; ++k)
        SetPalette2(static_cast<uint8_t>(1 + k), 60, static_cast<uint8_t>(60 - k), 10);
    for (k = 0; k < 50; ++k)
        SetPalette2(static_cast<uint8_t>(51 + k), 60, static_cast<uint8_t>(10 + k), 10);
    SetPalette2(kSparkWhite, 63, 63, 63);
    SetPalette2(102, 63, 15, 63);
    SetPalette2(103, 40, 10, 40);
    SetPalette2(104, 20, 5, 20);
    SetPalette2(105, 30, 63, 10);
    SetPalette2(106, 10, 63, 30);
    SetPalette2(107, 15, 63, 15);
    for (k = 0; k < 54; ++k)
        SetPalette2(static_cast<uint8_t>(kFireworks + k), 10, static_cast<uint8_t>(63 - k), 63);
}

// Each draw is its own statement: the sparks take their random numbers in
// the order the arguments are written.
void PenSparks() {
    if (Loop % 2 != 0) return;
    for (const Word& w : kWords) {
        const TPoint& t = w.points[Loop % w.count];
        const int vx = Random(100) - 50;
        const int vy = 50 - Random(100);
        const int vie = Random(70) + 30;
        P(100 * t.X, 100 * t.Y, vx, vy, vie, 2, kSparkWhite);
    }
}

void Fountain() {
    if (Loop <= kFountainAfter) return;
    for (int s = 0; s < 4; ++s) {
        const int x = 100 * (Random(10) + 250);
        const int vx = Random(100) - 50;
        const int vy = -(Random(50) + 100);
        const int vie = Random(50) + 50;
        const int coul = Random(3) + kFountain;
        P(x, 19500, vx, vy, vie, 2, coul);
    }
}

// The sideways speed swings with a period of 180 frames, each jet a third of
// a period behind the one before; a negative pull speeds them up as they rise.
void Jets() {
    if (Loop <= kJetsAfter) return;
    for (int pass = 0; pass < 2; ++pass)
        for (int jet = 0; jet < 3; ++jet) {
            const int32_t s = Loop + 60 * jet;
            const int x = 100 * (Random(10) + 70);
            const int vx = Round(std::cos(s * kPi / 90.0) * 110.0);
            const int vy = -(Random(20) + 90);
            const int vie = Random(50) + 15;
            P(x, 19900, vx, vy, vie, -1, kJets + jet);
        }
}

// Fifty sparks from X plus 0, 10, 20, 30 or 40 pixels and Y (hundredths),
// in two colours twenty entries apart.
void Burst(int X, int Y) {
    const int kx = Random(5) * 1000;
    const int c = Random(33) + kFireworks;
    for (int colour : {c, c + 20})
        for (int s = 0; s < kBurstSparks; ++s) {
            const int vx = Random(120) - 60;
            const int vy = -(Random(60) + 40);
            const int vie = Random(20) + 70;
            P(kx + X, Y, vx, vy, vie, 2, colour);
        }
}

// A above the middle (columns 160..200, row 50) and B at the upper left
// (columns 50..90, row 40) take turns every 35 frames.
void Fireworks() {
    if (Loop <= kFireworksAfter) return;
    if (Loop % kBurstPeriod == 0) Burst(16000, 5000);
    if ((Loop + 25) % kBurstPeriod == 0) Burst(5000, 4000);
}

// A word's points as frame addresses with their ramp offsets, keeping only
// the points that the next one does not repeat, in order: a point that its
// successor repeats is overwritten by it straight away, so drawing it changes
// nothing. Worked out once.
// Kept as three arrays, so that a frame's points are a prefix of each, cut
// where the point reaches the frame's last entry, and its loop reads only
// the addresses and offsets.
struct WordTrace {
    std::vector<uint16_t> distinctPoint;    // p, < count - 1, point p + 1 elsewhere
    std::vector<uint16_t> distinctAddress;  // at column X
    std::vector<uint8_t> distinctOffset;    // p / 2 % 100
    std::vector<uint16_t> address;          // [p], at column X
};

uint8_t RampOffset(int32_t p) { return static_cast<uint8_t>((p / 2) % kRampLength); }

const WordTrace& TraceOf(size_t w) {
    static const auto traces = [] {
        std::array<WordTrace, std::size(kWords)> t;
        for (size_t n = 0; n < std::size(kWords); ++n) {
            const Word& word = kWords[n];
            for (int p = 0; p < word.count; ++p) {
                t[n].address.push_back(PixelAddress(word.points[p].X, word.points[p].Y));
                if (p > 0 && t[n].address[p] != t[n].address[p - 1]) {
                    t[n].distinctPoint.push_back(static_cast<uint16_t>(p - 1));
                    t[n].distinctAddress.push_back(t[n].address[p - 1]);
                    t[n].distinctOffset.push_back(RampOffset(p - 1));
                }
            }
        }
        return t;
    }();
    return traces[w];
}

}  // namespace

// Entries 0..Loop of each word, at X and X + 1; entry p takes ramp entry
// (Loop + p / 2) % 100 + 1, so the colour pattern moves back along the
// word by two entries a frame.
void DrawWords() {
    const int32_t loop = Loop;
    const Frame buffer = EcranBuffer;
    // colour[o] = (loop + o) % 100 + 1 for every offset o = p / 2 % 100.
    uint8_t colour[kRampLength];
    for (int32_t o = 0; o < kRampLength; ++o)
        colour[o] = static_cast<uint8_t>((loop + o) % kRampLength + 1);
    for (uint16_t column = 0; column <= 1; ++column)
        for (size_t w = 0; w < std::size(kWords); ++w) {
            const int16_t last =
                Min(static_cast<int16_t>(kWords[w].count - 1), static_cast<int16_t>(loop));
            if (last < 0) continue;
            const WordTrace& trace = TraceOf(w);
            // PutPixel(X + column, Y): the address at column X plus column, in 16 bits.
            auto plot = [&](uint16_t address, uint8_t offset) {
                buffer[static_cast<uint16_t>(address + column)] = colour[offset];
            };
            // The distinct points before entry last (the points increase).
            const size_t cut = static_cast<size_t>(std::lower_bound(trace.distinctPoint.begin(),
                                                                    trace.distinctPoint.end(),
                                                                    static_cast<uint16_t>(last)) -
                                                   trace.distinctPoint.begin());
            const uint16_t* address = trace.distinctAddress.data();
            const uint8_t* offset = trace.distinctOffset.data();
            for (size_t d = 0; d < cut; ++d) plot(address[d], offset[d]);
            plot(trace.address[static_cast<size_t>(last)], RampOffset(last));
        }
}

void EmitParticles() {
    PenSparks();
    Fountain();
    Jets();
    Fireworks();
}

}  // namespace senfout

void DoSenfout(uint16_t Duree) {
    using namespace senfout;
    ProgrammePalette();
    // Every frame starts by writing all of EcranBuffer: shown by a swap.
    const RebuiltFrames rebuilt;
    Loop = 0;
    while (SceneRunning(Duree)) {
        std::memset(EcranBuffer, 0, kFrameBytes);
        DrawWords();
        EmitParticles();
        MP_MouvementParticules();
        MP_AfficheParticules();
        ShowFrame(Duree);
    }
    MP_LibereSysPart();
}

}  // namespace quexal
