#include "scenes/bt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "core/vars.h"
#include "graphics/mode13h.h"
#include "particles/motpart.h"
#include "platform/platform.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kSpace = 32;

void PlayBt(uint16_t) { DoBt(); }

// What a run of the bonus track showed, phase by phase.
struct Phases {
    bool blinked = false;      // the line over the blinking words
    int pencilFrames = 0;      // frames with the pencil on them
    bool boasted = false;      // the magenta texts over the finished drawing
    int fuseFrames = 0;        // frames with a yellow spark
    bool endsWhite = false;    // the last frame shown is the flash
    std::array<int, 3> flash;  // entry 3 at the end
    bool finDeLaDemo = false;
    size_t refreshes = 0;
};

class BonusTrack : public ShowHarness {
protected:
    void TearDown() override {
        MP_LibereSysPart();
        ShowHarness::TearDown();
    }
    Phases PlayIt(std::vector<ScriptedKey> keys) {
        Start(std::move(keys));
        Play(PlayBt, 0);
        Phases run;
        for (const Shot& s : shots) {
            auto has = [&](uint8_t colour, int rowFrom = 0, int rowTo = 199) {
                return std::find(s.vram.begin() + rowFrom * 320, s.vram.begin() + (rowTo + 1) * 320,
                                 colour) != s.vram.begin() + (rowTo + 1) * 320;
            };
            run.blinked |= has(4, 5, 15);
            run.pencilFrames += has(11);
            run.boasted |= has(5);
            run.fuseFrames += has(45);
        }
        run.endsWhite = std::all_of(shots.back().vram.begin(), shots.back().vram.end(),
                                    [](uint8_t v) { return v == 3; });
        run.flash = DacEntry(3);
        run.finDeLaDemo = FinDeLaDemo;
        run.refreshes = shots.size();
        return run;
    }
};

// The phases take about 131 + 209 + 1131 + 181 + 165 + 64 refreshes.
constexpr uint64_t kInSlide = 50, kInPencil = 600, kInHold = 1500;

TEST_F(BonusTrack, EachPhaseFollowsItsOwnRulesForKeys) {
    struct Case {
        const char* what;
        std::vector<ScriptedKey> keys;
        bool blinked;
        bool wholePencil;
        bool boasted;
        int fuseFrames;
        bool faded;
        bool finDeLaDemo;
    };
    const Case cases[] = {
        {"no key", {}, true, true, true, 164, true, false},
        {"Space while the words slide: read and dropped",
         {{kInSlide, kSpace}},
         true,
         true,
         true,
         164,
         true,
         false},
        {"Escape while the words slide", {{kInSlide, kEscape}}, false, true, true, 0, false, true},
        {"another key while the pencil draws",
         {{kInPencil, 'x'}},
         true,
         false,
         false,
         164,
         true,
         false},
        {"Escape while the pencil draws",
         {{kInPencil, kEscape}},
         true,
         false,
         false,
         1,
         false,
         true},
        {"another key during the hold", {{kInHold, 'x'}}, true, true, true, 164, true, false},
        {"Escape during the hold", {{kInHold, kEscape}}, true, true, true, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Phases run = PlayIt(c.keys);
        EXPECT_EQ(run.blinked, c.blinked);
        if (c.wholePencil)
            EXPECT_EQ(run.pencilFrames, 1131);
        else
            EXPECT_LT(run.pencilFrames, 300);
        EXPECT_EQ(run.boasted, c.boasted);
        EXPECT_EQ(run.fuseFrames, c.fuseFrames);
        EXPECT_TRUE(run.endsWhite);  // the flash always shows
        EXPECT_EQ(run.flash, (c.faded ? std::array{0, 0, 0} : std::array{63, 63, 63}));
        EXPECT_EQ(run.finDeLaDemo, c.finDeLaDemo);
        EXPECT_TRUE(LiveParticles().size() < 60u);
        TearDown();
    }
}

TEST_F(BonusTrack, AKeyCutsTheHoldShort) {
    const size_t whole = PlayIt({}).refreshes;
    TearDown();
    const size_t cut = PlayIt({{kInHold, 'x'}}).refreshes;
    EXPECT_GT(whole, cut + 150) << "the hold lasts 179 retraces";
    EXPECT_NEAR(static_cast<double>(whole), 1880, 5);
}

TEST_F(BonusTrack, ThePencilsPointSitsJustAboveTheNewestPoint) {
    Start();
    Play(PlayBt, 0);
    for (int32_t loop : {340, 1000, 2000, 2260}) {
        const Shot& s = FrameWithLoop(loop);
        const TPoint& p = Trajectoire[loop];
        EXPECT_EQ(s.At(p.X, p.Y - 1), 10) << "point, entry " << loop;
        EXPECT_EQ(s.At(p.X + 10, p.Y - 13), 11) << "far end, entry " << loop;
        for (int q = 0; q <= loop; q += 97) {
            const uint8_t v = s.At(Trajectoire[q].X, Trajectoire[q].Y);
            EXPECT_TRUE(v == 1 || v >= 10) << "entry " << q << " at frame " << loop;
        }
        EXPECT_EQ(std::count(s.vram.begin(), s.vram.end(), 0), 0) << "black paper is 2";
    }
}

// Each frame of the pencil against the plain form: black paper, entries
// 0..Loop plotted anew, every pixel the same outside the pencil's 15 x 13
// box just above the newest entry.
TEST_F(BonusTrack, EveryPencilFrameIsTheWholeDrawingSoFar) {
    Start();
    Play(PlayBt, 0);
    std::vector<uint8_t> plain(kFrameBlockBytes);
    for (int32_t loop = 340; loop < TrajectoireNbPoints; loop += 2) {
        std::fill(plain.begin(), plain.begin() + kFrameBytes, uint8_t{2});
        for (int32_t q = 0; q <= loop; ++q)
            PutPixel(Trajectoire[q].X, Trajectoire[q].Y, 1, plain.data());
        const Shot& s = FrameWithLoop(loop);
        const TPoint& p = Trajectoire[loop];
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                if (x >= p.X && x < p.X + 15 && y >= p.Y - 13 && y < p.Y) continue;
                ASSERT_EQ(s.At(x, y), plain[static_cast<size_t>(320 * y + x)])
                    << "(" << x << ", " << y << ") at entry " << loop;
            }
    }
}

// A display that cannot show another block: the demo copies every frame
// into the one attached, and EcranBuffer keeps the frame just shown.
class CopyingDisplay final : public Platform {
public:
    explicit CopyingDisplay(HeadlessDisplay& display) : display_(display) {}
    void Attach(const uint8_t* vram, const uint8_t* dac) override { display_.Attach(vram, dac); }
    void SetGraphicsMode(bool on) override { display_.SetGraphicsMode(on); }
    uint64_t RefreshCount() override { return display_.RefreshCount(); }
    void WaitForRefresh() override { display_.WaitForRefresh(); }
    void StepBegins(int step, const char* scene) override { display_.StepBegins(step, scene); }
    void FrameCopied(int32_t loop) override { display_.FrameCopied(loop); }
    bool KeyWaiting() override { return display_.KeyWaiting(); }
    uint8_t TakeKey() override { return display_.TakeKey(); }
    void Wait(uint32_t ms) override { display_.Wait(ms); }

private:
    HeadlessDisplay& display_;
};

// The whole bonus track, every refresh, on a display given the frame by a
// swap of blocks and on one given copies.
TEST(BonusTrackFrames, AreTheSameWhetherThePlatformSwapsOrCopies) {
    auto play = [](bool swaps) {
        std::vector<std::vector<uint8_t>> frames;
        auto keep = [&](const RefreshRecord& r) {
            frames.emplace_back(r.vram, r.vram + kFrameBytes);
        };
        HeadlessDisplay display({}, keep);
        CopyingDisplay copying(display);
        if (swaps)
            UsePlatform(display);
        else
            UsePlatform(copying);
        InitVars(1);
        DoBt();
        AttendEcran();
        FreeVars();
        MP_LibereSysPart();
        return frames;
    };
    const auto swapped = play(true);
    const auto copied = play(false);
    ASSERT_EQ(swapped.size(), copied.size());
    for (size_t f = 0; f < swapped.size(); ++f)
        ASSERT_TRUE(swapped[f] == copied[f]) << "refresh " << f;
}

// A frame brought up in place against one composed afresh: the paper of
// random colours with entries added, the pencil moved by a step or across
// the frame, and pencils cut by every edge (also wrapping round 16 bits).
TEST(PencilFrame, BroughtUpInPlaceItIsTheFrameComposedAfresh) {
    std::mt19937 random(20261226);
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto point = [&] {
        const int kind = draw(0, 3);
        return TPoint{static_cast<uint16_t>(kind == 0 ? draw(0, 65535) : draw(0, 319)),
                      static_cast<uint16_t>(kind == 1 ? draw(0, 65535) : draw(0, 212))};
    };
    std::vector<uint8_t> paper(kFrameBlockBytes), kept(kFrameBlockBytes), fresh(kFrameBlockBytes);
    for (uint8_t& v : paper) v = static_cast<uint8_t>(draw(2, 3));
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const TPoint before = point();
        ComposePencilFrame(kept.data(), paper.data(), {}, before, nullptr);
        std::vector<TPoint> added(static_cast<size_t>(draw(0, 6)));
        for (TPoint& e : added)
            e = TPoint{static_cast<uint16_t>(draw(0, 319)), static_cast<uint16_t>(draw(0, 199))};
        for (const TPoint& e : added) PutPixel(e.X, e.Y, 1, paper.data());
        const TPoint after = draw(0, 1) ? point()
                                        : TPoint{static_cast<uint16_t>(before.X + draw(-1, 1)),
                                                 static_cast<uint16_t>(before.Y + draw(-1, 1))};
        ComposePencilFrame(kept.data(), paper.data(), added, after, &before);
        ComposePencilFrame(fresh.data(), paper.data(), {}, after, nullptr);
        ASSERT_TRUE(std::equal(kept.begin(), kept.begin() + kFrameBytes, fresh.begin()));
    }
}

TEST_F(BonusTrack, TheFuseBurnsFromItsFreeEndBackToTheStick) {
    Start();
    Play(PlayBt, 0);
    // Phase 5 counts from 1: its frames are the last ones with Loop 1..164.
    std::vector<const Shot*> fuse;
    for (const Shot& s : shots)
        if (std::count(s.vram.begin(), s.vram.end(), 45)) fuse.push_back(&s);
    ASSERT_EQ(fuse.size(), 164u);
    EXPECT_EQ(fuse.front()->loop, 1);
    EXPECT_EQ(fuse.back()->loop, 164);
    for (const Shot* s : {fuse.front(), fuse.back()}) {
        const int end = 2262 - s->loop;
        for (int q = 0; q < 2262; ++q) {
            const uint8_t v = s->At(Trajectoire[q].X, Trajectoire[q].Y);
            if (q <= end) {
                EXPECT_TRUE(v == 1 || v == 45) << "entry " << q << " at frame " << s->loop;
            }
        }
        // The spark leaves from the new end, less than a pixel a frame.
        const TPoint& p = Trajectoire[end];
        bool near = false;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) near |= s->At(p.X + dx, p.Y + dy) == 45;
        EXPECT_TRUE(near) << "frame " << s->loop;
    }
    // On the last frame the burnt fuse is gone but for the entry at the stick.
    const Shot& last = *fuse.back();
    int burnt = 0;
    for (int q = 2099; q < 2262; ++q) burnt += last.At(Trajectoire[q].X, Trajectoire[q].Y) == 0;
    EXPECT_GT(burnt, 100);
}

TEST_F(BonusTrack, TheLastLineOfTheBoastKeepsOffTheRowBelowTheFrame) {
    // Every glyph cell full of ink, down to its eleventh row.
    Start({{kInHold, kEscape}});
    UseFontSheet([](uint8_t, int, int) { return true; });
    std::memset(EcranBuffer + kFrameBytes, 0xAB, kFrameBlockBytes - kFrameBytes);
    Play(PlayBt, 0);
    EXPECT_TRUE(std::all_of(EcranBuffer + kFrameBytes, EcranBuffer + kFrameBlockBytes,
                            [](uint8_t v) { return v == 0xAB; }));
    const Shot* boast = nullptr;
    for (const Shot& s : shots)
        if (s.At(191, 199) == 5) boast = &s;
    ASSERT_NE(boast, nullptr) << "\"SANS GRAPHISTE\" reaches the last row";
    EXPECT_EQ(boast->At(191 + 14 * 9 - 1, 190), 5);
    EXPECT_NE(boast->At(191 + 14 * 9, 190), 5);
}

TEST_F(BonusTrack, ProgramsItsColoursAndLeavesTheBackgroundAlone) {
    Start({{kInPencil, kEscape}});
    SetPalette2(0, 7, 8, 9);
    Play(PlayBt, 0);
    const std::pair<int, std::array<int, 3>> expected[] = {
        {0, {7, 8, 9}},   {1, {0, 0, 63}},   {2, {0, 0, 0}},     {3, {63, 63, 63}},
        {4, {63, 63, 0}}, {5, {63, 0, 63}},  {10, {40, 40, 40}}, {11, {42, 25, 0}},
        {12, {42, 0, 0}}, {45, {63, 63, 0}},
    };
    for (const auto& [index, rgb] : expected) EXPECT_EQ(DacEntry(index), rgb) << index;
}

}  // namespace
}  // namespace quexal
