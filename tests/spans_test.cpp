#include "graphics/spans.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame_block.h"
#include "graphics/pcx.h"
#include "pcx_files.h"

namespace quexal {
namespace {

constexpr uint8_t kInk = 254;

// A 320 x 200 sheet of runs of ink, of values near it and of 0, 1 to 12
// pixels long, with rows 0 and 199 all ink and ink in columns 0 and 319.
TPCXImg RaggedSheet(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> pixels(320 * 200, 0);
    for (size_t p = 0; p < pixels.size();) {
        const uint8_t values[] = {kInk, kInk, 0, 253, 255};
        const uint8_t v = values[rng() % 5];
        for (size_t n = 1 + rng() % 12; n > 0 && p < pixels.size(); --n) pixels[p++] = v;
    }
    for (int x = 0; x < 320; ++x) pixels[x] = pixels[199 * 320 + x] = kInk;
    for (int y = 0; y < 200; ++y) pixels[y * 320] = pixels[y * 320 + 319] = kInk;
    TPCXImg img;
    EXPECT_EQ(img.Decode(PcxFile(320, 200, PcxCodes(pixels))), nullptr);
    return img;
}

// The runs plot the same bytes as the test of every pixel they stand for,
// over frames that already hold a picture of their own.
TEST(Spans, FillTheSamePixelsAsAPixelByPixelMask) {
    struct Rect {
        uint16_t top, bottom, left, right;
    };
    const Rect rects[] = {
        {0, 199, 0, 319},   {50, 80, 110, 215}, {7, 7, 0, 319},
        {0, 199, 319, 319}, {0, 199, 0, 0},     {120, 120, 33, 33},
    };
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        const TPCXImg img = RaggedSheet(seed);
        for (const Rect& r : rects) {
            FrameBlock expected, actual;
            for (size_t p = 0; p < kFrameBlockBytes; ++p)
                expected.block[p] = actual.block[p] = static_cast<uint8_t>(p * 7);
            for (uint16_t y = r.top; y <= r.bottom; ++y)
                for (uint16_t x = r.left; x <= r.right; ++x)
                    if (img.GetPoint(x, y) == kInk) PutPixel(x, y, 200, expected.f);
            FillSpans(FindSpans(img, kInk, r.top, r.bottom, r.left, r.right), 200, actual.f);
            ASSERT_EQ(actual.block, expected.block)
                << "seed " << seed << ", rows " << r.top << ".." << r.bottom << ", columns "
                << r.left << ".." << r.right;
        }
    }
}

TEST(Spans, ARowOfInkIsOneRunAndNoInkIsNone) {
    const TPCXImg img = RaggedSheet(3);
    const auto row = FindSpans(img, kInk, 0, 0, 0, 319);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].address, 0);
    EXPECT_EQ(row[0].length, 320);
    EXPECT_TRUE(FindSpans(img, 77, 0, 199, 0, 319).empty());
}

// Sprites and masks cut from the sheet, drawn where their rows run past the
// right edge onto the next row, past the end of the frame block and back to
// its start, and at negative places: the same bytes as a test of every pixel.
TEST(Sprites, DrawTheSameBytesAsAPixelByPixelCopy) {
    struct Rect {
        uint16_t left, top, width, height;
    };
    const Rect rects[] = {{0, 0, 70, 110}, {0, 38, 50, 38}, {0, 105, 46, 15}, {300, 190, 20, 10}};
    struct Place {
        uint16_t x, y;
    };
    const Place places[] = {{20, 80}, {290, 10}, {0, 199}, {250, 190}, {65530, 3}, {10, 65534}};
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const TPCXImg img = RaggedSheet(seed);
        for (const Rect& r : rects)
            for (const bool mask : {false, true}) {
                const Sprite sprite = mask ? CutMask(img, kInk, r.left, r.top, r.width, r.height)
                                           : CutSprite(img, 253, r.left, r.top, r.width, r.height);
                for (const Place& at : places) {
                    FrameBlock expected, drawn, filled, expectedFill;
                    for (size_t p = 0; p < kFrameBlockBytes; ++p)
                        expected.block[p] = drawn.block[p] = filled.block[p] =
                            expectedFill.block[p] = static_cast<uint8_t>(p * 13);
                    for (uint16_t y = 0; y < r.height; ++y)
                        for (uint16_t x = 0; x < r.width; ++x) {
                            const uint8_t v = img.GetPoint(static_cast<uint16_t>(r.left + x),
                                                           static_cast<uint16_t>(r.top + y));
                            if (mask ? v != kInk : v == 253) continue;
                            const auto px = static_cast<uint16_t>(at.x + x);
                            const auto py = static_cast<uint16_t>(at.y + y);
                            PutPixel(px, py, v, expected.f);
                            PutPixel(px, py, 77, expectedFill.f);
                        }
                    DrawSprite(sprite, at.x, at.y, drawn.f);
                    FillSprite(sprite, at.x, at.y, 77, filled.f);
                    ASSERT_EQ(drawn.block, expected.block)
                        << "seed " << seed << " mask " << mask << " at " << at.x << "," << at.y;
                    ASSERT_EQ(filled.block, expectedFill.block)
                        << "seed " << seed << " mask " << mask << " at " << at.x << "," << at.y;
                }
            }
    }
}

}  // namespace
}  // namespace quexal
