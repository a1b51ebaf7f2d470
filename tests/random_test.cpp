#include "core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quexal {
namespace {

// The values where a remainder without a division would go wrong first:
// around multiples of n, at both ends of the 32-bit range, and a spread in
// between.
std::vector<uint32_t> HostileValues(uint32_t n) {
    const uint32_t top = UINT32_MAX - UINT32_MAX % n;  // the highest multiple of n
    std::vector<uint32_t> values = {0,       1,   n - 1,          n,         n + 1, 2 * n - 1,
                                    top - 1, top, UINT32_MAX - 1, UINT32_MAX};
    for (uint32_t v = 12345u * n; v < UINT32_MAX - 0x10000000u; v += 0x0FEDCBA9u)
        values.push_back(v);
    return values;
}

// Both remainders without a division against the division: the 64-bit
// fraction for every N, the 40-bit one for every N up to 256, where it is
// used, and at every 32-bit value for a few of them.
TEST(RemainderByReciprocal, EqualsTheDivisionsRemainderForEveryN) {
    for (uint32_t n = 1; n <= UINT16_MAX; ++n) {
        const auto N = static_cast<uint16_t>(n);
        const uint64_t reciprocal = ReciprocalOf(N);
        for (const uint32_t v : HostileValues(n))
            ASSERT_EQ(RemainderBy(v, N, reciprocal), v % n) << v << " mod " << n;
    }
    for (uint32_t n = 1; n <= 256; ++n) {
        const auto N = static_cast<uint16_t>(n);
        const uint64_t reciprocal = SmallReciprocalOf(N);
        for (const uint32_t v : HostileValues(n))
            ASSERT_EQ(SmallRemainderBy(v, N, reciprocal), v % n) << v << " mod " << n;
    }
    for (const uint16_t N : {uint16_t{3}, uint16_t{83}, uint16_t{255}}) {
        const uint64_t reciprocal = SmallReciprocalOf(N);
        for (uint64_t v = 0; v <= UINT32_MAX; v += 1 + (v & 0xFF)) {
            const auto value = static_cast<uint32_t>(v);
            ASSERT_EQ(SmallRemainderBy(value, N, reciprocal), value % N) << v << " mod " << N;
        }
    }
}

TEST(RandomDraws, StayBelowNAndZeroForZero) {
    Randomize(7);
    for (const uint16_t N :
         {uint16_t{1}, uint16_t{2}, uint16_t{3}, uint16_t{320}, uint16_t{UINT16_MAX}}) {
        for (int draw = 0; draw < 1000; ++draw) ASSERT_LT(Random(N), N);
        // Alternating N takes each N's own reciprocal.
        ASSERT_LT(Random(3), 3);
        ASSERT_LT(Random(N), N);
    }
    EXPECT_EQ(Random(0), 0);
}

// A run of byte draws takes the draws one call at a time would, leaves the
// generator where those calls would, and draws nothing for a count of zero;
// long runs are drawn in four quarters side by side, so the counts include
// both sides of where that starts and remainders of 1 to 3.
TEST(RandomBytes, TakeTheDrawsOfThatManyCalls) {
    using Run = void (*)(uint8_t*, uint32_t, uint16_t);
    for (const Run bytes : {Run{RandomBytes}, Run{RandomBytesPlain}})
        for (const uint16_t N :
             {uint16_t{0}, uint16_t{1}, uint16_t{3}, uint16_t{100}, uint16_t{256}, uint16_t{40000}})
            for (const uint32_t count :
                 {0u, 1u, 7u, 255u, 256u, 257u, 259u, 1080u, 1083u, 64000u, 64003u}) {
                Randomize(11);
                std::vector<uint8_t> one(count);
                for (uint8_t& v : one) v = static_cast<uint8_t>(Random(N));
                const uint16_t after = Random(1000);
                Randomize(11);
                std::vector<uint8_t> run(count, 0xAA);
                bytes(run.data(), count, N);
                ASSERT_EQ(run, one) << "N " << N << ", " << count << " draws";
                EXPECT_EQ(Random(1000), after) << "N " << N << ", " << count << " draws";
            }
}

// Runs of three lengths in turn, again and again, from one seed: each run
// takes up where the one before left the generator.
TEST(RandomBytes, RunsOfLengthsInTurnFollowEachOther) {
    const uint32_t lengths[] = {1080, 64000, 300, 1080, 300, 64000, 1080, 1080};
    Randomize(3);
    std::vector<std::vector<uint8_t>> one;
    for (const uint32_t length : lengths) {
        one.emplace_back(length);
        for (uint8_t& v : one.back()) v = static_cast<uint8_t>(Random(50));
    }
    Randomize(3);
    for (size_t r = 0; r < std::size(lengths); ++r) {
        std::vector<uint8_t> run(lengths[r]);
        RandomBytes(run.data(), lengths[r], 50);
        ASSERT_EQ(run, one[r]) << "run " << r << ", " << lengths[r] << " draws";
    }
}

}  // namespace
}  // namespace quexal
