#include "scenes/egouttes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "graphics/pcx.h"
#include "main/random.h"
#include "main/vars.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

using namespace egouttes;

constexpr uint8_t kEscape = 27;
constexpr uint8_t kSpace = 32;

// A frame block of our own for the routines that read or draw one.
struct BlankFrame {
    std::vector<uint8_t> block = std::vector<uint8_t>(kFrameBlockBytes, 0);
    Frame f = block.data();
};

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
    BlankFrame shown;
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
    BlankFrame frame;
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
        BlankFrame frame;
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

std::array<uint8_t, 3> DacOf(uint8_t index) {
    const TRGBCol& c = CurrentDac()[index];
    return {c.RedVal, c.GreenVal, c.BlueVal};
}

TEST_F(Gouttes, PlaysItsFramesAndLeavesIndexZeroBlack) {
    Start();
    DoGouttes(800);
    for (int32_t loop : {0, 100, 300, 550, 798})
        Look("gouttes_" + std::to_string(loop), FrameWithLoop(loop));
    EXPECT_EQ(Loop, 800);
    EXPECT_EQ(DacOf(0), (std::array<uint8_t, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace quexal
