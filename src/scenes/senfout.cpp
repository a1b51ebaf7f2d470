// On black, "On s'en fout !" is handwritten point by point in flowing fire
// colours, white sparks flying off the pens; then a purple fountain at the
// bottom right, three swaying green jets at the bottom left, and fireworks
// bursting in cyan and blue over the words.
#include "scenes/senfout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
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

// Every pixel the words ever write, as one table worked out once. At a
// frame, entry p of word w takes ramp offset p / 2 % 100, and X + 1 is
// written after X for all words: pixel A ends with the colour of A - 1 where
// some word has drawn A - 1, else with that of A. The addresses are kept in
// the order they are first drawn, so that a frame's are a prefix; each is
// written with its two pixels at once, and where A - 1 comes before A, pixel A
// is then set again from A - 1 (a second prefix, by the frame A comes).
struct WordPixels {
    std::vector<uint16_t> address;  // in the order first drawn; on screen, so X + 1 < 64000
    std::vector<int32_t> from;      // [i], the frame address i is first drawn
    std::array<std::vector<uint16_t>, std::size(kWords)> index;  // [w][p] into address
    std::vector<uint16_t> fixAddress;                            // pixels A set again, ...
    std::vector<uint16_t> fixFrom;                               // ... from the index of A - 1, ...
    std::vector<int32_t> fixAfter;  // ... once index of A is drawn (increasing)
};

uint8_t RampOffset(int32_t p) { return static_cast<uint8_t>((p / 2) % kRampLength); }

const WordPixels& Pixels() {
    static const WordPixels pixels = [] {
        WordPixels t;
        // indexOf[a]: the index of address a, kNone where no word draws it.
        // Entry p of every word, p by p, meets the addresses in the order
        // first drawn.
        constexpr uint16_t kNone = 0xFFFF;
        std::vector<uint16_t> indexOf(kFrameBlockBytes, kNone);
        int32_t longest = 0;
        for (const Word& word : kWords) longest = std::max(longest, word.count);
        for (int32_t p = 0; p < longest; ++p)
            for (const Word& word : kWords) {
                if (p >= word.count) continue;
                const uint16_t a = PixelAddress(word.points[p].X, word.points[p].Y);
                if (indexOf[a] != kNone) continue;
                indexOf[a] = static_cast<uint16_t>(t.address.size());
                t.address.push_back(a);
                t.from.push_back(p);
            }
        for (size_t w = 0; w < std::size(kWords); ++w)
            for (int32_t p = 0; p < kWords[w].count; ++p)
                t.index[w].push_back(
                    indexOf[PixelAddress(kWords[w].points[p].X, kWords[w].points[p].Y)]);
        // By index of A, so by the frame A is first drawn.
        for (size_t j = 0; j < t.address.size(); ++j) {
            const uint16_t a = t.address[j];
            const uint16_t before = a == 0 ? kNone : indexOf[a - 1u];
            if (before == kNone || before > j) continue;
            t.fixAddress.push_back(a);
            t.fixFrom.push_back(before);
            t.fixAfter.push_back(t.from[j]);
        }
        return t;
    }();
    return pixels;
}

// What the frames so far have drawn, brought up to a frame's entries a word
// at a time: entries only ever join as Loop grows; an earlier Loop starts
// again from nothing.
struct DrawnPixels {
    int32_t loop = -1;                                        // the frame brought up to
    std::array<int32_t, std::size(kWords)> done{-1, -1, -1};  // each word's last entry applied
    std::vector<uint8_t> offset;  // [index], kNotDrawn where no word has drawn it
    std::vector<int8_t> word;     // [index], the last word that has drawn it
};
constexpr uint8_t kNotDrawn = 0xFF;
DrawnPixels Drawn;

void BringUp(const WordPixels& pixels, int32_t loop) {
    if (loop < Drawn.loop || Drawn.offset.empty()) {
        Drawn.loop = -1;
        Drawn.done.fill(-1);
        Drawn.offset.assign(pixels.address.size(), kNotDrawn);
        Drawn.word.assign(pixels.address.size(), -1);
    }
    Drawn.loop = loop;
    for (size_t w = 0; w < std::size(kWords); ++w) {
        const int32_t last = std::min(kWords[w].count - 1, loop);
        for (int32_t p = Drawn.done[w] + 1; p <= last; ++p) {
            const uint16_t i = pixels.index[w][static_cast<size_t>(p)];
            if (static_cast<int>(w) < Drawn.word[i]) continue;
            Drawn.word[i] = static_cast<int8_t>(w);
            Drawn.offset[i] = RampOffset(p);
        }
        Drawn.done[w] = std::max(Drawn.done[w], last);
    }
}

}  // namespace

// Entries 0..Loop of each word, at X and X + 1; entry p takes ramp entry
// (Loop + p / 2) % 100 + 1, so the colour pattern moves back along the
// word by two entries a frame.
void DrawWords() {
    const int32_t loop = Loop;
    const Frame buffer = EcranBuffer;
    const WordPixels& pixels = Pixels();
    BringUp(pixels, loop);
    // pair[o]: two pixels of colour (loop + o) % 100 + 1, for every offset o.
    std::array<uint16_t, kRampLength> pair{};
    std::array<uint8_t, kRampLength> colour{};
    for (int32_t o = 0; o < kRampLength; ++o) {
        colour[static_cast<size_t>(o)] = static_cast<uint8_t>((loop + o) % kRampLength + 1);
        pair[static_cast<size_t>(o)] =
            static_cast<uint16_t>(0x0101u * colour[static_cast<size_t>(o)]);
    }
    const uint16_t* address = pixels.address.data();
    const uint8_t* offset = Drawn.offset.data();
    const auto drawn = static_cast<size_t>(
        std::upper_bound(pixels.from.begin(), pixels.from.end(), loop) - pixels.from.begin());
    for (size_t i = 0; i < drawn; ++i) std::memcpy(buffer + address[i], &pair[offset[i]], 2);
    const auto fixes =
        static_cast<size_t>(std::upper_bound(pixels.fixAfter.begin(), pixels.fixAfter.end(), loop) -
                            pixels.fixAfter.begin());
    const uint16_t* fixAddress = pixels.fixAddress.data();
    const uint16_t* fixFrom = pixels.fixFrom.data();
    for (size_t f = 0; f < fixes; ++f) buffer[fixAddress[f]] = colour[offset[fixFrom[f]]];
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
