// The window's picture without a display: where it goes, how the processor
// enlarges and smooths it, and the screenshot files written from it.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_drawing.h"
#include "backends/sdl/sdl_screenshot.h"
#include "picture/crt_look.h"
#include "picture/picture_scaler.h"
#include "picture/png_frame.h"
#include "platform/dac_colour.h"
#include "scratch_dir.h"
#include "window_fixture.h"

namespace quexal {
namespace {

namespace fs = std::filesystem;

// Expectations follow from the smaller of two limits: the full width with three quarters of it as
// height, or the full height with four thirds of it as width. Fractions are dropped, both for the
// size and for the offset that centres it, and an empty window must give an empty area.
TEST(WindowPicture, TakesTheLargestCentredFourByThreeArea) {
    struct AreaCase {
        int width, height;
        PictureArea area;
    };
    // For 1000 x 700 the height decides: 700 * 4 / 3 is 933 whole columns, and the 67 left over
    // put the picture at 67 / 2 = 33. For 641 x 481 the width decides, as 641 columns allow only
    // 480 rows; the one spare row halves to an offset of 0.
    const AreaCase cases[] = {
        {960, 720, {0, 0, 960, 720}},    {1600, 1200, {0, 0, 1600, 1200}},
        {1280, 720, {160, 0, 960, 720}},                                   // bars left and right
        {1000, 700, {33, 0, 933, 700}},  {800, 1000, {0, 200, 800, 600}},  // bars above and below
        {641, 481, {0, 0, 641, 480}},  // the odd row left over goes below
        {320, 240, {0, 0, 320, 240}},    {0, 0, {0, 0, 0, 0}},
    };
    for (const AreaCase& c : cases) {
        const PictureArea a = PictureAreaIn(c.width, c.height);
        EXPECT_EQ(a.x, c.area.x) << c.width << "x" << c.height;
        EXPECT_EQ(a.y, c.area.y) << c.width << "x" << c.height;
        EXPECT_EQ(a.width, c.area.width) << c.width << "x" << c.height;
        EXPECT_EQ(a.height, c.area.height) << c.width << "x" << c.height;
    }
}

// The multiple is the same for both axes, so the axis that needs more decides. An exact fit takes
// no extra step (640 x 400 gives 2), one column too many does (321 x 200 gives 2 as well), and the
// result never drops below 1, even for an area smaller than the frame or empty.
TEST(WindowPicture, EnlargesByTheSmallestMultipleThatCoversTheArea) {
    struct MultipleCase {
        int width, height, multiple;
    };
    // At 1600 x 1200 the columns would need only 5 x 320, but the rows need 6 x 200, so both are
    // enlarged six times and the columns are then shrunk from 1920 to 1600.
    const MultipleCase cases[] = {
        {960, 720, 4},    // 1280 x 800 over 960 x 720: 720 rows need 4 x 200
        {1600, 1200, 6},  // rows decide
        {320, 240, 2},   {320, 200, 1}, {640, 400, 2}, {321, 200, 2}, {100, 75, 1}, {0, 0, 1},
    };
    for (const MultipleCase& c : cases)
        EXPECT_EQ(UpscaleMultiple(c.width, c.height), c.multiple) << c.width << "x" << c.height;
}

// One axis of a picture: source pixels are first repeated multiple times, then the result is
// shrunk to shown screen pixels. The multiple comes from the whole area and not from this axis
// alone: 320 columns shown on 320 still have multiple 2, because the 240 rows beside them need it.
struct AxisCase {
    int source, multiple, shown;
};
// Window sizes on each axis, with the multiple that the area picks.
constexpr AxisCase kAxes[] = {
    {320, 4, 960},   {200, 4, 720},    // 960 x 720
    {320, 6, 1600},  {200, 6, 1200},   // 1600 x 1200
    {320, 4, 933},   {200, 4, 700},    // 1000 x 700
    {320, 3, 641},   {200, 3, 480},    // 641 x 481
    {320, 2, 320},   {200, 2, 240},    // 320 x 240
    {320, 11, 2880}, {200, 11, 2160},  // 3840 x 2160
};

// A tap says which source pixels one screen pixel is made of. Either its weight is 0 and it is
// first alone, or second is the very next pixel and has weight / 256 of the mix. The test walks
// the taps in screen order and counts, for each source pixel, its unmixed screen pixels and the
// mixed ones at the border after it.
TEST(WindowPicture, EachScreenPixelMixesAtMostTwoNeighboursAndOnlyAtTheirBorder) {
    for (const AxisCase& c : kAxes) {
        SCOPED_TRACE(std::to_string(c.source) + " x" + std::to_string(c.multiple) + " over " +
                     std::to_string(c.shown));
        const std::vector<PictureScaler::Tap> taps =
            PictureScaler::Taps(c.source, c.multiple, c.shown);
        // The fatal form is needed, since front() and back() below must not be called on an empty
        // list.
        ASSERT_EQ(taps.size(), static_cast<size_t>(c.shown));
        EXPECT_EQ(taps.front().first, 0);
        EXPECT_EQ(taps.back().second, c.source - 1);
        std::vector<int> blendsAtBorder(static_cast<size_t>(c.source), 0);
        std::vector<int> pure(static_cast<size_t>(c.source), 0);
        for (size_t x = 0; x < taps.size(); ++x) {
            const PictureScaler::Tap& t = taps[x];
            // Source pixels may repeat from one screen pixel to the next but must never run
            // backwards. Together with the first and last taps checked above, this keeps the
            // picture in order from edge to edge.
            if (x > 0) {
                EXPECT_GE(t.first, taps[x - 1].first) << "at " << x;
            }
            // An unmixed tap must still name a valid second, the same as first, so that code
            // reading both never reaches past the last source pixel.
            if (t.weight == 0) {
                EXPECT_EQ(t.second, t.first) << "at " << x;
                ++pure[t.first];
                continue;
            }
            EXPECT_EQ(t.second, t.first + 1) << "at " << x;
            EXPECT_LT(t.weight, 256) << "at " << x;
            // Counted under the left or upper pixel of the two, so that index p stands for the
            // border between p and p + 1.
            ++blendsAtBorder[t.first];
        }
        // Shrinking never spreads a border over two screen pixels, and every
        // source pixel shows pure at least as wide as the scale allows.
        const int leastPure = c.shown / c.source - 1;
        // The least width comes from a whole division: 700 rows over 200 give 3 - 1 = 2 unmixed
        // rows at least, 1600 columns over 320 give 4. At 320 over 320 the bound is 0 and asks
        // nothing; there the check on the borders does the work.
        for (int p = 0; p < c.source; ++p) {
            EXPECT_LE(blendsAtBorder[p], 1) << "border after source pixel " << p;
            EXPECT_GE(pure[p], leastPure) << "source pixel " << p;
        }
    }
}

// Sampled as a GPU does: screen pixel x at the enlargement's coordinate
// (x + 1/2) * enlarged / shown - 1/2, between the pixels either side of it.
TEST(WindowPicture, WeightsAreWhereTheScreenPixelsCentreFallsAndMirrorAlike) {
    for (const AxisCase& c : kAxes) {
        SCOPED_TRACE(std::to_string(c.source) + " x" + std::to_string(c.multiple) + " over " +
                     std::to_string(c.shown));
        const std::vector<PictureScaler::Tap> taps =
            PictureScaler::Taps(c.source, c.multiple, c.shown);
        const double enlarged = double{1} * c.source * c.multiple;
        for (size_t x = 0; x < taps.size(); ++x) {
            const PictureScaler::Tap& t = taps[x];
            // With 200 rows enlarged to 800 and shown on 720, screen row 3 lies at 3.5 * 800 / 720
            // - 0.5 = 3.389. That is between enlarged row 3, the last of source row 0, and row 4,
            // the first of source row 1.
            const double u = (x + 0.5) * enlarged / c.shown - 0.5;
            if (t.weight == 0) {
                // The source pixel that the screen pixel's centre falls in.
                EXPECT_EQ(std::floor((u + 0.5) / c.multiple), t.first) << "at " << x;
            } else {
                // Between the last enlarged pixel of first and the first of
                // second, second weighing the distance from the former.
                const double last = (t.first + 1.0) * c.multiple - 1;
                // In that example last is 3 and the distance 0.389, which is 99.6 / 256 and so a
                // weight of 100. The tolerance is half a step of 1 / 256, the most that rounding
                // to the nearest weight can add, plus a little for the floating point.
                EXPECT_NEAR(u - last, t.weight / 256.0, 0.5 / 256 + 1e-9) << "at " << x;
            }
            // The picture mirrored gives the taps mirrored.
            const PictureScaler::Tap& m = taps[taps.size() - 1 - x];
            // First and second change places in the mirror. Row 3 of 720 mixes source rows 0 and
            // 1, so row 716 must mix 198 and 199, with 156 as the counterpart of 100.
            EXPECT_EQ(m.first, c.source - 1 - t.second) << "at " << x;
            EXPECT_EQ(m.second, c.source - 1 - t.first) << "at " << x;
            if (t.weight != 0) {
                // The two weights are rounded separately, and where both fall on a half their sum
                // can miss 256 by one.
                EXPECT_NEAR(m.weight, 256 - t.weight, 1) << "at " << x;
            }
        }
    }
}

// Here the scale is a whole number on each axis, 5 across and 6 down, so no border may be
// smoothed. The columns are the harder case, being shrunk from 1920: column 4 samples at 4.9 and
// column 5 at 6.1, on either side of the border and never across it.
TEST(WindowPicture, AtSixteenHundredByTwelveHundredEveryPixelIsFiveWideAndSixTallUnblended) {
    const WindowFixture f;
    PictureScaler scaler(1600, 1200);
    std::vector<uint32_t> out(1600 * 1200);
    scaler.Scale(f.vram.data(), f.dac.data(), out.data(), 1600);
    // Every differing pixel is counted, but only the first five are reported, so that a broken
    // scaler does not print nearly two million lines. The same pattern is used in the tests below.
    int wrong = 0;
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            if (out[y * 1600 + x] != f.Colour(x / 5, y / 6) && ++wrong <= 5)
                ADD_FAILURE() << "screen pixel (" << x << ", " << y << ")";
    EXPECT_EQ(wrong, 0);
}

// The cast keeps the low eight bits after the shift, so the channels above the wanted one fall
// away.
uint8_t Channel(uint32_t pixel, int shift) { return static_cast<uint8_t>(pixel >> shift); }

// The taps tell which source pixels may contribute to each screen pixel, and the output is held to
// the range of their colours. This proves that no other colour gets in and that both packings put
// the channels in the right bytes, without repeating the scaler's own arithmetic.
TEST(WindowPicture, BlendsOnlyTheTwoColoursEitherSideOfABorderInTheWindowsPixelFormat) {
    const WindowFixture f;
    constexpr int kW = 933, kH = 700;  // the area of a 1000 x 700 window
    // Wider than the picture and counted in pixels, as in a buffer for the whole window. A scaler
    // that took its own width for the pitch would slant the picture.
    constexpr size_t kPitch = 1000;
    const auto columns = PictureScaler::Taps(320, UpscaleMultiple(kW, kH), kW);
    const auto rows = PictureScaler::Taps(200, UpscaleMultiple(kW, kH), kH);
    for (const auto packing : {PictureScaler::Packing::kRedLow, PictureScaler::Packing::kRedHigh}) {
        const bool redHigh = packing == PictureScaler::Packing::kRedHigh;
        SCOPED_TRACE(redHigh ? "red high" : "red low");
        PictureScaler scaler(kW, kH, packing);
        // A filling value that the scaler must leave alone to the right of the picture; the pixel
        // just past each row's end is checked for it.
        std::vector<uint32_t> out(kPitch * kH, 0x12345678u);
        scaler.Scale(f.vram.data(), f.dac.data(), out.data(), kPitch);
        int wrong = 0;
        for (int y = 0; y < kH; ++y) {
            EXPECT_EQ(out[y * kPitch + kW], 0x12345678u) << "past the row's end, row " << y;
            for (int x = 0; x < kW; ++x) {
                const auto& c = columns[x];
                const auto& r = rows[y];
                const uint32_t got = out[y * kPitch + x];
                // Up to four source pixels meet in a screen pixel. Where an axis is unmixed its
                // first and second are the same, so the four corners come down to two, or to a
                // single colour when both axes are.
                const uint32_t corners[] = {f.Colour(c.first, r.first), f.Colour(c.second, r.first),
                                            f.Colour(c.first, r.second),
                                            f.Colour(c.second, r.second)};
                // Each of red, green, blue lies between the corners' own,
                // within rounding; a pure pixel is its colour exactly.
                const int where[3] = {redHigh ? 16 : 0, 8, redHigh ? 0 : 16};
                // The fixture's colours have red in the low byte whatever the packing, so the
                // corners are read at ch * 8 and the output at where[ch]. With red high, channel 0
                // is therefore compared between bits 0 to 7 of the corner and bits 16 to 23 of the
                // output.
                for (int ch = 0; ch < 3; ++ch) {
                    int low = 255, high = 0;
                    for (uint32_t corner : corners) {
                        low = std::min<int>(low, Channel(corner, ch * 8));
                        high = std::max<int>(high, Channel(corner, ch * 8));
                    }
                    const int value = Channel(got, where[ch]);
                    const bool pure = c.weight == 0 && r.weight == 0;
                    if ((pure ? value != low : (value < low - 1 || value > high + 1)) &&
                        ++wrong <= 5)
                        ADD_FAILURE() << "screen pixel (" << x << ", " << y << "), channel " << ch
                                      << ": " << value << " outside " << low << ".." << high;
                }
                // The top byte is alpha in both packings and must be full.
                if (Channel(got, 24) != 255 && ++wrong <= 5)
                    ADD_FAILURE() << "screen pixel (" << x << ", " << y << ") not opaque";
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(WindowPicture, KnowsTheRenderersThatRasterizeOnTheProcessor) {
    struct RendererCase {
        const char* name;
        bool software;
    };
    // The decision rests on the name alone. LLVM in it is not enough, since the AMD driver for a
    // real GPU names it too, and an empty name counts as a GPU.
    const RendererCase cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"SWR (LLVM 11.0.0, 256 bits)", true},
        {"Mesa X11 swrast", true},
        {"Apple Software Renderer", true},
        {"D3D12 (Microsoft Basic Render Driver)", true},
        {"NOOP", false},  // draws nothing: stands in for a GPU
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"virgl (Intel(R) UHD Graphics)", false},
        {"", false},
    };
    for (const RendererCase& c : cases)
        EXPECT_EQ(IsSoftwareRasterizer(c.name), c.software) << c.name;
}

// Gives each test an empty folder of its own. Several tests list the folder and expect exact
// contents, so nothing from elsewhere may be in it.
class PngFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name together keep tests that run at the same time in
        // separate processes out of each other's folders.
        dir_ = fs::temp_directory_path() /
               ("quexal_window_png_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers come round again, so a folder left by a run that was cut short could
        // bear the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(PngFiles, TheFrameIsIndexedWithTheDacAsPaletteAndTheVgaPixelShape) {
    const WindowFixture f;
    const fs::path path = dir_ / "frame.png";
    ASSERT_EQ(WriteVgaFramePng(path.string(), f.vram.data(), f.dac.data()), "");
    const PngRead png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 256u);
    // The DAC holds three bytes an entry, red, green, blue, and the palette must hold them widened
    // in the same order. The pixels can then stay the bytes of video memory unchanged, as the rows
    // below require.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(png.palette[c].red, WidenDac(f.dac[c * 3])) << "entry " << c;
        EXPECT_EQ(png.palette[c].green, WidenDac(f.dac[c * 3 + 1])) << "entry " << c;
        EXPECT_EQ(png.palette[c].blue, WidenDac(f.dac[c * 3 + 2])) << "entry " << c;
    }
    // 5 wide to 6 tall: 6 pixels a unit across, 5 down, no real unit.
    EXPECT_TRUE(png.hasPhys);
    // More pixels to the unit means narrower pixels: 320 / 6 across to 200 / 5 down is 53.3 to 40,
    // which is 4 to 3.
    EXPECT_EQ(png.physX, 6u);
    EXPECT_EQ(png.physY, 5u);
    EXPECT_EQ(png.physUnit, PNG_RESOLUTION_UNKNOWN);
    ASSERT_EQ(png.rows.size(), 200u);
    for (int y = 0; y < 200; ++y)
        EXPECT_EQ(png.rows[y],
                  std::vector<uint8_t>(f.vram.begin() + y * 320, f.vram.begin() + (y + 1) * 320))
            << "row " << y;
    // The bare frame of the capture tool is the same file.
    const fs::path bare = dir_ / "bare.png";
    ASSERT_EQ(WriteFramePng(bare.string(), f.vram.data(), f.dac.data(), 0), "");
    EXPECT_TRUE(ReadPng(bare).hasPhys);
}

TEST_F(PngFiles, ThePictureIsTruecolourWithoutAlpha) {
    // Red, green, blue and alpha all different, so that a byte in the wrong
    // place shows.
    const std::vector<uint32_t> pixels = {0x80332211u, 0x00665544u, 0xFF998877u,
                                          0x01CCBBAAu, 0x7FFFEEDDu, 0x00000000u};
    const fs::path path = dir_ / "picture.png";
    ASSERT_EQ(WriteRgbPng(path.string(), pixels.data(), 3, 2), "");
    const PngRead png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
    EXPECT_FALSE(png.hasPhys);
    ASSERT_EQ(png.rows.size(), 2u);
    // The lowest byte comes first, so 0x80332211 gives 11 22 33. Alpha is dropped and not
    // multiplied in: the second pixel has alpha 0 and keeps its colour.
    EXPECT_EQ(png.rows[0],
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}));
    EXPECT_EQ(png.rows[1],
              (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x00, 0x00}));
}

TEST_F(PngFiles, TheScreenshotsPictureHasTheMonitorsLookOnlyWhenItIsOn) {
    const WindowFixture f;
    const CrtLook look;
    std::vector<uint32_t> crt(size_t{kScreenshotWidth} * kScreenshotHeight);
    // The reference is drawn directly at the screenshot's size, and the saved file must agree with
    // it byte for byte, so drawing the same frame twice has to give the same picture.
    CrtPicture(kScreenshotWidth, kScreenshotHeight, look)
        .Draw(f.vram.data(), f.dac.data(), crt.data(), kScreenshotWidth);
    struct ShotCase {
        const CrtLook* look;
        const char* picture;
    };
    // The order matters: both shots go into one folder, and the second is number 2 only because
    // the first has taken number 1.
    for (const ShotCase& c :
         {ShotCase{nullptr, "quexal-0001.png"}, ShotCase{&look, "quexal-0002.png"}}) {
        SCOPED_TRACE(c.picture);
        SaveScreenshot(dir_, f.vram.data(), f.dac.data(), c.look);
        const PngRead png = ReadPng(dir_ / c.picture);
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.rows.size(), 1200u);
        int wrong = 0;
        for (int y = 0; y < 1200; ++y)
            for (int x = 0; x < 1600; ++x) {
                const uint32_t want =
                    c.look ? crt[static_cast<size_t>(y) * 1600 + x] : f.Colour(x / 5, y / 6);
                // The file has three bytes a pixel, red first, while want has red in its low byte.
                // The outer parentheses are needed, as != would otherwise bind before &.
                for (int ch = 0; ch < 3; ++ch)
                    if (png.rows[y][x * 3 + ch] != (want >> ch * 8 & 255) && ++wrong <= 3)
                        ADD_FAILURE() << "(" << x << ", " << y << ") channel " << ch;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The writers return an empty string for success and the reason otherwise, so any text at all is
// the failure expected here.
TEST_F(PngFiles, AFileThatCannotBeWrittenGivesTheReasonAndLeavesNothing) {
    const WindowFixture f;
    const uint32_t pixel = 0;
    const fs::path missing = dir_ / "no such folder" / "frame.png";
    EXPECT_NE(WriteVgaFramePng(missing.string(), f.vram.data(), f.dac.data()), "");
    EXPECT_NE(WriteRgbPng(missing.string(), &pixel, 1, 1), "");
    EXPECT_FALSE(fs::exists(missing));
    // A full disk (a link to /dev/full, which is written into in place): the
    // write fails, the link stays as it was, and no temporary file is left.
    if (fs::exists("/dev/full")) {
        const fs::path full = dir_ / "full.png";
        fs::create_symlink("/dev/full", full);
        EXPECT_NE(WriteVgaFramePng(full.string(), f.vram.data(), f.dac.data()), "");
        EXPECT_TRUE(fs::is_symlink(full));
        // The listing includes names that begin with a dot, so a hidden temporary would be seen
        // too.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir_))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"full.png"});
    }
}

// Writers racing in a large folder, where listing it takes long enough for
// another to name its files meanwhile: each pair whole under a number of its
// own, nothing replaced, nothing else left.
TEST_F(PngFiles, ScreenshotsSavedAtOnceInOneFolderEachTakeANumberOfTheirOwn) {
    const WindowFixture f;
    constexpr int kOthers = 20000;
    for (int n = 0; n < kOthers; ++n) std::ofstream(dir_ / ("other-" + std::to_string(n)));
    // An earlier screenshot, which must stay as it is.
    std::ofstream(dir_ / "quexal-0007.png") << "an earlier one";
    constexpr int kSavers = 4, kEach = 3;
    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed. The lines are read after every thread has been joined.
    std::vector<std::vector<std::string>> lines(kSavers);
    std::vector<std::thread> savers;
    for (int i = 0; i < kSavers; ++i)
        savers.emplace_back([&, i] {
            for (int n = 0; n < kEach; ++n)
                lines[i].push_back(SaveScreenshot(dir_, f.vram.data(), f.dac.data()));
        });
    for (std::thread& t : savers) t.join();
    std::set<std::string> said;
    for (const auto& saver : lines)
        for (const std::string& line : saver) {
            EXPECT_TRUE(line.starts_with("quexal: screenshot saved as ")) << line;
            // insert() reports false for a line already present, which would mean two savers were
            // told the same file names.
            EXPECT_TRUE(said.insert(line).second) << "said twice: " << line;
        }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename();
        if (!name.starts_with("other-")) names.insert(name);
    }
    std::set<std::string> want = {"quexal-0007.png"};
    // Four savers with three shots each make 12 pairs, and number 7 is taken, so they must fill 8
    // to 19 without a gap: a saver that loses the race for a number may not leave it unused.
    for (int n = 8; n < 8 + kSavers * kEach; ++n) {
        const ScreenshotNames pair = ScreenshotNamesFor(static_cast<uint64_t>(n));
        want.insert(pair.picture);
        want.insert(pair.frame);
        const PngRead picture = ReadPng(dir_ / pair.picture);
        EXPECT_TRUE(picture.ok && picture.width == 1600 && picture.height == 1200) << n;
        const PngRead frame = ReadPng(dir_ / pair.frame);
        EXPECT_TRUE(frame.ok && frame.width == 320 && frame.height == 200 && frame.hasPhys) << n;
    }
    EXPECT_EQ(names, want);  // every pair whole, and no temporary left behind
    EXPECT_EQ(ReadAll(dir_ / "quexal-0007.png"), "an earlier one");
}

// A file that takes its name only where none is: one named meanwhile (after
// the folder was looked at) stays as it was, and the writer is told.
TEST_F(PngFiles, AFileKeptFromReplacementStaysAndTheNameIsSaidToBeTaken) {
    const WindowFixture f;
    const uint32_t pixel = 0;
    std::ofstream(dir_ / "taken.png") << "someone else's";
    const std::string why =
        WriteRgbPng((dir_ / "taken.png").string(), &pixel, 1, 1, Existing::kKeep);
    EXPECT_TRUE(IsNameTaken(why)) << why;
    // Both writers must give the same reason for the same path, so that a caller can tell a taken
    // name from other failures whichever file it was writing.
    EXPECT_EQ(WriteVgaFramePng((dir_ / "taken.png").string(), f.vram.data(), f.dac.data(),
                               Existing::kKeep),
              why);
    EXPECT_EQ(ReadAll(dir_ / "taken.png"), "someone else's");
    EXPECT_EQ(WriteRgbPng((dir_ / "free.png").string(), &pixel, 1, 1, Existing::kKeep), "");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"free.png", "taken.png"}));
}

// A temporary of a program that has ended is removed at the next screenshot,
// which says so; one of a running program stays.
TEST_F(PngFiles, UnfinishedScreenshotsOfEndedProgramsAreRemoved) {
    const WindowFixture f;
    // Yields the number of a process that has surely ended. The wait is part of that, because a
    // child not yet waited for still exists as far as the system is concerned. The child leaves by
    // _exit so that it runs none of the test program's own clean-up.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string dead = ".quexal-0003.png." + std::to_string(child) + ".part";
    // The parent is still running while this test does, which makes its number a dependable
    // example of a live program.
    const std::string live = ".quexal-0004.png." + std::to_string(getppid()) + ".part";
    std::ofstream(dir_ / dead) << "half";
    std::ofstream(dir_ / live) << "half";
    // The new screenshot gets number 1 although the temporaries bear 3 and 4: a name with a
    // leading dot does not count. The removal is told on a line of its own before the usual one.
    const std::string line = SaveScreenshot(dir_, f.vram.data(), f.dac.data());
    EXPECT_EQ(line, "quexal: removed what programs that ended left unfinished: " +
                        (dir_ / dead).string() + "\nquexal: screenshot saved as " +
                        (dir_ / "quexal-0001.png").string() + " and " +
                        (dir_ / "quexal-0001-320x200.png").string());
    EXPECT_FALSE(fs::exists(dir_ / dead));
    EXPECT_TRUE(fs::exists(dir_ / live));
}

// A folder that does not exist offers no names to count, so the number is 1 and the failure comes
// with the first file. Saving must not create the folder either, which is why the one above it has
// to stay empty.
TEST_F(PngFiles, AScreenshotThatCannotBeSavedNamesTheFileAndLeavesNothing) {
    const WindowFixture f;
    const fs::path missing = dir_ / "gone";
    EXPECT_EQ(SaveScreenshot(missing, f.vram.data(), f.dac.data()),
              "quexal: cannot save a screenshot: " + (missing / "quexal-0001.png").string() +
                  ": No such file or directory");
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace quexal
