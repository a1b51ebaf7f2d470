#include "particles/motpart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "frame_block.h"
#include "graphics/mode13h.h"

namespace quexal {
namespace {

// Each case draws into a frame block of its own, with the pool empty.
class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        MP_LibereSysPart();
        saved_ = EcranBuffer;
        EcranBuffer = frame.f;
    }
    void TearDown() override {
        MP_LibereSysPart();
        EcranBuffer = saved_;
    }
    // One frame as the scenes run it, on a cleared frame.
    void PlayFrame() {
        std::fill(frame.block.begin(), frame.block.end(), 0);
        MP_MouvementParticules();
        MP_AfficheParticules();
    }
    int InkedPixels() const {
        return static_cast<int>(
            std::count_if(frame.block.begin(), frame.block.end(), [](uint8_t v) { return v; }));
    }

    FrameBlock frame;

private:
    Frame saved_ = nullptr;
};

TEST_F(Particles, AnEmptyPoolMovesDrawsAndFreesNothing) {
    PlayFrame();
    MP_LibereSysPart();
    EXPECT_TRUE(LiveParticles().empty());
    EXPECT_EQ(InkedPixels(), 0);
}

TEST_F(Particles, DieWhenTheyLeaveTheScreenWrappingPastZeroIncluded) {
    struct Case {
        const char* what;
        uint16_t x, y;
        int16_t vx, vy;
        bool alive;
    };
    const Case cases[] = {
        {"on the last column", 31899, 100, 1, 0, true},
        {"one hundredth past it", 31900, 100, 1, 0, false},
        {"on the last row", 100, 19899, 0, 1, true},
        {"one hundredth below it", 100, 19900, 0, 1, false},
        {"left past column 0", 50, 100, -51, 0, false},
        {"up past row 0", 100, 50, 0, -51, false},
        {"onto column 0", 50, 100, -50, 0, true},
    };
    for (const Case& c : cases) {
        MP_LibereSysPart();
        MP_CreeParticule(c.x, c.y, c.vx, c.vy, 50, 0, 7);
        MP_MouvementParticules();
        EXPECT_EQ(LiveParticles().back().Vie != 0, c.alive) << c.what;
    }
    // The wrap itself: 50 - 51 is 65535.
    MP_LibereSysPart();
    MP_CreeParticule(100, 50, 0, -51, 50, 0, 7);
    MP_MouvementParticules();
    EXPECT_EQ(LiveParticles().back().Y, 65535);
    // A particle that left is removed on the next drawing pass, undrawn.
    MP_AfficheParticules();
    EXPECT_TRUE(LiveParticles().empty());
    EXPECT_EQ(InkedPixels(), 0);
}

TEST_F(Particles, GravityChangesTheSpeedAfterTheMove) {
    MP_CreeParticule(1000, 1000, 10, -20, 50, 3, 7);
    MP_MouvementParticules();
    EXPECT_EQ(LiveParticles().back().X, 1010);
    EXPECT_EQ(LiveParticles().back().Y, 980);
    EXPECT_EQ(LiveParticles().back().VY, -17);
    MP_MouvementParticules();
    EXPECT_EQ(LiveParticles().back().Y, 963);
}

// Life at creation -> passes drawn as a plus, then as a single pixel.
TEST_F(Particles, YoungParticlesArePlusesOldOnesSinglePixelsAndTheDyingVanishUndrawn) {
    struct Case {
        int8_t vie;
        int pluses, points;
    };
    const Case cases[] = {{22, 1, 20}, {21, 0, 20}, {30, 9, 20}, {2, 0, 1},
                          {1, 0, 0},   {0, 0, 0},   {-5, 0, 0}};
    for (const Case& c : cases) {
        MP_LibereSysPart();
        MP_CreeParticule(16000, 10000, 0, 0, c.vie, 0, 9);
        int pluses = 0, points = 0;
        for (int pass = 0; pass < 100 && !LiveParticles().empty(); ++pass) {
            PlayFrame();
            const int inked = InkedPixels();
            ASSERT_TRUE(inked == 0 || inked == 1 || inked == 5) << int{c.vie};
            pluses += inked == 5;
            points += inked == 1;
        }
        EXPECT_EQ(pluses, c.pluses) << "life " << int{c.vie};
        EXPECT_EQ(points, c.points) << "life " << int{c.vie};
        EXPECT_TRUE(LiveParticles().empty());
    }
}

TEST_F(Particles, APlusIsCentredOnTheHundredthsDividedBy100) {
    MP_CreeParticule(12399, 4550, 0, 0, 40, 0, 9);
    PlayFrame();
    EXPECT_EQ(frame.At(123, 45), 9);
    for (auto [x, y] : {std::pair{122, 45}, {124, 45}, {123, 44}, {123, 46}})
        EXPECT_EQ(frame.At(x, y), 9) << x << "," << y;
    EXPECT_EQ(InkedPixels(), 5);
}

TEST_F(Particles, RemovingTheHeadAMiddleAndTheLastInOnePassKeepsTheRestInOrder) {
    // Created oldest first, lives 1, 6, 1, 5, 1: drawn newest first.
    for (int8_t vie : {1, 6, 1, 5, 1}) MP_CreeParticule(1000, 1000, 0, 0, vie, 0, 9);
    MP_AfficheParticules();
    ASSERT_EQ(LiveParticles().size(), 2u);
    EXPECT_EQ(LiveParticles()[0].Vie, 5);
    EXPECT_EQ(LiveParticles()[1].Vie, 4);
    // The list stays well formed: it goes on ageing and empties.
    for (int pass = 0; pass < 5; ++pass) MP_AfficheParticules();
    EXPECT_TRUE(LiveParticles().empty());
}

TEST_F(Particles, TheOlderParticleIsDrawnOnTop) {
    MP_CreeParticule(5000, 5000, 0, 0, 10, 0, 1);  // older
    MP_CreeParticule(5000, 5000, 0, 0, 10, 0, 2);  // newer, drawn first
    PlayFrame();
    EXPECT_EQ(frame.At(50, 50), 1);
}

TEST_F(Particles, PlusArmsOffTheScreenAreLeftOut) {
    struct Case {
        uint16_t x, y;  // hundredths
        int inside;     // pixels of the plus on the screen
    };
    const Case cases[] = {
        {0, 10000, 4},      // column 0: no left arm
        {31900, 10000, 4},  // column 319: no right arm, none on the next row
        {16000, 0, 4},      // row 0: no upper arm
        {16000, 19900, 4},  // row 199: no lower arm, none past the frame
        {0, 0, 3},          // the top left corner
        {31900, 19900, 3},  // the bottom right corner
    };
    for (const Case& c : cases) {
        MP_LibereSysPart();
        std::fill(frame.block.begin(), frame.block.end(), 0);
        MP_CreeParticule(c.x, c.y, 0, 0, 40, 0, 9);
        MP_AfficheParticules();
        EXPECT_EQ(InkedPixels(), c.inside) << c.x << "," << c.y;
        EXPECT_TRUE(std::all_of(frame.block.begin() + kFrameBytes, frame.block.end(),
                                [](uint8_t v) { return v == 0; }))
            << c.x << "," << c.y;
    }
}

// The pool as a plain list, newest first, each particle moved and drawn on
// its own as the operations say, every arm clipped on its own.
struct PlainPool {
    std::vector<TParticule> newestFirst;

    void Move() {
        for (TParticule& p : newestFirst) {
            p.X = static_cast<uint16_t>(p.X + p.VX);
            p.Y = static_cast<uint16_t>(p.Y + p.VY);
            p.VY = static_cast<int16_t>(p.VY + p.Gravite);
            if (p.X > 31900 || p.Y > 19900) p.Vie = 0;
        }
    }
    void Draw(Frame f) {
        std::vector<TParticule> kept;
        for (TParticule p : newestFirst) {
            if (p.Vie <= 1) continue;
            --p.Vie;
            kept.push_back(p);
            const int x = p.X / 100, y = p.Y / 100;
            PutPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), p.Coul, f);
            if (p.Vie <= 20) continue;
            for (const auto& [ax, ay] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
                if (ax >= 0 && ax < 320 && ay >= 0 && ay < 200)
                    PutPixel(static_cast<uint16_t>(ax), static_cast<uint16_t>(ay), p.Coul, f);
        }
        newestFirst = kept;
    }
};

// Frame after frame of births, moves and drawings, against the plain list:
// particles on and next to every edge, wrapping past 0, with lives on both
// sides of the plus's limit and of death, and colours that tell them apart
// where they overlap. The pool is looked at only now and then, so that the
// room of removed particles builds up between looks as it does in a scene.
TEST_F(Particles, FrameAfterFrameDrawAndKeepWhatThePlainListDoes) {
    std::mt19937 gen(12);
    auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    const uint16_t xs[] = {0, 50, 99, 100, 199, 16000, 31700, 31799, 31800, 31899, 31900, 65535};
    const uint16_t ys[] = {0, 50, 99, 100, 199, 10000, 19700, 19799, 19800, 19899, 19900, 65535};
    PlainPool plain;
    FrameBlock expected;
    for (int f = 0; f < 400; ++f) {
        const int births = f % 97 < 60 ? pick(0, 40) : 0;  // quiet spells let the pool shrink
        for (int b = 0; b < births; ++b) {
            const bool edge = pick(0, 1) == 0;
            const TParticule p{edge ? xs[pick(0, 11)] : static_cast<uint16_t>(pick(0, 31999)),
                               edge ? ys[pick(0, 11)] : static_cast<uint16_t>(pick(0, 19999)),
                               static_cast<int16_t>(pick(-150, 150)),
                               static_cast<int16_t>(pick(-150, 150)),
                               static_cast<int8_t>(pick(-3, 40)),
                               static_cast<int8_t>(pick(-5, 5)),
                               static_cast<uint8_t>(pick(1, 255))};
            MP_CreeParticule(p.X, p.Y, p.VX, p.VY, p.Vie, p.Gravite, p.Coul);
            plain.newestFirst.insert(plain.newestFirst.begin(), p);
        }
        PlayFrame();
        std::fill(expected.block.begin(), expected.block.end(), 0);
        plain.Move();
        plain.Draw(expected.f);
        ASSERT_EQ(frame.block, expected.block) << "frame " << f;
        if (f % 37 != 0) continue;
        const std::vector<TParticule>& pool = LiveParticles();
        ASSERT_EQ(pool.size(), plain.newestFirst.size()) << "frame " << f;
        for (size_t i = 0; i < pool.size(); ++i) {
            const TParticule& a = pool[i];
            const TParticule& b = plain.newestFirst[pool.size() - 1 - i];
            ASSERT_TRUE(a.X == b.X && a.Y == b.Y && a.VX == b.VX && a.VY == b.VY &&
                        a.Vie == b.Vie && a.Gravite == b.Gravite && a.Coul == b.Coul)
                << "particle " << i << " at frame " << f;
        }
    }
}

TEST_F(Particles, HaveNoLimitButMemory) {
    for (int p = 0; p < 200000; ++p) MP_CreeParticule(1000, 1000, 0, 0, 3, 0, 9);
    PlayFrame();
    EXPECT_EQ(LiveParticles().size(), 200000u);
    MP_LibereSysPart();
    EXPECT_TRUE(LiveParticles().empty());
}

}  // namespace
}  // namespace quexal
