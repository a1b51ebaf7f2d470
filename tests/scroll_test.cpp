#include "scenes/scroll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/random.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "graphics/pcx.h"
#include "pcx_files.h"
#include "scenes/scenes.h"
#include "show_harness.h"

namespace quexal {
namespace {

using scroll::TexteGenerique;

constexpr uint8_t kEscape = 27;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kClear = 253;
constexpr int kSheetWidth = 50, kSheetHeight = 114, kPictureHeight = 38;
// Marks of the test's own sheets: picture n has 233 + n at its top-left
// corner and 240 + n at its bottom-right one.
constexpr uint8_t kTopLeftMark = 233, kBottomRightMark = 240;

bool IsLetter(uint8_t v) { return v >= 1 && v <= 95; }

// A 50 x 114 butterfly sheet of the test's own: transparent everywhere, with
// the two marks of each picture when marked, and the given colour table.
std::vector<uint8_t> ButterflySheet(bool marked, const TPalette& table = TPalette{}) {
    std::vector<uint8_t> pixels(kSheetWidth * kSheetHeight, kClear);
    if (marked)
        for (int n = 0; n < 3; ++n) {
            pixels[static_cast<size_t>(kPictureHeight * n * kSheetWidth)] =
                static_cast<uint8_t>(kTopLeftMark + n);
            pixels[static_cast<size_t>((kPictureHeight * n + 37) * kSheetWidth + 49)] =
                static_cast<uint8_t>(kBottomRightMark + n);
        }
    auto file = PcxFile(kSheetWidth, kSheetHeight, PcxCodes(pixels));
    AppendTable(file, table);
    return file;
}

// The picture the wing beat shows at a frame: 0, 1, 2, 1, four frames each.
int PictureAt(int32_t loop) {
    constexpr int kBeat[] = {0, 1, 2, 1};
    return kBeat[(loop / 4) % 4];
}

class ScrollScene : public ShowHarness {
protected:
    // The scene reads this sheet as gfx\paps.pcx, from a scratch directory
    // made current for the rest of the test (after the font is loaded).
    void UseButterflySheet(const std::vector<uint8_t>& file) {
        dir_.emplace();
        dir_->Write("gfx/paps.pcx", file);
    }
    // Every glyph one pixel, at its cell's top-left corner: a line of the
    // credits shows as one pixel per character on its own top row.
    void UseCornerFont() {
        UseFontSheet([](uint8_t, int dx, int dy) { return dx == 0 && dy == 0; });
    }
    // Every glyph a full 9 x 11 block.
    void UseBlockFont() {
        UseFontSheet([](uint8_t, int, int) { return true; });
    }

private:
    std::optional<ScratchDirectory> dir_;
};

// ---- The credits' text -------------------------------------------------------

TEST(ScrollCredits, FixedRowsReadAsWrittenAndTheChosenNamesKeepTheirForm) {
    const std::pair<int, std::string> fixed[] = {
        {1, "TRUXOLEM PRODUCTIONS"},
        {2, "CODE :"},
        {3, "  ORVAMEL"},
        {4, "GFX :"},
        {5, "  BRUNTIQ"},
        {6, "SFX :"},
        {7, "  QUOI VOUS AVEZ"},
        {8, "   RIEN ENTENDU ?!?!"},
        {9, ""},
        {10, "GREETS FLY TO"},
        {11, std::string("  (W") + '\x82' + " C NOS POTOS !)"},
        {24, ""},
        {26, "    WILL NEVER DIE !"},
    };
    for (const auto& [row, text] : fixed) EXPECT_EQ(TexteGenerique[row - 1], text) << "row " << row;
    EXPECT_EQ(TexteGenerique[10].size(), 20u);

    // Twelve different names, each after two spaces; then the one of row 25.
    std::set<std::string_view> names;
    for (int row = 12; row <= 23; ++row) {
        const std::string_view line = TexteGenerique[row - 1];
        ASSERT_GE(line.size(), 3u) << "row " << row;
        EXPECT_EQ(line.substr(0, 2), "  ") << "row " << row;
        EXPECT_NE(line[2], ' ') << "row " << row;
        EXPECT_LE(line.size(), 20u) << "row " << row;
        names.insert(line.substr(2));
    }
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(TexteGenerique[24].size(), 12u);
    EXPECT_NE(TexteGenerique[24].front(), ' ');

    // No small letters (the font's glyphs for every character are checked
    // with the demo's other texts).
    for (int row = 1; row <= 26; ++row)
        for (char c : TexteGenerique[row - 1])
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << "row " << row;
}

// For each screen row holding letters, how many letter pixels it holds.
std::map<int, int> LettersPerRow(const Shot& shot) {
    std::map<int, int> rows;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (IsLetter(shot.At(x, y))) ++rows[y];
    return rows;
}

TEST_F(ScrollScene, EachLineShowsWholeFromRow189UpToRow11AndNowhereElse) {
    Start();
    UseCornerFont();
    UseButterflySheet(ButterflySheet(false));
    Play(DoScroll, 650);
    // Credits row r standing at screen row y: one letter pixel per character
    // there, and no other row holds any. Rows 9 and 24 are empty, so their
    // neighbours stand 30 rows apart.
    struct Case {
        int32_t loop;
        std::vector<std::pair<int, int>> lines;  // (credits row, screen row)
    };
    const Case cases[] = {
        {0, {}},
        {15, {}},
        {16, {{1, 189}}},
        {30, {{1, 175}}},  // row 2 would stand at 190
        {31, {{1, 174}, {2, 189}}},
        {194,
         {{1, 11},
          {2, 26},
          {3, 41},
          {4, 56},
          {5, 71},
          {6, 86},
          {7, 101},
          {8, 116},
          {10, 146},
          {11, 161},
          {12, 176}}},
        // Row 1 would stand at 10 and row 13 at 190.
        {195,
         {{2, 25},
          {3, 40},
          {4, 55},
          {5, 70},
          {6, 85},
          {7, 100},
          {8, 115},
          {10, 145},
          {11, 160},
          {12, 175}}},
        {500, {{22, 20}, {23, 35}, {25, 65}, {26, 80}}},
        {554, {{25, 11}, {26, 26}}},
        {555, {{26, 25}}},  // row 25 would stand at 10
        {569, {{26, 11}}},
        {570, {}},
        {649, {}},
    };
    for (const Case& c : cases) {
        std::map<int, int> expected;
        for (auto [row, y] : c.lines)
            expected[y] = static_cast<int>(TexteGenerique[static_cast<size_t>(row - 1)].size());
        EXPECT_EQ(LettersPerRow(FrameWithLoop(c.loop)), expected) << "loop " << c.loop;
    }
}

TEST_F(ScrollScene, LettersTakeTheRainbowEntryOfTheirDiagonalBand) {
    Start();
    UseBlockFont();
    UseButterflySheet(ButterflySheet(false));
    Play(DoScroll, 201);
    // d = x / 8 + y - 2 Loop, colour |d % 95| + 1 with the remainder
    // taking the sign of d.
    struct Case {
        int32_t loop;
        int x, y;
        uint8_t colour;
    };
    const Case cases[] = {
        {20, 0, 185, 51},     // row 1 at 185: d = 145
        {20, 7, 185, 51},     // the same band over eight columns
        {20, 8, 185, 52},     // d = 146
        {20, 0, 186, 52},     // one row down, one step on
        {45, 175, 163, 95},   // d = 94
        {45, 176, 163, 1},    // d = 95
        {200, 0, 100, 16},    // row 7 at 95: d = -300, remainder -15
        {200, 112, 100, 2},   // d = -286
        {200, 120, 100, 1},   // d = -285
        {200, 128, 100, 95},  // d = -284, remainder -94
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameWithLoop(c.loop).At(c.x, c.y), c.colour)
            << "loop " << c.loop << " at " << c.x << "," << c.y;
}

// ---- Palette and background --------------------------------------------------

TEST_F(ScrollScene, ProgramsTheGroundRampTheRainbowAndTheGreysOfItsPicture) {
    Start();
    TPalette table{};
    const std::pair<int, TRGBCol> sheetColours[] = {
        {233, {255, 255, 255}}, {234, {0, 0, 0}},    {235, {2, 2, 8}},    {236, {255, 0, 0}},
        {237, {200, 100, 0}},   {253, {90, 90, 90}}, {255, {10, 20, 31}}, {232, {255, 255, 255}},
    };
    for (const auto& [e, rgb] : sheetColours) table[e] = rgb;
    UseButterflySheet(ButterflySheet(true, table));
    // Entries the scene does not program keep what was there.
    const int untouched[] = {0, 96, 97, 98, 99, 201, 220, 232};
    for (int e : untouched) SetPalette2(static_cast<uint8_t>(e), 1, 2, 3);
    for (int e = 233; e <= 255; ++e) SetPalette2(static_cast<uint8_t>(e), 9, 9, 9);
    DoScroll(0);

    const std::pair<int, std::array<int, 3>> entries[] = {
        // The ground: red to yellow, to green, back to red.
        {100, {60, 10, 10}},
        {112, {60, 34, 10}},
        {124, {60, 58, 10}},
        {125, {60, 60, 10}},
        {150, {35, 60, 10}},
        {174, {11, 60, 10}},
        {175, {10, 60, 10}},
        {187, {34, 36, 10}},
        {200, {60, 10, 10}},
        // The rainbow; 16 holds the magenta row's first entry.
        {1, {63, 15, 15}},
        {15, {63, 1, 57}},
        {16, {63, 0, 63}},
        {31, {3, 0, 63}},
        {32, {0, 0, 63}},
        {47, {0, 60, 63}},
        {48, {0, 63, 63}},
        {63, {0, 63, 3}},
        {64, {0, 63, 0}},
        {79, {60, 63, 0}},
        {80, {63, 63, 0}},
        {95, {63, 18, 15}},
        // Greys ((R + G + B) / 3) >> 2 of the picture's 8-bit components.
        {233, {63, 63, 63}},
        {234, {0, 0, 0}},
        {235, {1, 1, 1}},
        {236, {21, 21, 21}},
        {237, {25, 25, 25}},
        {253, {22, 22, 22}},  // the transparent entry too
        {255, {5, 5, 5}},
        {240, {0, 0, 0}},  // black in the picture's table
    };
    for (const auto& [e, rgb] : entries) EXPECT_EQ(DacEntry(e), rgb) << "entry " << e;
    for (int e : untouched) EXPECT_EQ(DacEntry(e), (std::array{1, 2, 3})) << "entry " << e;
}

int Pixel(int x, int y) {
    return GetPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), FondBuffer);
}

TEST_F(ScrollScene, TheBackgroundIsAStripThenShortRunsSteppingThroughTheRampOddRowsTheMean) {
    Start({}, 11);
    DoScroll(0);
    // Rows 0, 2, ... 198 and 199 keep the runs as drawn.
    std::vector<int> runRows;
    for (int y = 0; y <= 198; y += 2) runRows.push_back(y);
    runRows.push_back(199);
    std::set<int> strips, lengths;
    for (int y : runRows) {
        int x = 0;
        while (x < 320 && Pixel(x, y) == 100) ++x;
        ASSERT_GE(x, 11) << "row " << y;
        ASSERT_LE(x, 30) << "row " << y;
        strips.insert(x);
        // Then runs of one colour each, 101, 102, ... 199, 100, 101 ...
        int expected = 101;
        while (x < 320) {
            const int colour = Pixel(x, y);
            ASSERT_EQ(colour, expected) << "row " << y << " column " << x;
            int end = x;
            while (end < 320 && Pixel(end, y) == colour) ++end;
            ASSERT_LE(end - x, 10) << "row " << y << " column " << x;
            lengths.insert(end - x);
            x = end;
            expected = expected == 199 ? 100 : expected + 1;
        }
    }
    EXPECT_GT(strips.size(), 10u) << "each row draws its own strip";
    EXPECT_EQ(*lengths.begin(), 1);
    EXPECT_EQ(*lengths.rbegin(), 10);

    for (int y = 1; y <= 197; y += 2)
        for (int x = 0; x <= 318; ++x)
            ASSERT_EQ(Pixel(x, y), (Pixel(x, y - 1) + Pixel(x, y + 1)) >> 1) << x << "," << y;
}

// ---- Butterflies ---------------------------------------------------------------

struct Corner {
    int x, y;
    uint8_t mark;
};

std::vector<Corner> MarksIn(const Shot& shot, uint8_t first) {
    std::vector<Corner> found;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (shot.At(x, y) >= first && shot.At(x, y) < first + 3)
                found.push_back({x, y, shot.At(x, y)});
    return found;
}

// Draws are made in this order: the strip widths of the 200 rows, the runs
// row by row, then at every seventh frame X then Y of each butterfly.
TEST_F(ScrollScene, TheRandomDrawsComeStripsThenRunsThenTheDriftOfEachButterflyXThenY) {
    Start();
    UseButterflySheet(ButterflySheet(true));
    Randomize(2024);
    Play(DoScroll, 100);

    Randomize(2024);
    std::vector<std::array<int, 320>> rows(200);
    int strip[200];
    for (int& w : strip) w = Random(20) + 10;
    for (int y = 0; y < 200; ++y) {
        rows[y].fill(100);
        int c = 0;
        for (int x = strip[y] + 1; x < 320;) {
            c = (c + 1) % 100;
            const int e = x + Random(10);
            for (int p = x; p <= e; ++p) rows[y][std::min(p, 319)] = 100 + c;
            x = e + 1;
        }
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (y % 2 == 0 || y == 199 || x == 319) {
                ASSERT_EQ(Pixel(x, y), rows[y][x]) << x << "," << y;
            }

    int papX[3] = {220, 50, 160}, papY[3] = {120, 170, 0};
    for (int32_t loop = 0; loop < 100; ++loop) {
        if (loop % 7 == 0)
            for (int b = 0; b < 3; ++b) {
                papX[b] = std::clamp(papX[b] + Random(3) - 1, 0, 270);
                papY[b] = std::clamp(papY[b] + Random(3) - 1, 0, 162);
            }
        const Shot& shot = FrameWithLoop(loop);
        const int n = PictureAt(loop);
        for (int b = 0; b < 3; ++b) {
            ASSERT_EQ(shot.At(papX[b], papY[b]), kTopLeftMark + n) << "loop " << loop << " b " << b;
            ASSERT_EQ(shot.At(papX[b] + 49, papY[b] + 37), kBottomRightMark + n)
                << "loop " << loop << " b " << b;
        }
    }
}

TEST_F(ScrollScene, ButterfliesBeatZeroOneTwoOneAndStayWhollyOnTheScreen) {
    Start();
    UseButterflySheet(ButterflySheet(true));
    Play(DoScroll, 650);

    // Picture 3 would lie below the sheet: the fourth beat is picture 1.
    const std::pair<int32_t, uint8_t> beats[] = {{0, 0},  {3, 0},  {4, 1},  {8, 2},
                                                 {11, 2}, {12, 1}, {15, 1}, {16, 0}};
    for (auto [loop, picture] : beats)
        for (const Corner& c : MarksIn(FrameWithLoop(loop), kTopLeftMark))
            EXPECT_EQ(c.mark, kTopLeftMark + picture) << "loop " << loop;

    // Before the first line comes up the frame is the background but for the
    // marks: 253 lets it through.
    for (int32_t loop = 0; loop <= 15; ++loop) {
        const Shot& shot = FrameWithLoop(loop);
        int differ = 0;
        for (int p = 0; p < 64000; ++p)
            differ += shot.vram[static_cast<size_t>(p)] != FondBuffer[p];
        EXPECT_EQ(differ, 6) << "loop " << loop;
    }

    // Three whole butterflies in every frame, corners within (0..270, 0..162),
    // moving by at most one pixel each way, and only on every seventh frame.
    std::set<std::pair<int, int>> before;
    bool top = false, bottom = false;
    for (int32_t loop = 0; loop < 650; ++loop) {
        const Shot& shot = FrameWithLoop(loop);
        const auto corners = MarksIn(shot, kTopLeftMark);
        ASSERT_EQ(corners.size(), 3u) << "loop " << loop;
        std::set<std::pair<int, int>> now;
        for (const Corner& c : corners) {
            ASSERT_LE(c.x, 270) << "loop " << loop;
            ASSERT_LE(c.y, 162) << "loop " << loop;
            ASSERT_EQ(shot.At(c.x + 49, c.y + 37), c.mark - kTopLeftMark + kBottomRightMark)
                << "loop " << loop;
            top = top || c.y == 0;
            bottom = bottom || c.y == 162;
            now.insert({c.x, c.y});
        }
        if (loop > 0 && loop % 7 != 0) {
            ASSERT_EQ(now, before) << "loop " << loop;
        }
        if (loop > 0 && loop % 7 == 0) {
            for (auto [x, y] : now)
                ASSERT_TRUE(std::any_of(before.begin(), before.end(),
                                        [&, x = x, y = y](auto b) {
                                            return std::abs(b.first - x) <= 1 &&
                                                   std::abs(b.second - y) <= 1;
                                        }))
                    << "loop " << loop;
        }
        before = now;
    }
    EXPECT_TRUE(top) << "butterfly 3 is held at row 0";
    EXPECT_TRUE(bottom) << "butterfly 2 is held at row 162";
}

// ---- The picture -------------------------------------------------------------

TEST(ScrollPicture, TheButterflySheetHoldsThreePosesDrawnInItsGreyEntries) {
    TPCXImg sheet = LoadPicture("gfx\\paps.pcx");
    ASSERT_GE(sheet.Header.MaxGauche + 1, kSheetWidth);
    ASSERT_GE(sheet.Header.MaxHaut + 1, kSheetHeight);
    // How wide each pose reaches, and which greys it is shaded with.
    int width[3] = {};
    for (int n = 0; n < 3; ++n) {
        std::set<int> columns, greys;
        int drawn = 0;
        for (uint16_t y = 0; y < kPictureHeight; ++y)
            for (uint16_t x = 0; x < kSheetWidth; ++x) {
                const uint8_t v = sheet.GetPoint(x, static_cast<uint16_t>(kPictureHeight * n + y));
                if (v == kClear) continue;
                ASSERT_GE(v, 233) << "picture " << n << " at " << x << "," << y;
                const TRGBCol& c = sheet.Palette256[v];
                greys.insert(((c.RedVal + c.GreenVal + c.BlueVal) / 3) >> 2);
                columns.insert(x);
                ++drawn;
            }
        width[n] = static_cast<int>(columns.size());
        EXPECT_GT(drawn, 200) << "picture " << n;
        // Dark outline, mid body, light wings and spots.
        EXPECT_GE(greys.size(), 4u) << "picture " << n;
        EXPECT_LE(*greys.begin(), 8) << "picture " << n;
        EXPECT_GE(*greys.rbegin(), 45) << "picture " << n;
    }
    EXPECT_GT(width[0], width[1]) << "the wings close up";
    EXPECT_GT(width[1], width[2]) << "the wings close up";
}

// ---- How it ends -------------------------------------------------------------

TEST_F(ScrollScene, FreesItsPictureHoweverItEnds) {
    struct Case {
        const char* how;
        std::vector<ScriptedKey> keys;
        uint16_t duree;
        bool endedBefore;
        int32_t loopAfter;  // -1: cut short within the first 30 frames
        bool showEnded;
    };
    const Case cases[] = {
        {"no frames", {}, 0, false, 0, false},
        {"the show already ended", {}, 650, true, 0, true},
        {"ran out", {}, 30, false, 30, false},
        {"Space", {{20, kSpace}}, 650, false, 650, false},
        {"Escape", {{20, kEscape}}, 650, false, -1, true},
    };
    for (const Case& c : cases) {
        TearDown();
        Start(c.keys);
        FinDeLaDemo = c.endedBefore;
        DoScroll(c.duree);
        EXPECT_EQ(scroll::ImagePapillons.Taille, 0) << c.how;
        if (c.loopAfter >= 0)
            EXPECT_EQ(Loop, c.loopAfter) << c.how;
        else
            EXPECT_LT(Loop, 30) << c.how;
        EXPECT_EQ(FinDeLaDemo, c.showEnded) << c.how;
    }
}

TEST_F(ScrollScene, LooksAsItShouldAtChosenFrames) {
    Start();
    Play(DoScroll, 650);
    for (int32_t loop : {0, 100, 300, 500, 649})
        Look("scroll_" + std::to_string(loop), FrameWithLoop(loop));
    EXPECT_EQ(Loop, 650);
}

}  // namespace
}  // namespace quexal
