/*
 * Checks the senfout scene, in which pens trace three words point by point while a fountain, jets
 * and fireworks throw particles. After Start, most tests skip the scene's own loop: they set the
 * global Loop to a frame number, call EmitParticles or DrawWords directly, and read the result
 * from the particle pool or from EcranBuffer. Word drawing is compared byte for byte with a simple
 * reference that redraws every entry from the first. The last two tests run the whole scene
 * through Play to look at the palette it leaves and at how it ends.
 */
#include "scenes/senfout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/vars.h"
#include "graphics/mode13h.h"
#include "graphics/real48.h"
#include "particles/motpart.h"
#include "particles/trajfout.h"
#include "particles/trajon.h"
#include "particles/trajsen.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kSpace = 32;

class ParticleWords : public ShowHarness {
protected:
    void TearDown() override {
        // The pool is emptied while the harness is still up, so particles left by one test can't
        // be counted in the next.
        MP_LibereSysPart();
        ShowHarness::TearDown();
    }
    // The particles frame Loop adds, oldest first.
    std::vector<TParticule> EmittedAt(int32_t loop) {
        // Without emptying the pool first, the result would mix in particles that earlier calls
        // added.
        MP_LibereSysPart();
        Loop = loop;
        senfout::EmitParticles();
        return LiveParticles();
    }
};

void ExpectWithin(int value, int lo, int hi, const char* what) {
    EXPECT_GE(value, lo) << what;
    EXPECT_LE(value, hi) << what;
}

enum Kind { kPen, kFountain, kJet, kFirework };
// Colour is the only mark telling which emitter a particle came from. An unexpected colour such as
// 108 fails the test but still counts as a firework, so the caller runs on.
Kind KindOf(uint8_t coul) {
    if (coul == 101) return kPen;
    if (coul >= 102 && coul <= 104) return kFountain;
    if (coul >= 105 && coul <= 107) return kJet;
    EXPECT_TRUE(coul >= 109 && coul <= 162) << int{coul};
    return kFirework;
}

TEST_F(ParticleWords, EachStageStartsOnItsFrame) {
    Start();
    struct Case {
        int32_t loop;
        int pens, fountain, jets, fireworks;
    };
    // The pens spark on even frames only. The fountain joins at 251 and the jets at 501. Bursts
    // come at remainders 0 and 45 of Loop by 70 (770 and 840, 815 and 885), but not yet at 700 or
    // 745, which have the same remainders.
    const Case cases[] = {
        {0, 3, 0, 0, 0},    {1, 0, 0, 0, 0},    {250, 3, 0, 0, 0},  {251, 0, 4, 0, 0},
        {500, 3, 4, 0, 0},  {501, 0, 4, 6, 0},  {700, 3, 4, 6, 0},  {745, 0, 4, 6, 0},
        {750, 3, 4, 6, 0},  {770, 3, 4, 6, 50}, {815, 0, 4, 6, 50}, {840, 3, 4, 6, 50},
        {885, 0, 4, 6, 50}, {886, 3, 4, 6, 0},  {1999, 0, 4, 6, 0},
    };
    for (const Case& c : cases) {
        std::map<Kind, int> count;
        for (const TParticule& p : EmittedAt(c.loop)) ++count[KindOf(p.Coul)];
        // Indexing the map gives 0 for a kind that emitted nothing, so absent emitters are checked
        // too.
        EXPECT_EQ(count[kPen], c.pens) << "frame " << c.loop;
        EXPECT_EQ(count[kFountain], c.fountain) << "frame " << c.loop;
        EXPECT_EQ(count[kJet], c.jets) << "frame " << c.loop;
        EXPECT_EQ(count[kFirework], c.fireworks) << "frame " << c.loop;
    }
}

TEST_F(ParticleWords, PenSparksFollowEachWordAndStartAgainFromItsFirstEntry) {
    Start();
    struct Case {
        int32_t loop;
        int on, sen, fout;  // the entry each word's spark leaves from
    };
    // Each word's spark wraps at its own length: 766, 1070 and 1489 entries. Frame 1490 thus
    // expects 1490 - 766 = 724, 1490 - 1070 = 420 and 1490 - 1489 = 1. All frames are even, as the
    // pens are silent on odd ones.
    const Case cases[] = {
        {0, 0, 0, 0},         {2, 2, 2, 2},           {764, 764, 764, 764}, {766, 0, 766, 766},
        {1070, 304, 0, 1070}, {1488, 722, 418, 1488}, {1490, 724, 420, 1},
    };
    const TPoint* tables[] = {TrajecOn, Trajecsen, TrajecFout};
    for (const Case& c : cases) {
        const auto sparks = EmittedAt(c.loop);  // the pens' come first
        ASSERT_GE(sparks.size(), 3u);
        const int entries[] = {c.on, c.sen, c.fout};
        for (int w = 0; w < 3; ++w) {
            const TParticule& s = sparks[static_cast<size_t>(w)];
            EXPECT_EQ(s.Coul, 101);
            // Particle positions are in hundredths of a pixel, while the tables hold whole pixels.
            EXPECT_EQ(s.X, 100 * tables[w][entries[w]].X) << "frame " << c.loop << " word " << w;
            EXPECT_EQ(s.Y, 100 * tables[w][entries[w]].Y) << "frame " << c.loop << " word " << w;
            ExpectWithin(s.VX, -50, 49, "VX");
            ExpectWithin(s.VY, -49, 50, "VY");
            ExpectWithin(s.Vie, 30, 99, "Vie");
            EXPECT_EQ(s.Gravite, 2);
        }
    }
}

TEST_F(ParticleWords, FountainJetsAndFireworksLeaveFromTheirPlaces) {
    Start();
    // From 751 on the fountain and jets run on every frame, and the range holds several bursts of
    // both kinds.
    for (int32_t loop = 751; loop < 1200; ++loop) {
        const auto emitted = EmittedAt(loop);
        std::set<uint16_t> burstX;
        int jet = 0, fireworks = 0;
        uint8_t firstColour = 0;
        for (const TParticule& p : emitted) {
            SCOPED_TRACE("frame " + std::to_string(loop));
            switch (KindOf(p.Coul)) {
                case kPen: break;
                case kFountain:
                    EXPECT_EQ(p.X % 100, 0);
                    ExpectWithin(p.X, 25000, 25900, "X");
                    EXPECT_EQ(p.Y, 19500);
                    ExpectWithin(p.VY, -149, -100, "VY");
                    ExpectWithin(p.Vie, 50, 99, "Vie");
                    EXPECT_EQ(p.Gravite, 2);
                    break;
                case kJet: {
                    // The jets cycle through three colours, 60 frames apart in a swing of 180
                    // frames. At frame 900 the phases 900, 960 and 1020 give VX 110, -55 and -55.
                    const int32_t s = loop + 60 * (jet % 3);
                    EXPECT_EQ(p.Coul, 105 + jet % 3);
                    EXPECT_EQ(p.VX, Round(std::cos(s * kPi / 90.0) * 110.0));
                    ExpectWithin(p.X, 7000, 7900, "X");
                    EXPECT_EQ(p.Y, 19900);
                    ExpectWithin(p.VY, -109, -90, "VY");
                    ExpectWithin(p.Vie, 15, 64, "Vie");
                    EXPECT_EQ(p.Gravite, -1);
                    ++jet;
                    break;
                }
                case kFirework: {
                    // The two kinds of burst never share a frame, so the frame number alone tells
                    // which centre to expect.
                    const bool a = loop % 70 == 0;
                    EXPECT_EQ(p.Y, a ? 5000 : 4000);
                    const int offset = p.X - (a ? 16000 : 5000);  // 0, 10, ... 40 pixels
                    EXPECT_EQ(offset % 1000, 0);
                    ExpectWithin(offset, 0, 4000, "X");
                    burstX.insert(p.X);
                    if (fireworks == 0) firstColour = p.Coul;
                    // 25 sparks in c, then 25 in c + 20
                    EXPECT_EQ(p.Coul, firstColour + (fireworks < 25 ? 0 : 20));
                    ExpectWithin(p.VX, -60, 59, "VX");
                    ExpectWithin(p.VY, -99, -40, "VY");
                    ExpectWithin(p.Vie, 70, 89, "Vie");
                    ++fireworks;
                    break;
                }
            }
        }
        EXPECT_LE(burstX.size(), 1u) << "one centre a burst, frame " << loop;
        if (fireworks) {
            // The second half of a burst uses c + 20, so c up to 141 keeps it at 161 or below,
            // inside the ramp that ends at 162.
            EXPECT_LE(firstColour, 141);
        }
    }
}

TEST_F(ParticleWords, WordsGrowOneEntryAFrameTwoPixelsWideInAFlowingRamp) {
    Start();
    const struct {
        const TPoint* t;
        int n;
    } words[] = {{TrajecOn, TrajecOnNbPoints},
                 {Trajecsen, TrajecsenNbPoints},
                 {TrajecFout, TrajecFoutNbPoints}};
    // Frame 0: entry 0 of each word at X and X + 1, colour 1.
    std::memset(EcranBuffer, 0, kFrameBytes);
    Loop = 0;
    senfout::DrawWords();
    int inked = 0;
    for (uint32_t b = 0; b < kFrameBytes; ++b) inked += EcranBuffer[b] != 0;
    // Three words with two pixels each; this also shows that their first entries don't overlap.
    EXPECT_EQ(inked, 6);
    for (const auto& w : words) {
        EXPECT_EQ(GetPixel(w.t[0].X, w.t[0].Y, EcranBuffer), 1);
        EXPECT_EQ(GetPixel(static_cast<uint16_t>(w.t[0].X + 1), w.t[0].Y, EcranBuffer), 1);
    }
    // Later: entries up to Loop, coloured (Loop + p / 2) % 100 + 1; the
    // newest entry of each word, at X + 1, is drawn last.
    for (int32_t loop : {1, 500, 765, 1069, 1488, 1999}) {
        std::memset(EcranBuffer, 0, kFrameBytes);
        Loop = loop;
        senfout::DrawWords();
        for (const auto& w : words) {
            // Unlike the sparks, the words don't start again: past its last entry a word stays
            // complete, and only its colours go on flowing.
            const int last = std::min(w.n - 1, static_cast<int>(loop));
            const TPoint& p = w.t[last];
            // At frame 500 with last = 500 this is (500 + 250) % 100 + 1 = 51.
            EXPECT_EQ(GetPixel(static_cast<uint16_t>(p.X + 1), p.Y, EcranBuffer),
                      (loop + last / 2) % 100 + 1)
                << "frame " << loop;
            if (last + 1 < w.n) {
                // The next entry is not drawn yet, unless the pen comes back to it.
                bool drawn = false;
                const TPoint& next = w.t[last + 1];
                // An earlier entry covers the pixel either at its X or at its X + 1, so both
                // columns are searched.
                for (int q = 0; q <= last; ++q)
                    drawn |= (w.t[q].X == next.X || w.t[q].X + 1 == next.X) && w.t[q].Y == next.Y;
                if (!drawn) {
                    EXPECT_EQ(GetPixel(next.X, next.Y, EcranBuffer), 0);
                }
            }
        }
    }
}

// The words of frame loop as the plain loops draw them over a background
// that is not black: every entry 0..loop of each word at X and then, for all
// three words again, at X + 1.
std::vector<uint8_t> PlainWords(int32_t loop) {
    const struct {
        const TPoint* t;
        int n;
    } words[] = {{TrajecOn, TrajecOnNbPoints},
                 {Trajecsen, TrajecsenNbPoints},
                 {TrajecFout, TrajecFoutNbPoints}};
    std::vector<uint8_t> frame(kFrameBlockBytes);
    // Neighbouring bytes always differ in this pattern, so a background pixel that DrawWords
    // cleared or shifted shows up in the comparison.
    for (uint32_t b = 0; b < kFrameBytes; ++b) frame[b] = static_cast<uint8_t>(b * 7 + 200);
    // The column loop must be outermost: where strokes cross, the X + 1 pass of any word
    // overwrites the X pass of all three. With loop = -1 no entry is drawn and the background is
    // returned as it is.
    for (uint16_t column = 0; column <= 1; ++column)
        for (const auto& w : words)
            for (int p = 0; p <= std::min(w.n - 1, static_cast<int>(loop)); ++p)
                PutPixel(static_cast<uint16_t>(w.t[p].X + column), w.t[p].Y,
                         static_cast<uint8_t>((loop + p / 2) % 100 + 1), frame.data());
    return frame;
}

void ExpectPlainWords(int32_t loop) {
    const std::vector<uint8_t> expected = PlainWords(loop);
    for (uint32_t b = 0; b < kFrameBytes; ++b) EcranBuffer[b] = static_cast<uint8_t>(b * 7 + 200);
    Loop = loop;
    senfout::DrawWords();
    // A failed ASSERT leaves only this helper, so the caller's loop goes on to its other frames.
    ASSERT_EQ(std::memcmp(EcranBuffer, expected.data(), kFrameBytes), 0) << "frame " << loop;
}

// Every frame the scene plays and a few past it, in order.
TEST_F(ParticleWords, WordsEqualThePlainLoopsOnEveryFrame) {
    Start();
    for (int32_t loop = 0; loop <= 2100; ++loop) ExpectPlainWords(loop);
}

// The words keep what earlier frames drew: frames asked out of order, again,
// or far apart, as a replay from the start or a test asks them, draw the same.
TEST_F(ParticleWords, WordsEqualThePlainLoopsInAnyOrderOfFrames) {
    Start();
    // The list steps back, repeats 6, jumps far ahead, crosses the ends of two words at 766 and
    // 1489, and includes -1, where nothing may be drawn.
    for (int32_t loop : {2100, 0, 7, 6, 6, 1500, 1501, 300, -1, 1, 765, 766, 1488, 1489, 0})
        ExpectPlainWords(loop);
}

TEST_F(ParticleWords, ProgramsItsRampsAndLeavesTheBackgroundAlone) {
    Start();
    // Entries 0 and 108 lie outside the scene's ramps; they get marker values here that must still
    // be there after one frame.
    SetPalette2(0, 1, 2, 3);
    SetPalette2(108, 4, 5, 6);
    Play(DoSenfout, 1);
    const std::map<int, std::array<int, 3>> expected = {
        {0, {1, 2, 3}},      {1, {60, 60, 10}},   {50, {60, 11, 10}},  {51, {60, 10, 10}},
        {100, {60, 59, 10}}, {101, {63, 63, 63}}, {102, {63, 15, 63}}, {103, {40, 10, 40}},
        {104, {20, 5, 20}},  {105, {30, 63, 10}}, {106, {10, 63, 30}}, {107, {15, 63, 15}},
        {108, {4, 5, 6}},    {109, {10, 63, 63}}, {162, {10, 10, 63}},
    };
    for (const auto& [index, rgb] : expected) EXPECT_EQ(DacEntry(index), rgb) << index;
}

TEST_F(ParticleWords, LeavesThePoolEmptyHoweverItEnds) {
    struct Case {
        const char* how;
        std::vector<ScriptedKey> keys;
        uint16_t duree;
        bool finDeLaDemo;
    };
    // The keys come at 900, when all the emitters have started, so the pool has live particles to
    // release.
    const Case cases[] = {
        {"its last frame", {}, 300, false},
        {"Space", {{900, kSpace}}, 2000, false},
        {"Escape", {{900, kEscape}}, 2000, true},
    };
    for (const Case& c : cases) {
        Start(c.keys);
        Play(DoSenfout, c.duree);
        EXPECT_TRUE(LiveParticles().empty()) << c.how;
        EXPECT_EQ(FinDeLaDemo, c.finDeLaDemo) << c.how;
        // Far fewer than the 2000 frames asked for, which shows that the key really cut the scene
        // short.
        EXPECT_LT(shots.size(), 1000u) << c.how;
        // Each case needs a fresh Start, so the fixture is torn down by hand. The framework calls
        // TearDown once more after the last case, so it must bear running twice in a row.
        TearDown();
    }
}

}  // namespace
}  // namespace quexal
