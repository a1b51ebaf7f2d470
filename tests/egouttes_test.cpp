#include "scenes/egouttes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/vars.h"
#include "frame_block.h"
#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "graphics/pcx.h"
#include "graphics/real48.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

using namespace egouttes;

constexpr uint8_t kEscape = 27;
constexpr uint8_t kSpace = 32;

// ---- The waterline ---------------------------------------------------------

// The table of one period against the cosine it stands for, at every wave
// position a scene of any length reaches (and a few before 0).
TEST(GouttesWaterline, TheTableGivesTheCosinesRoundingEverywhere) {
    for (int32_t n = -90; n <= 65535 + 90; ++n) {
        const auto plain = static_cast<int16_t>(Round(std::cos(n * kPi / 15.0) * 2.0) + 180);
        ASSERT_EQ(WaterlineTop(n), plain) << "wave position " << n;
    }
}

// ---- The ball --------------------------------------------------------------

TEST(GouttesBall, TurnsBackAtTheWindowsInnerEdges) {
    struct Case {
        Ball before;
        Ball after;
    };
    const Case cases[] = {
        {{230, 60, +1, +1}, {231, 61, +1, +1}},  // the first frame
        {{307, 30, +1, +1}, {308, 31, -1, +1}},  // right turn at column 308
        {{306, 30, +1, +1}, {307, 31, +1, +1}},
        {{153, 30, -1, -1}, {152, 29, +1, -1}},  // left turn at column 152
        {{154, 30, -1, -1}, {153, 29, -1, -1}},
        {{200, 65, +1, +1}, {201, 66, +1, -1}},  // bottom turn at row 66
        {{200, 64, +1, +1}, {201, 65, +1, +1}},
        {{200, 2, -1, -1}, {199, 1, -1, +1}},  // top turn at row 1
        {{200, 3, -1, -1}, {199, 2, -1, -1}},
        {{308, 66, -1, -1}, {307, 65, -1, -1}},  // leaving a corner
    };
    for (const Case& c : cases) {
        Balle = c.before;
        MoveBall();
        EXPECT_EQ(Balle.X, c.after.X) << "from " << c.before.X << "," << c.before.Y;
        EXPECT_EQ(Balle.Y, c.after.Y) << "from " << c.before.X << "," << c.before.Y;
        EXPECT_EQ(Balle.DX, c.after.DX) << "from " << c.before.X << "," << c.before.Y;
        EXPECT_EQ(Balle.DY, c.after.DY) << "from " << c.before.X << "," << c.before.Y;
    }
}

// ---- Bricks ----------------------------------------------------------------

struct GouttesBricks : ::testing::Test {
    FrameBlock shown;
    // Only the bricks listed stand; the wall is drawn as the last frame showed it.
    void Wall(std::initializer_list<std::pair<int, int>> standing) {
        for (auto& column : Briques)
            for (Brick& b : column) b = {false, 10};
        uint8_t colour = 10;
        for (auto [c, r] : standing) Briques[c][r] = {true, colour++};
        Balle = {0, 200, +1, +1};  // ball and paddle out of the window's way
        std::fill(shown.block.begin(), shown.block.end(), 0);
        DrawBrickGame(shown.f);
    }
    std::set<std::pair<int, int>> Fallen(std::initializer_list<std::pair<int, int>> were) const {
        std::set<std::pair<int, int>> fallen;
        for (auto [c, r] : were)
            if (!Briques[c][r].Vivante) fallen.insert({c, r});
        return fallen;
    }
    // The ball climbs (DY = -1) towards the standing bricks until one falls;
    // the corner row at which that happened, or -1 when none fell by row 1.
    int RowOfHit(Ball start, std::initializer_list<std::pair<int, int>> standing) {
        Wall(standing);
        Balle = start;
        while (Balle.Y > 1) {
            MoveBall();
            HitBricks(shown.f);
            if (!Fallen(standing).empty()) return Balle.Y;
        }
        return -1;
    }
};

// The wall drawn in runs against the plain form: random walls of any
// colours over a frame of every value, with the ball and paddle anywhere,
// also off the frame and wrapping round 16 bits.
TEST(GouttesBrickWall, TheRunsDrawWhatThePlainFormDraws) {
    std::mt19937 random(20261226);
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    FrameBlock before;
    for (uint8_t& v : before.block) v = static_cast<uint8_t>(random());
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const int standing = draw(0, 4);  // none, all, or a share of them
        for (auto& column : Briques)
            for (Brick& b : column)
                b = {standing == 0 ? false : standing == 4 || draw(0, 3) < standing,
                     static_cast<uint8_t>(draw(0, 255))};
        const bool anywhere = draw(0, 3) == 0;
        Balle = {static_cast<uint16_t>(anywhere ? draw(0, 65535) : draw(153, 307)),
                 static_cast<uint16_t>(anywhere ? draw(0, 65535) : draw(2, 65)),
                 static_cast<int8_t>(draw(0, 1) * 2 - 1), static_cast<int8_t>(draw(0, 1) * 2 - 1)};
        FrameBlock plain, runs;
        plain.block = runs.block = before.block;
        DrawBrickGamePlain(plain.f);
        DrawBrickGame(runs.f);
        ASSERT_TRUE(plain.block == runs.block);
    }
}

TEST_F(GouttesBricks, FromBelowTheBallHitsTheDrawnPixelsOfTheBrick) {
    // Brick (3, r) fills x 183..190, y 3 + 8r .. 8 + 8r. Its bottom row is
    // sparse (cell columns 0, 3, 6): a ball whose three probes find only the
    // empty columns and the gaps there strikes one row higher.
    struct Case {
        int r;
        uint16_t x;  // the corner's column when it reaches row 9 + 8r
        int8_t dx;
        int hitRow;
    };
    const Case cases[] = {
        {3, 184, +1, 33},  // probes 183..185: cell column 0 is ink
        {3, 187, -1, 33},  // probes 186..188: column 3
        {3, 190, +1, 33},  // probes 189..191: column 6
        {3, 182, +1, 33},  // probes 181..183: only the brick's first column
        {3, 191, -1, 32},  // probes 190..192: column 7 and the gap are empty
        {3, 181, +1, 32},  // probes 180..182: the gap before the brick
        {0, 184, +1, 9},  {1, 191, -1, 16},
    };
    for (const Case& c : cases) {
        const int bottom = 9 + 8 * c.r;
        const Ball start{static_cast<uint16_t>(c.x - 20 * c.dx), static_cast<uint16_t>(bottom + 20),
                         c.dx, -1};
        EXPECT_EQ(RowOfHit(start, {{3, c.r}}), c.hitRow) << "row " << c.r << " x " << c.x;
        EXPECT_EQ(Balle.DY, +1) << "the ball goes down after a hit";
        EXPECT_EQ(Balle.DX, c.dx) << "a hit leaves DX alone";
    }
}

TEST_F(GouttesBricks, FromTheSideTheBallStrikesThatVeryBrick) {
    // Brick (5, 2) fills x 203..210, y 19..24; its first column is ink on all
    // six rows. A ball coming from the left, rising or falling, knocks it out
    // when its rightmost probe reaches column 203, and no brick above or below.
    for (int8_t dy : {+1, -1})
        for (uint16_t row = 19; row <= 24; ++row) {
            Wall({{5, 2}, {5, 1}, {5, 3}});
            // Four steps before the corner reaches (202, row + 1).
            Balle = {198, static_cast<uint16_t>(row + 1 - 4 * dy), +1, dy};
            for (int step = 0; step < 4; ++step) {
                MoveBall();
                HitBricks(shown.f);
            }
            EXPECT_FALSE(Briques[5][2].Vivante) << "row " << row << " dy " << int{dy};
            EXPECT_EQ(Balle.DY, +1) << "row " << row << " dy " << int{dy};
            EXPECT_TRUE(Briques[5][1].Vivante && Briques[5][3].Vivante) << "row " << row;
        }
}

TEST_F(GouttesBricks, AnEmptyWallLetsTheBallBounceBetweenRowsOneAndSixtySix) {
    Wall({});
    Balle = {230, 60, +1, +1};
    std::set<int> turns;
    for (int step = 0; step < 2000; ++step) {
        const int8_t dy = Balle.DY;
        MoveBall();
        HitBricks(shown.f);
        ASSERT_GE(Balle.Y, 1);
        ASSERT_LE(Balle.Y, 66);
        ASSERT_GE(Balle.X, 152);
        ASSERT_LE(Balle.X, 308);
        if (Balle.DY != dy) turns.insert(Balle.Y);
    }
    EXPECT_EQ(turns, (std::set<int>{1, 66}));
}

// ---- Drops -----------------------------------------------------------------

TEST(GouttesDrops, TheSearchEndsOnInkUnderTheCaptionOrAtTheFixedColumn) {
    FrameBlock frame;
    Randomize(3);
    // An empty row 98: every search gives up at the same column.
    for (int d = 0; d < 20; ++d) EXPECT_EQ(DropColumn(frame.f), kDropFallbackColumn);

    // Ink on a few columns of row 98 only, some outside the drawn range.
    const std::set<uint16_t> ink = {99, 104, 150, 151, 222, 223};
    for (uint16_t x : ink) PutPixel(x, 98, 1, frame.f);
    PutPixel(120, 97, 1, frame.f);
    PutPixel(130, 99, 1, frame.f);
    std::set<uint16_t> found;
    for (int d = 0; d < 300; ++d) found.insert(DropColumn(frame.f));
    EXPECT_EQ(found, (std::set<uint16_t>{104, 150, 151, 222}));
}

TEST(GouttesDrops, ADropPastItsLowestRowStartsAgainUnderTheLetters) {
    struct Case {
        int32_t loop;
        uint16_t y, yMax;
        uint16_t x, yAfter;
    };
    const Case cases[] = {
        {0, 170, 170, 140, 95},  // frame 0 is even: one row down, then past YMax
        {0, 194, 160, 140, 95},  // started below its YMax
        {0, 169, 170, 200, 170}, {1, 170, 170, 200, 170},  // odd frames do not move it
        {1, 194, 160, 140, 95},  {2, 120, 189, 200, 121},
    };
    for (const Case& c : cases) {
        // Ink in one column of row 98; the drops drawn there would be ink too.
        FrameBlock frame;
        PutPixel(140, 98, 1, frame.f);
        Loop = c.loop;
        Drop g{200, c.y, c.yMax};
        MoveAndDrawDrop(g, frame.f);
        EXPECT_EQ(g.Y, c.yAfter) << "loop " << c.loop << " y " << c.y;
        EXPECT_EQ(g.X, c.x) << "loop " << c.loop << " y " << c.y;
        EXPECT_EQ(g.YMax, c.yMax);
        // Its black body stands one row under its corner, one column in.
        EXPECT_EQ(GetPixel(g.X + 1, g.Y + 1, frame.f), 1);
        EXPECT_EQ(GetPixel(g.X + 2, g.Y + 2, frame.f), 2);
        EXPECT_EQ(GetPixel(g.X + 1, g.Y + 3, frame.f), 3);
    }
}

// ---- The scene as played ---------------------------------------------------

using Gouttes = ShowHarness;

// The ball's corner in a shown frame: its one highlight pixel (value 2) sits
// at (X + 2, Y + 1), and inside the window nothing else has that value.
std::pair<int, int> BallIn(const Shot& shot) {
    for (int y = 1; y <= 69; ++y)
        for (int x = 152; x <= 311; ++x)
            if (shot.At(x, y) == 2) return {x - 2, y - 1};
    return {-1, -1};
}

int BrickPixelsIn(const Shot& shot) {
    int count = 0;
    for (int y = 3; y <= 32; ++y)
        for (int x = 153; x <= 310; ++x) count += shot.At(x, y) >= 10 && shot.At(x, y) <= 16;
    return count;
}

TEST_F(Gouttes, ProgramsThePictureAndItsOwnEntriesAndLeavesIndexZeroBlack) {
    Start();
    // Entries the scene does not program keep what the scene before left.
    const uint8_t untouched[] = {4, 8, 9, 17, 40, 61};
    for (uint8_t e : untouched) SetPalette2(e, 1, 2, 3);
    DoGouttes(30);

    const TPCXImg boat = LoadPicture("gfx\\bato2.pcx");
    const Shot& first = FrameWithLoop(0);
    for (int e = 62; e <= 255; ++e) {
        const TRGBCol& c = boat.Palette256[e];
        EXPECT_EQ(first.Colour(static_cast<uint8_t>(e)),
                  (std::array<uint8_t, 3>{static_cast<uint8_t>(c.RedVal >> 2),
                                          static_cast<uint8_t>(c.GreenVal >> 2),
                                          static_cast<uint8_t>(c.BlueVal >> 2)}))
            << "entry " << e;
    }
    const std::pair<uint8_t, std::array<uint8_t, 3>> fixed[] = {
        {0, {5, 5, 20}},   {1, {0, 0, 0}},     {2, {10, 10, 10}}, {3, {4, 4, 4}},
        {5, {10, 10, 25}}, {6, {15, 15, 30}},  {7, {20, 20, 35}}, {10, {63, 0, 0}},
        {11, {0, 63, 0}},  {12, {0, 0, 63}},   {13, {63, 0, 63}}, {14, {63, 63, 0}},
        {15, {0, 63, 63}}, {16, {30, 30, 30}},
    };
    for (const auto& [e, rgb] : fixed) EXPECT_EQ(first.Colour(e), rgb) << "entry " << int{e};
    for (uint8_t e : untouched) EXPECT_EQ(DacEntry(e), (std::array{1, 2, 3})) << "entry " << int{e};

    EXPECT_EQ(DacEntry(0), (std::array{0, 0, 0}));
    EXPECT_EQ(DacEntry(1), (std::array{0, 0, 0}));
    EXPECT_EQ(DacEntry(16), (std::array{30, 30, 30}));
}

TEST_F(Gouttes, EndsWithIndexZeroBlackHoweverItEnds) {
    struct Case {
        const char* how;
        std::vector<ScriptedKey> keys;
        uint16_t duree;
        bool endedBefore;
    };
    const Case cases[] = {
        {"no frames", {}, 0, false},
        {"the show already ended", {}, 800, true},
        {"Space", {{40, kSpace}}, 800, false},
        {"Escape", {{40, kEscape}}, 800, false},
    };
    for (const Case& c : cases) {
        TearDown();
        Start(c.keys);
        FinDeLaDemo = c.endedBefore;
        DoGouttes(c.duree);
        EXPECT_EQ(DacEntry(0), (std::array{0, 0, 0})) << c.how;
        // The palette was programmed all the same.
        EXPECT_EQ(DacEntry(2), (std::array{10, 10, 10})) << c.how;
        for (const Shot& shot : shots) EXPECT_LT(shot.loop, 41) << c.how;
    }
}

TEST_F(Gouttes, TheBoatBobsAndTheWaterlineCoversItsHull) {
    Start();
    DoGouttes(300);
    const TPCXImg boat = LoadPicture("gfx\\bato2.pcx");
    // Its top row is on screen row 83 at frame 0 and row 77 half a period
    // later; its own pixels show there down to the waterline, 246 lets the
    // sky and the sea through.
    for (auto [loop, top] : {std::pair{0, 83}, {135, 77}, {270, 83}}) {
        const Shot& shot = FrameWithLoop(loop);
        int shown = 0;
        for (int j = 0; j < 110 && top + j < 178; ++j)
            for (int i = 0; i < 70; ++i) {
                const uint8_t v = boat.GetPoint(static_cast<uint16_t>(i), static_cast<uint16_t>(j));
                const uint8_t at = shot.At(20 + i, top + j);
                if (v != 246) {
                    ASSERT_EQ(at, v) << "loop " << loop << " picture " << i << "," << j;
                    ++shown;
                } else {
                    ASSERT_LT(at, 8) << "loop " << loop << " picture " << i << "," << j;
                }
            }
        EXPECT_GT(shown, 1500) << "loop " << loop;
    }
    // Whatever the wave does, the sea covers rows 183..193 of its columns.
    for (const Shot& shot : shots) {
        if (shot.loop < 0) continue;
        for (int y = 183; y <= 193; ++y)
            for (int x = 20; x <= 90; ++x) ASSERT_EQ(shot.At(x, y), 1) << x << "," << y;
    }
}

TEST_F(Gouttes, TheGamePlaysItselfInsideItsWindow) {
    Start();
    DoGouttes(800);
    auto [px, py] = BallIn(FrameWithLoop(0));
    EXPECT_EQ(px, 231);
    EXPECT_EQ(py, 61);
    int bricks = BrickPixelsIn(FrameWithLoop(0));
    EXPECT_EQ(bricks, 64 * 36);
    // The last frame is still on screen when the scene returns: 798 is the
    // last one whose refresh has ended.
    for (int32_t loop = 1; loop <= 798; ++loop) {
        const Shot& shot = FrameWithLoop(loop);
        const auto [x, y] = BallIn(shot);
        ASSERT_EQ(std::abs(x - px), 1) << "loop " << loop;
        ASSERT_EQ(std::abs(y - py), 1) << "loop " << loop;
        ASSERT_TRUE(x >= 152 && x <= 308 && y >= 1 && y <= 66) << "loop " << loop;
        // Bricks only ever fall, and only near the ball.
        const int now = BrickPixelsIn(shot);
        ASSERT_LE(now, bricks) << "loop " << loop;
        if (now < bricks) {
            ASSERT_LE(y, 34) << "loop " << loop;
        }
        px = x;
        py = y;
        bricks = now;
    }
    EXPECT_LT(bricks, 64 * 36) << "some bricks fell in 800 frames";
}

TEST_F(Gouttes, TheReplayStartsAfresh) {
    Start();
    DoGouttes(400);
    const size_t firstCall = shots.size();
    DoGouttes(80);
    const Shot* replayStart = nullptr;
    for (size_t s = firstCall; s < shots.size(); ++s)
        if (shots[s].loop == 0) replayStart = &shots[s];
    ASSERT_NE(replayStart, nullptr);
    EXPECT_EQ(BallIn(*replayStart), (std::pair<int, int>{231, 61}));
    EXPECT_EQ(BrickPixelsIn(*replayStart), 64 * 36);
}

TEST_F(Gouttes, AnEmptyFontSheetCannotStopTheDrops) {
    Start();
    // A released sheet reads 0 everywhere: no glyph has ink, so the caption
    // leaves row 98 empty.
    LibereFont();
    DoGouttes(400);
    EXPECT_EQ(Loop, 400);
    // Set up on a picture holding nothing but the empty caption, every drop
    // took the fixed column; later ones may start under a star of row 98.
    const Shot& first = FrameWithLoop(0);
    int bodyRows = 0;
    for (int y = 95; y <= 193; ++y) bodyRows += first.At(kDropFallbackColumn + 1, y) == 1;
    EXPECT_GT(bodyRows, 20);
}

TEST_F(Gouttes, LooksAsItShouldAtChosenFrames) {
    Start();
    DoGouttes(800);
    for (int32_t loop : {0, 100, 300, 550, 798})
        Look("gouttes_" + std::to_string(loop), FrameWithLoop(loop));
    EXPECT_EQ(Loop, 800);
}

}  // namespace
}  // namespace quexal
