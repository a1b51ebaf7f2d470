#include "core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quexal {
namespace {

// The remainder without a division, against the division, for every N and
// the values where an error would show first: around multiples of N, at both
// ends of the 32-bit range, and a spread in between.
TEST(RemainderByReciprocal, EqualsTheDivisionsRemainderForEveryN) {
    for (uint32_t n = 1; n <= UINT16_MAX; ++n) {
        const auto N = static_cast<uint16_t>(n);
        const uint64_t reciprocal = ReciprocalOf(N);
        const uint32_t top = UINT32_MAX - UINT32_MAX % n;  // the highest multiple of n
        std::vector<uint32_t> values = {0,       1,   n - 1,          n,         n + 1, 2 * n - 1,
                                        top - 1, top, UINT32_MAX - 1, UINT32_MAX};
        for (uint32_t v = 12345u * n; v < UINT32_MAX - 0x10000000u; v += 0x0FEDCBA9u)
            values.push_back(v);
        for (const uint32_t v : values)
            ASSERT_EQ(RemainderBy(v, N, reciprocal), v % n) << v << " mod " << n;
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
// generator where those calls would, and draws nothing for a count of zero.
TEST(RandomBytes, TakeTheDrawsOfThatManyCalls) {
    for (const uint16_t N : {uint16_t{0}, uint16_t{1}, uint16_t{3}, uint16_t{100}, uint16_t{256}})
        for (const uint32_t count : {0u, 1u, 7u, 64000u}) {
            Randomize(11);
            std::vector<uint8_t> one(count);
            for (uint8_t& v : one) v = static_cast<uint8_t>(Random(N));
            const uint16_t after = Random(1000);
            Randomize(11);
            std::vector<uint8_t> run(count, 0xAA);
            RandomBytes(run.data(), count, N);
            ASSERT_EQ(run, one) << "N " << N << ", " << count << " draws";
            EXPECT_EQ(Random(1000), after) << "N " << N << ", " << count << " draws";
        }
}

}  // namespace
}  // namespace quexal
