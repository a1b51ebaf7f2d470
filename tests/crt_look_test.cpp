// The VGA monitor's look as the reference computes it: the scan lines'
// structure where they can be drawn, the same light for every picture row at
// any size, the layers a GPU composes, and the sharp picture left alone.
#include "picture/crt_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "picture/picture_scaler.h"

namespace quexal {
namespace {

// A frame of one colour: index 7 everywhere, the DAC's entry 7 at (r, g, b).
struct FlatFrame {
    std::array<uint8_t, 64000> vram{};
    std::array<uint8_t, 768> dac{};
    FlatFrame(uint8_t r, uint8_t g, uint8_t b) {
        vram.fill(7);
        dac[21] = r, dac[22] = g, dac[23] = b;
    }
};

std::vector<uint32_t> Draw(const CrtLook& look, int width, int height, const uint8_t* vram,
                           const uint8_t* dac) {
    CrtPicture picture(width, height, look);
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    picture.Draw(vram, dac, out.data(), static_cast<size_t>(width));
    return out;
}

// The mean of the three channels over screen row y.
double RowBrightness(const std::vector<uint32_t>& image, int width, int y) {
    double sum = 0;
    for (int x = 0; x < width; ++x) {
        const uint32_t p = image[static_cast<size_t>(y) * width + x];
        sum += (p & 255) + (p >> 8 & 255) + (p >> 16 & 255);
    }
    return sum / (3.0 * width);
}

CrtLook LinesOnly() {
    CrtLook look;
    look.mask = CrtMask::kNone;
    look.glow = 0;
    return look;
}

TEST(CrtLook, AtSixteenHundredByTwelveHundredEachLineIsTwoBrightRowsAndADarkerOne) {
    const FlatFrame white(63, 63, 63);
    struct LinesCase {
        const char* name;
        CrtLook look;
        int bright, dark;  // a row's mean brightness, 0..255
    };
    // The gap's darkness, a raised cosine centred on every third row, takes
    // 0.293 of lineGap from the two rows of the beam and 0.913 from the gap's.
    const LinesCase cases[] = {
        {"lines alone", LinesOnly(), 225, 162},
        // The grille takes 12 % from two channels in three; the glow of
        // white adds 12 % of 255 everywhere.
        {"the whole look", CrtLook{}, 238, 180},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> image =
            Draw(c.look, 1600, 1200, white.vram.data(), white.dac.data());
        for (int y = 0; y < 1200; ++y) {
            const bool gap = y % 3 == 2;
            EXPECT_NEAR(RowBrightness(image, 1600, y), gap ? c.dark : c.bright, 1.0) << "row " << y;
        }
    }
}

TEST(CrtLook, TheLinesShowNoBeatsAtSizesWhereRowsFallUnevenlyOnThem) {
    const FlatFrame grey(40, 44, 48);
    struct SizeCase {
        int width, height;
    };
    // Areas with too few rows for the lines, between 4 and 6 rows a picture
    // row (lines fading in), and beyond.
    const SizeCase sizes[] = {{800, 600},   {960, 720},   {1024, 768},  {1000, 750},
                              {1200, 900},  {1280, 960},  {1440, 1080}, {1707, 1280},
                              {1920, 1440}, {2160, 1620}, {2880, 2160}};
    for (const SizeCase& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const std::vector<uint32_t> image =
            Draw(LinesOnly(), s.width, s.height, grey.vram.data(), grey.dac.data());
        // The light of every run of screen rows as tall as four picture rows
        // (eight lines): lines that beat against the screen's rows make it
        // swell and fade down the picture.
        const int run = static_cast<int>(std::lround(4.0 * s.height / 200));
        std::vector<double> below(static_cast<size_t>(s.height) + 1, 0);
        for (int y = 0; y < s.height; ++y)
            below[y + 1] = below[y] + RowBrightness(image, s.width, y);
        double least = 1e300, most = 0;
        for (int y = 0; y + run <= s.height; ++y) {
            least = std::min(least, below[y + run] - below[y]);
            most = std::max(most, below[y + run] - below[y]);
        }
        EXPECT_LE((most - least) / most, 0.01);
    }
}

TEST(CrtLook, WithTooFewRowsForTheLinesOnlyTheirStrengthFades) {
    struct StrengthCase {
        int height;
        double strength;
    };
    const StrengthCase cases[] = {{480, 0},    {600, 0},    {720, 0},  {800, 0},
                                  {900, 0.25}, {1080, 0.7}, {1200, 1}, {2160, 1}};
    for (const StrengthCase& c : cases)
        EXPECT_DOUBLE_EQ(CrtLineStrength(c.height), c.strength) << c.height;
    // Without lines, every row of a flat frame is alike.
    const FlatFrame white(63, 63, 63);
    for (const int height : {600, 720}) {
        const int width = height * 4 / 3;
        const std::vector<uint32_t> image =
            Draw(LinesOnly(), width, height, white.vram.data(), white.dac.data());
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(RowBrightness(image, width, y), 255.0) << height << ": row " << y;
    }
}

TEST(CrtLook, TheMasksStripesAndDotsPassOneChannelInThree) {
    const FlatFrame white(63, 63, 63);
    CrtLook look = LinesOnly();
    look.lineGap = 0;
    look.maskStrength = 0.5;
    struct MaskCase {
        CrtMask mask;
        int shiftPerRow;  // how far the pattern moves a row down
    };
    for (const MaskCase& c :
         {MaskCase{CrtMask::kApertureGrille, 0}, MaskCase{CrtMask::kShadowMask, 1}}) {
        look.mask = c.mask;
        const std::vector<uint32_t> image =
            Draw(look, 960, 720, white.vram.data(), white.dac.data());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) {
                const uint32_t p = image[static_cast<size_t>(y) * 960 + x];
                const int open = (x + c.shiftPerRow * y) % 3;  // red, green, blue
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_EQ(p >> ch * 8 & 255, ch == open ? 255u : 128u)
                        << "(" << x << ", " << y << ") channel " << ch;
            }
    }
}

TEST(CrtLook, SoftnessRampsOnlyAcrossPixelsOfARowAndGlowSpreadsAFewPixels) {
    // A white column 100 on black: sharp above and below, a ramp either side,
    // and light a few pixels away from the glow alone.
    std::array<uint8_t, 64000> vram{};
    std::array<uint8_t, 768> dac{};
    dac[3] = dac[4] = dac[5] = 63;
    for (int y = 0; y < 200; ++y) vram[y * 320 + 100] = 1;
    CrtLook soft = LinesOnly();
    soft.lineGap = 0;
    const std::vector<uint32_t> image = Draw(soft, 1600, 1200, vram.data(), dac.data());
    const auto red = [&](int x) { return static_cast<int>(image[600 * 1600 + x] & 255); };
    // Pixel 100 covers columns 500..504; a ramp half a pixel wide (2.5
    // columns) centred on each of its edges, at 500 and 505.
    EXPECT_EQ(red(498), 0);
    EXPECT_GT(red(499), 0);
    EXPECT_LT(red(499), 128);
    EXPECT_GT(red(500), 128);
    EXPECT_EQ(red(501), 255);
    EXPECT_EQ(red(503), 255);
    EXPECT_GT(red(504), 128);
    EXPECT_LT(red(505), 128);
    EXPECT_GT(red(505), 0);
    EXPECT_EQ(red(507), 0);
    // Above and below, the same: no softness between rows.
    for (const int y : {0, 7, 1199})
        EXPECT_EQ(image[static_cast<size_t>(y) * 1600 + 499], image[600 * 1600 + 499]) << y;

    CrtLook glowing = soft;
    glowing.glow = 0.5;
    const std::vector<uint32_t> glow = Draw(glowing, 1600, 1200, vram.data(), dac.data());
    const auto glowRed = [&](int x) { return static_cast<int>(glow[600 * 1600 + x] & 255); };
    EXPECT_GT(glowRed(490), 0);  // two picture pixels away
    EXPECT_EQ(glowRed(400), 0);  // twenty away
    EXPECT_GT(glowRed(495), glowRed(490));
}

TEST(CrtLook, TheGpusLayersComposeIntoTheReference) {
    // Add(Multiply(picture, overlay), glow), each layer from its own parts:
    // what the window's renderer draws, computed here on the processor.
    std::array<uint8_t, 64000> vram{};
    std::array<uint8_t, 768> dac{};
    for (int i = 0; i < 64000; ++i) vram[i] = static_cast<uint8_t>((i * 7 + i / 320 * 13) & 255);
    for (int c = 0; c < 768; ++c) dac[c] = static_cast<uint8_t>((c * 11) & 63);
    // The processor's sixteen bytes at a time, and the last pixels of a row
    // one by one.
    struct SizeCase {
        int kW, kH;
    };
    for (const auto [kW, kH] : {SizeCase{1280, 960}, SizeCase{1001, 751}}) {
        SCOPED_TRACE(std::to_string(kW) + "x" + std::to_string(kH));
        CrtPicture look(kW, kH);
        std::vector<uint32_t> want(static_cast<size_t>(kW) * kH);
        look.Draw(vram.data(), dac.data(), want.data(), kW);

        uint32_t colours[256];
        look.Colours(dac.data(), colours);
        const std::vector<PictureScaler::Tap> columns =
            PictureScaler::Taps(320, look.SoftMultiple(), kW);
        const std::vector<PictureScaler::Tap> rows =
            PictureScaler::Taps(200, look.RowMultiple(), kH);
        const std::vector<PictureScaler::Tap> glowColumns = PictureScaler::Taps(160, 1, kW);
        const std::vector<PictureScaler::Tap> glowRows = PictureScaler::Taps(100, 1, kH);
        std::vector<uint32_t> glow(160 * 100);
        look.GlowImage(vram.data(), dac.data(), glow.data());
        // One channel of a bilinear sample, in doubles: the integer blends
        // round at each of their two steps.
        const auto sample = [](auto texel, const PictureScaler::Tap& col,
                               const PictureScaler::Tap& row, int shift) {
            const auto at = [&](int x, int y) {
                return static_cast<double>(texel(x, y) >> shift & 255);
            };
            const double wx = col.weight / 256.0, wy = row.weight / 256.0;
            const double top = at(col.first, row.first) * (1 - wx) + at(col.second, row.first) * wx;
            const double bottom =
                at(col.first, row.second) * (1 - wx) + at(col.second, row.second) * wx;
            return top * (1 - wy) + bottom * wy;
        };
        int worst = 0;
        for (int y = 0; y < kH; y += 7)
            for (int x = 0; x < kW; x += 3)
                for (int shift = 0; shift < 24; shift += 8) {
                    const double picture =
                        sample([&](int u, int v) { return colours[vram[v * 320 + u]]; }, columns[x],
                               rows[y], shift);
                    const double bloom = sample([&](int u, int v) { return glow[v * 160 + u]; },
                                                glowColumns[x], glowRows[y], shift);
                    const double over =
                        look.Overlay()[static_cast<size_t>(y) * kW + x] >> shift & 255;
                    const double composed = std::min(picture * over / 255 + bloom, 255.0);
                    const int got =
                        static_cast<int>(want[static_cast<size_t>(y) * kW + x] >> shift & 255);
                    worst = std::max(worst, static_cast<int>(std::abs(got - composed) + 0.5));
                }
        EXPECT_LE(worst, 2);
    }
}

// The window's drawing of the look gives the reference's pixels exactly:
// every size's taps, the lines at full strength, fading and left out, both
// masks, no softness or glow, a width whose last pixels do not fill a whole
// vector, both packings, and a second frame drawn with what the first left;
// and its glow image is the reference's.
TEST(CrtLook, TheFastDrawingGivesTheReferencesPixels) {
    // Noise over most of the frame; a white block, where picture and glow
    // together pass 255; black below row 150 with a few lit pixels, where
    // the glow fades out; the DAC's components over their whole range.
    const auto frame = [](uint32_t seed) {
        std::mt19937 random(seed);
        std::array<uint8_t, 64000 + 768> f{};
        for (int i = 0; i < 64000; ++i)
            f[i] = i % 320 >= 200 && i / 320 < 120 ? 255 : static_cast<uint8_t>(random());
        for (int i = 150 * 320; i < 64000; ++i) f[i] = random() % 97 == 0 ? 255 : 0;
        for (int c = 0; c < 768; ++c) f[64000 + c] = static_cast<uint8_t>(random() % 64);
        f[64000] = f[64000 + 1] = f[64000 + 2] = 0;
        f[64000 + 765] = f[64000 + 766] = f[64000 + 767] = 63;
        return f;
    };
    CrtLook shadow;
    shadow.mask = CrtMask::kShadowMask;
    CrtLook crisp;
    crisp.softness = 0;
    crisp.glow = 0;
    crisp.lineGap = 1;
    struct FastCase {
        int width, height;
        CrtLook look;
        CrtPicture::Packing packing;
    };
    const FastCase cases[] = {
        {960, 720, {}, CrtPicture::Packing::kRedHigh},
        {1600, 1200, {}, CrtPicture::Packing::kRedHigh},
        {1200, 900, {}, CrtPicture::Packing::kRedLow},
        {1001, 751, shadow, CrtPicture::Packing::kRedHigh},
        {1923, 1442, crisp, CrtPicture::Packing::kRedLow},
        {320, 240, {}, CrtPicture::Packing::kRedLow},
    };
    for (const FastCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        CrtPicture fast(c.width, c.height, c.look, c.packing);
        const size_t pitch = static_cast<size_t>(c.width) + 5;
        for (const uint32_t seed : {1u, 2u}) {
            const auto f = frame(seed);
            CrtPicture reference(c.width, c.height, c.look, c.packing);
            std::vector<uint32_t> want(pitch * c.height), got(pitch * c.height);
            reference.Draw(f.data(), f.data() + 64000, want.data(), pitch);
            fast.DrawFast(f.data(), f.data() + 64000, got.data(), pitch);
            int wrong = 0;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const size_t at = static_cast<size_t>(y) * pitch + x;
                    if (got[at] != want[at] && ++wrong <= 3)
                        ADD_FAILURE() << "seed " << seed << " at " << x << "," << y << ": "
                                      << std::hex << got[at] << " for " << want[at];
                }
            EXPECT_EQ(wrong, 0) << "seed " << seed;
            std::vector<uint32_t> glow(160 * 100), fastGlow(160 * 100);
            reference.GlowImage(f.data(), f.data() + 64000, glow.data());
            fast.GlowImageFast(f.data(), f.data() + 64000, fastGlow.data());
            EXPECT_EQ(fastGlow, glow) << "seed " << seed;
        }
    }
}

// A picture kept between frames, as the window keeps its texture: only the
// rows that ChangedRows names are drawn again, and the picture stays the
// reference's through changed bands, single pixels at the edges (whose glow
// reaches rows around them), a frame that changes nothing and a DAC that
// changes one colour; and so does the glow layer kept beside it.
TEST(CrtLook, AKeptPictureRedrawnWhereItChangedIsTheReferences) {
    constexpr int kW = 1200, kH = 900;
    std::array<uint8_t, 64000> vram{};
    std::array<uint8_t, 768> dac{};
    std::mt19937 random(5);
    for (uint8_t& v : vram) v = static_cast<uint8_t>(random());
    for (uint8_t& c : dac) c = static_cast<uint8_t>(random() % 64);
    struct Change {
        const char* what;
        std::function<void()> make;
        bool allRows, noRows;
    };
    const Change changes[] = {
        {"the first frame", [] {}, true, false},
        {"rows 50 to 60",
         [&] {
             for (int i = 50 * 320; i < 61 * 320; ++i) vram[i] = static_cast<uint8_t>(random());
         },
         false, false},
        {"a pixel of the last row", [&] { vram[199 * 320 + 10] ^= 0x55; }, false, false},
        {"a pixel of the first row", [&] { vram[300] ^= 0x55; }, false, false},
        {"nothing", [] {}, false, true},
        {"one colour of the DAC", [&] { dac[3 * vram[0]] ^= 0x20; }, true, false},
    };
    CrtPicture fast(kW, kH);
    std::vector<uint32_t> shown(static_cast<size_t>(kW) * kH, 0xDEADBEEFu);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        const CrtPicture::RowSpan rows = fast.ChangedRows(vram.data(), dac.data());
        ASSERT_GE(rows.first, 0);
        ASSERT_LE(rows.first + rows.count, kH);
        fast.DrawRows(rows, shown.data() + static_cast<size_t>(rows.first) * kW, kW);
        EXPECT_EQ(rows.count == kH, change.allRows);
        EXPECT_EQ(rows.count == 0, change.noRows);
        EXPECT_TRUE(shown == Draw({}, kW, kH, vram.data(), dac.data()));
    }
}

TEST(CrtLook, ChannelArithmeticRoundsAndCaps) {
    struct ArithmeticCase {
        uint32_t a, b, product, sum;
    };
    const ArithmeticCase cases[] = {
        {0xFFFFFFFFu, 0xFF808000u, 0xFF808000u, 0xFFFFFFFFu},
        {0xFF804020u, 0xFFFFFFFFu, 0xFF804020u, 0xFFFFFFFFu},
        {0xFF804020u, 0x00808080u, 0x00402010u, 0xFFFFC0A0u},
        {0x00010203u, 0x00FF7F01u, 0x00010100u, 0x00FF8104u},
    };
    for (const ArithmeticCase& c : cases) {
        EXPECT_EQ(CrtPicture::Multiply(c.a, c.b), c.product) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(CrtPicture::Add(c.a, c.b), c.sum) << std::hex << c.a << " " << c.b;
    }
}

}  // namespace
}  // namespace quexal
