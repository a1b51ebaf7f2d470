// The window's fixed-point glow against the reference's: within one level in
// every channel, over frames of the show and frames made to break it, and
// kept between frames only while neither the frame nor its DAC changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "picture/crt_look.h"
#include "sequence/quexal.h"

namespace quexal {
namespace {

// Frames captured from a headless run of the show and frames built by hand go through the
// reference glow and the fixed-point one, and the two images are compared byte by byte. One test
// limits both the largest difference and the number of channels that differ. The other carries one
// buffer through a series of changes, checking at each step the reported remake and the pixels. It
// starts from the last hand-built frame, so the order of those frames matters.
constexpr size_t kGlowPixels = size_t{CrtPicture::kGlowWidth} * CrtPicture::kGlowHeight;

// A 320 by 200 picture of colour indices, with three DAC components for each of 256 colours. Given
// only a name, it is black: every index and every component is zero.
struct Frame {
    std::string name;
    std::vector<uint8_t> vram = std::vector<uint8_t>(64000);
    std::array<uint8_t, 768> dac{};
};

// Every 400th refresh of the show with seed 1 that shows a picture.
std::vector<Frame> ShowFrames() {
    std::vector<Frame> frames;
    // The callback fills frames while Quexal runs below, copying the picture and DAC out of each
    // record it keeps.
    HeadlessDisplay display({}, [&](const RefreshRecord& r) {
        if (!r.graphics || r.refresh % 400 != 0) return;
        Frame f{std::string("refresh ") + std::to_string(r.refresh) + " (" + r.scene + ")"};
        std::copy(r.vram, r.vram + 64000, f.vram.begin());
        std::copy(r.dac, r.dac + 768, f.dac.begin());
        frames.push_back(std::move(f));
    });
    Quexal(display, 1);
    display.Finish();
    return frames;
}

// Frames where fixed-point sums go wrong first: the largest sums, the edges
// that the blur clamps, lone pixels and their rounding, all channels apart.
std::vector<Frame> HostileFrames() {
    std::vector<Frame> frames;
    // Each frame starts all zero, so make sets only what differs from black.
    const auto add = [&](const char* name, const std::function<void(Frame&)>& make) {
        Frame f{name};
        make(f);
        frames.push_back(std::move(f));
    };
    add("all white", [](Frame& f) {
        std::fill(f.vram.begin(), f.vram.end(), 255);
        f.dac.fill(63);
    });
    add("white pixels at the corners and edges on black", [](Frame& f) {
        f.dac[3] = f.dac[4] = f.dac[5] = 63;
        for (const auto [x, y] : std::array<std::array<int, 2>, 8>{{{0, 0},
                                                                    {319, 0},
                                                                    {0, 199},
                                                                    {319, 199},
                                                                    {160, 0},
                                                                    {0, 100},
                                                                    {319, 101},
                                                                    {161, 199}}})
            f.vram[static_cast<size_t>(y) * 320 + x] = 1;
    });
    add("a red, a green and a blue pixel, each at an edge", [](Frame& f) {
        // Entry n starts at component 3n, so 3 is the red of colour 1, 7 the green of colour 2 and
        // 11 the blue of colour 3.
        f.dac[3] = f.dac[7] = f.dac[11] = 63;
        f.vram[5 * 320] = 1, f.vram[319 - 7] = 2, f.vram[199 * 320 + 300] = 3;
    });
    add("a white and black checkerboard, one pixel a square", [](Frame& f) {
        f.dac[3] = f.dac[4] = f.dac[5] = 63;
        for (size_t i = 0; i < f.vram.size(); ++i) f.vram[i] = (i % 320 + i / 320) % 2;
    });
    add("noise through a DAC of every level", [](Frame& f) {
        std::mt19937 random(3);
        for (uint8_t& v : f.vram) v = static_cast<uint8_t>(random());
        // Colour n gets levels 3n, 3n + 1 and 3n + 2 modulo 64, so colour 21 gets 63, 0 and 1.
        for (size_t c = 0; c < f.dac.size(); ++c) f.dac[c] = static_cast<uint8_t>(c % 64);
    });
    add("components above 63, which the DAC ignores", [](Frame& f) {
        std::mt19937 random(4);
        for (uint8_t& v : f.vram) v = static_cast<uint8_t>(random());
        for (uint8_t& c : f.dac) c = static_cast<uint8_t>(random());
    });
    return frames;
}

struct Mismatch {
    int largest = 0;   // channel levels, alpha included
    size_t apart = 0;  // channels that differ at all
    std::string first;
};

// Walks each pixel from its lowest byte to its highest; want must be at least as long as got. Only
// a strictly larger difference replaces first, so differences of 1, 3 and 3 leave largest at 3,
// apart at 3 and first naming the second of them.
Mismatch Compare(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
    Mismatch m;
    for (size_t i = 0; i < got.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            // Both bytes become int before the subtraction, because unsigned 4 - 5 would wrap
            // instead of giving -1.
            const int d = std::abs(static_cast<int>(got[i] >> shift & 255) -
                                   static_cast<int>(want[i] >> shift & 255));
            m.apart += d != 0;
            if (d > m.largest) {
                m.largest = d;
                m.first = "pixel " + std::to_string(i % CrtPicture::kGlowWidth) + "," +
                          std::to_string(i / CrtPicture::kGlowWidth) + " byte " +
                          std::to_string(shift / 8);
            }
        }
    return m;
}

TEST(CrtGlow, TheFixedPointGlowIsWithinALevelOfTheReferences) {
    std::vector<Frame> frames = ShowFrames();
    // Without enough captured frames the comparisons below would prove little, so the test stops
    // here.
    ASSERT_GE(frames.size(), 15u);
    for (Frame& f : HostileFrames()) frames.push_back(std::move(f));
    struct LookCase {
        const char* name;
        double glow;
        CrtPicture::Packing packing;
    };
    // The strongest glow caps at 255 and takes the widest product.
    const LookCase looks[] = {
        {"the default glow, red low", CrtLook{}.glow, CrtPicture::Packing::kRedLow},
        {"the default glow, red high", CrtLook{}.glow, CrtPicture::Packing::kRedHigh},
        {"the strongest glow", 1.0, CrtPicture::Packing::kRedLow},
        {"a glow of 0.37", 0.37, CrtPicture::Packing::kRedHigh},
        {"no glow", 0.0, CrtPicture::Packing::kRedLow},
    };
    for (const LookCase& c : looks) {
        SCOPED_TRACE(c.name);
        CrtLook look;
        look.glow = c.glow;
        const CrtPicture picture(960, 720, look, c.packing);
        size_t apart = 0;
        for (const Frame& f : frames) {
            SCOPED_TRACE(f.name);
            std::vector<uint32_t> want(kGlowPixels), got(kGlowPixels);
            picture.GlowImage(f.vram.data(), f.dac.data(), want.data());
            picture.GlowImageFixed(f.vram.data(), f.dac.data(), got.data());
            const Mismatch m = Compare(got, want);
            EXPECT_LE(m.largest, 1) << "first at " << m.first;
            apart += m.apart;
        }
        // Its sums err by hundredths of a level: a level apart only where the
        // reference's value lies that near a half, not through a bias.
        const size_t channels = frames.size() * kGlowPixels * 3;
        EXPECT_LT(apart, channels / 100) << "channels a level apart of " << channels;
    }
}

TEST(CrtGlow, AKeptFixedPointGlowIsMadeAgainWhenTheFrameOrItsDacChanges) {
    Frame f = HostileFrames().back();
    struct Change {
        const char* what;
        std::function<void()> make;
        bool madeAgain;
    };
    // The steps run in order on the same frame, and their changes add up. The second unchanged
    // step shows that the remembered frame follows the last change, not the first frame. Flipping
    // 0x20 stays within the DAC's six bits, and the colour changed is the one pixel 0 uses.
    const Change changes[] = {
        {"the first frame", [] {}, true},
        {"nothing", [] {}, false},
        {"a pixel of the last row", [&] { f.vram[199 * 320 + 10] ^= 0x55; }, true},
        {"nothing again", [] {}, false},
        {"one colour of the DAC", [&] { f.dac[3 * f.vram[0] + 2] ^= 0x20; }, true},
    };
    CrtPicture picture(1280, 960);
    // The same kept buffer goes into every call, so when nothing is remade it must still hold the
    // right image from an earlier step. Its filler value exposes a first call that leaves it
    // unwritten.
    std::vector<uint32_t> kept(kGlowPixels, 0xDEADBEEFu), want(kGlowPixels);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        EXPECT_EQ(picture.KeptGlowImageFixed(f.vram.data(), f.dac.data(), kept.data()),
                  change.madeAgain);
        picture.GlowImageFixed(f.vram.data(), f.dac.data(), want.data());
        EXPECT_TRUE(kept == want);
    }
}

}  // namespace
}  // namespace quexal
