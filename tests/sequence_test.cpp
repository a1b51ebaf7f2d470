#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "capture_outputs.h"
#include "core/frame.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "sequence/quexal.h"
#include "show_harness.h"

namespace quexal {
namespace {

constexpr uint8_t kEsc = 27, kSpace = 32, kEnter = 13;
constexpr uint8_t kUp = 0xC8, kLeft = 0xCB, kF1 = 0xBB, kF10 = 0xC4;

using SharedState = ShowHarness;

TEST_F(SharedState, TablesHoldTheSineAndCosineOfEveryDegree) {
    Start();
    EXPECT_EQ(SinTab[0], 0.0);
    EXPECT_EQ(CosTab[0], 1.0);
    EXPECT_NEAR(SinTab[90], 1.0, 1e-12);
    EXPECT_NEAR(CosTab[180], -1.0, 1e-12);
    EXPECT_NEAR(SinTab[270], -1.0, 1e-12);
    EXPECT_NEAR(SinTab[30], 0.5, 1e-11);
    EXPECT_NEAR(CosTab[359], 0.9998476951563913, 1e-11);
}

// One refresh of a whole show, without its pixels (a show is ~9000 of them).
struct Line {
    uint64_t refresh;
    double timeMs;
    int step;  // as FrameStep files it
    int32_t loop;
    bool graphics;
    uint64_t screenHash;
};

// The whole show through Quexal on a headless display with a key script. Keeps
// a line per refresh and the screens of the farewell.
struct Show {
    explicit Show(std::vector<ScriptedKey> keys, uint32_t seed = 1)
        : display(std::move(keys), [this](const RefreshRecord& r) {
              const int step = FrameStep(r);
              lines.push_back({r.refresh, r.timeMs, step, r.loop, r.graphics, HashScreen(r)});
              if (step == kFarewellStep && r.graphics) {
                  if (farewell.empty()) farewellFromMs = r.timeMs;
                  farewell.emplace_back(r.vram, r.vram + kFrameBytes);
                  farewellDacs.emplace_back(r.dac, r.dac + 768);
              }
          }) {
        exitCode = Quexal(display, seed);
        display.Finish();
    }

    // Copies to video memory made during a step.
    uint64_t Frames(int step) const { return display.Stats()[static_cast<size_t>(step)].frames; }
    bool Appears(int step) const {
        for (const Line& l : lines)
            if (l.step == step) return true;
        return false;
    }

    HeadlessDisplay display;
    std::vector<Line> lines;
    std::vector<std::vector<uint8_t>> farewell;
    std::vector<std::vector<uint8_t>> farewellDacs;
    double farewellFromMs = -1;
    int exitCode = -1;
};

// What every show's timeline holds: refreshes 0, 1, 2... with steps that only
// go forward; within a timed step Loop only grows; the farewell last, with no
// Loop.
void ExpectAWellFormedTimeline(const Show& show) {
    ASSERT_FALSE(show.lines.empty());
    int lastStep = 1;
    int32_t lastLoop = -1;
    for (size_t n = 0; n < show.lines.size(); ++n) {
        const Line& l = show.lines[n];
        SCOPED_TRACE("refresh " + std::to_string(n));
        ASSERT_EQ(l.refresh, n);
        ASSERT_GE(l.step, 1);  // even refresh 0: InitVars does not wait
        ASSERT_LE(l.step, kFarewellStep);
        ASSERT_GE(l.step, lastStep);
        if (l.step != lastStep) lastLoop = -1;
        if (l.step == kFarewellStep) {
            EXPECT_EQ(l.loop, -1);
        } else if (l.step < kStepCount) {  // the bonus track counts its phases anew
            EXPECT_GE(l.loop, lastLoop);
        }
        lastStep = l.step;
        lastLoop = l.loop;
    }
    EXPECT_EQ(show.lines.back().step, kFarewellStep);
    EXPECT_FALSE(show.lines.back().graphics);  // text mode is back at the end
}

using Sequence = ::testing::Test;

TEST_F(Sequence, EscapeDuringTheFirstSceneEndsTheShowWithTheFarewell) {
    Show show({{3, kEsc}});
    ExpectAWellFormedTimeline(show);
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_FALSE(show.display.InGraphicsMode());
    EXPECT_EQ(show.farewell.size(), 49u);
    for (int s = 2; s <= kStepCount; ++s) {
        EXPECT_FALSE(show.Appears(s)) << "step " << s;
        EXPECT_EQ(show.Frames(s), 0u) << "step " << s;
    }
    // Frames copied at refreshes 1, 2, 3; the key of refresh 3 is read after the third.
    EXPECT_GE(show.Frames(1), 1u);
    EXPECT_LE(show.Frames(1), 3u);
    EXPECT_FALSE(show.display.KeyWaiting());
    // The frame after which Escape was read is shown a whole refresh, as its scene's.
    int32_t lastLoop = -2;
    for (const Line& l : show.lines)
        if (l.step == 1) lastLoop = l.loop;
    EXPECT_EQ(lastLoop, static_cast<int32_t>(show.Frames(1)) - 1);
}

TEST_F(Sequence, TheFirstRefreshBelongsToTheFirstScene) {
    Show show({{0, kEsc}});
    ExpectAWellFormedTimeline(show);
    EXPECT_EQ(show.lines[0].step, 1);
}

TEST_F(Sequence, SpaceEndsOnlyTheCurrentScene) {
    // Space at refresh 5 ends the first scene; Escape 7 refreshes later ends
    // the next one, which is shorter than any step's Duree.
    Show show({{5, kSpace}, {12, kEsc}});
    ExpectAWellFormedTimeline(show);
    EXPECT_GE(show.Frames(1), 1u);
    EXPECT_LE(show.Frames(1), 5u);
    EXPECT_GE(show.Frames(2), 1u);
    for (int s = 3; s <= kStepCount; ++s) EXPECT_EQ(show.Frames(s), 0u) << "step " << s;
    EXPECT_EQ(show.farewell.size(), 49u);
}

TEST_F(Sequence, OtherKeysChangeNothingButAreTakenFromTheQueue) {
    Show plain({{8, kEsc}});
    Show keyed({{1, kUp}, {2, kF10}, {3, 'x'}, {4, kEnter}, {4, kLeft}, {5, kF1}, {8, kEsc}});
    ExpectAWellFormedTimeline(keyed);
    ASSERT_EQ(keyed.lines.size(), plain.lines.size());
    for (size_t n = 0; n < plain.lines.size(); ++n) {
        SCOPED_TRACE("refresh " + std::to_string(n));
        EXPECT_EQ(keyed.lines[n].step, plain.lines[n].step);
        EXPECT_EQ(keyed.lines[n].loop, plain.lines[n].loop);
        EXPECT_EQ(keyed.lines[n].screenHash, plain.lines[n].screenHash);
    }
    // One key a frame, oldest first: six keys then Escape, all taken.
    EXPECT_FALSE(keyed.display.KeyWaiting());
}

TEST_F(Sequence, TheFarewellLineStaysUpForSevenHundredMilliseconds) {
    Show show({{0, kEsc}});
    ASSERT_EQ(show.exitCode, 0);
    // 700 ms at 70.086 Hz: 49 whole refreshes, then text mode returns 0.86 ms
    // into the fiftieth.
    ASSERT_EQ(show.farewell.size(), 49u);
    EXPECT_NEAR(show.display.ElapsedMs() - show.farewellFromMs, 700.0, 1e-6);
    EXPECT_EQ(show.Frames(kFarewellStep), 1u);

    // The line as the font writes it, in colour 1 on black.
    std::vector<uint8_t> want(kFrameBlockBytes, 0);
    ChargeFont("gfx\\alpha.pcx");
    SetCouleurTexte(1);
    EcritTexteXY(80, 82, "ARVAR ET A BIENTOT !", want.data());
    LibereFont();
    want.resize(kFrameBytes);

    for (size_t f = 0; f < show.farewell.size(); ++f) {
        SCOPED_TRACE("farewell refresh " + std::to_string(f));
        const std::vector<uint8_t>& screen = show.farewell[f];
        const std::vector<uint8_t>& dac = show.farewellDacs[f];
        EXPECT_EQ(std::vector<uint8_t>(dac.begin(), dac.begin() + 6),
                  (std::vector<uint8_t>{0, 0, 0, 40, 60, 53}));
        EXPECT_TRUE(screen == want);
        for (uint32_t a = 0; a < kFrameBytes; ++a) {
            if (!screen[a]) continue;
            const uint32_t x = a % 320, y = a / 320;
            ASSERT_EQ(screen[a], 1) << x << "," << y;
            ASSERT_TRUE(x >= 80 && x < 80 + 20 * 9 && y >= 82 && y <= 92) << x << "," << y;
        }
    }
}

TEST(Timeline, RefreshesBeginAtWholeMultiplesOfTheRefreshPeriodWithoutDrift) {
    std::vector<uint8_t> vram(kFrameBytes), dac(768);
    std::vector<double> times;
    std::string line9000;
    HeadlessDisplay display({}, [&](const RefreshRecord& r) {
        times.push_back(r.timeMs);
        if (r.refresh == 9000) line9000 = TimelineLine(r);
    });
    display.Attach(vram.data(), dac.data());
    for (int w = 0; w < 9001; ++w) display.WaitForRefresh();
    ASSERT_EQ(times.size(), 9001u);
    for (size_t n = 0; n < times.size(); ++n)
        ASSERT_NEAR(times[n], n * 1000 / 70.086, 1e-7) << "refresh " << n;
    EXPECT_EQ(line9000.substr(0, 16), "9000\t128413.663\t");
}

TEST(KeyboardQueue, HoldsFifteenKeysAndDropsTheSixteenth) {
    std::vector<ScriptedKey> keys;
    for (uint8_t c = 1; c <= 16; ++c) keys.push_back({0, c});
    keys.push_back({2, 99});
    HeadlessDisplay display(keys);
    std::vector<int> taken;
    while (display.KeyWaiting()) taken.push_back(display.TakeKey());
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    display.WaitForRefresh();
    EXPECT_FALSE(display.KeyWaiting());
    display.WaitForRefresh();
    ASSERT_TRUE(display.KeyWaiting());
    EXPECT_EQ(display.TakeKey(), 99);
}

using FrameProtocol = ShowHarness;

TEST_F(FrameProtocol, EscapeEndsTheShowSpaceTheSceneAndOtherKeysAreTakenOneAFrame) {
    struct Case {
        const char* what;
        std::vector<ScriptedKey> keys;
        int framesShown;
        bool showEnded;
    };
    const std::vector<Case> cases = {
        {"no key", {}, 20, false},
        {"Escape", {{3, kEsc}}, 3, true},
        {"Space", {{4, kSpace}}, 4, false},
        {"other keys", {{1, kUp}, {2, kF10}, {2, 'q'}, {3, kEnter}}, 20, false},
        {"one key a frame", {{1, kLeft}, {1, kF1}, {1, kSpace}}, 3, false},
        {"Space before Escape", {{2, kSpace}, {2, kEsc}}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.keys);
        Loop = 0;
        while (SceneRunning(20)) {
            std::memset(EcranBuffer, static_cast<uint8_t>(Loop + 1), kFrameBytes);
            ShowFrame(20);
        }
        EXPECT_EQ(FinDeLaDemo, c.showEnded);
        EXPECT_EQ(Loop, c.showEnded ? c.framesShown : 20);
        EXPECT_EQ(display->Stats()[0].frames, static_cast<uint64_t>(c.framesShown));
        Pause(1);
        display->Finish();
        // The frame of Loop L is copied in refresh L + 1 and shown until the next.
        ASSERT_EQ(shots.size(), static_cast<size_t>(c.framesShown + 1));
        for (int f = 0; f < c.framesShown; ++f) EXPECT_EQ(shots[f + 1].loop, f);
        const bool spaceBeforeEscape = c.keys.size() == 2 && c.keys[1].code == kEsc;
        EXPECT_EQ(display->KeyWaiting(), spaceBeforeEscape);
        TearDown();
    }
}

TEST_F(FrameProtocol, ACopyWithNoRefreshSinceThePreviousOneWaitsForTheNext) {
    Start();
    auto copy = [](uint8_t fill) {
        std::memset(EcranBuffer, fill, kFrameBytes);
        CopyPage(EcranBuffer, EcranVRAM);
    };
    copy(1);  // the first copy after the mode set: no wait
    EXPECT_EQ(display->RefreshCount(), 0u);
    copy(2);  // still refresh 0: waits for refresh 1
    EXPECT_EQ(display->RefreshCount(), 1u);
    AttendEcran();
    copy(3);  // a refresh began since the last copy: no wait
    EXPECT_EQ(display->RefreshCount(), 2u);
    CopyPage(EcranBuffer, FondBuffer);  // copies between buffers never wait
    CopyPage(FondBuffer, TxtBuffer);
    EXPECT_EQ(display->RefreshCount(), 2u);
    Pause(1);
    display->Finish();
    ASSERT_EQ(shots.size(), 3u);
    for (uint8_t s = 0; s < 3; ++s) {
        EXPECT_EQ(shots[s].vram.front(), s + 1);
        EXPECT_EQ(shots[s].vram.back(), s + 1);
    }
}

TEST(ShowProgress, ARefreshCarriesTheStepInProgressAndTheStepThatCopiedItsFrame) {
    std::vector<std::array<int, 3>> seen;  // step, loopStep, loop
    HeadlessDisplay display({}, [&seen](const RefreshRecord& r) {
        seen.push_back({r.step, r.loopStep, r.loop});
    });
    UsePlatform(display);
    InitVars(1);
    auto beginStep = [&display](int step) {
        display.StepBegins(step, kSequence[step - 1].scene);
        Loop = 0;
    };
    beginStep(1);
    ShowFrame(10);  // refresh 1: step 1, Loop 0
    ShowFrame(10);  // refresh 2: step 1, Loop 1
    beginStep(2);   // the last frame of step 1 stays up while step 2 composes
    ShowFrame(10);  // refresh 3: step 2, Loop 0
    Pause(1);
    FreeVars();
    display.Finish();
    const std::vector<std::array<int, 3>> want = {{1, 0, -1}, {1, 1, 0}, {2, 1, 1}, {2, 2, 0}};
    EXPECT_EQ(seen, want);
}

}  // namespace
}  // namespace quexal
