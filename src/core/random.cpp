#include "core/random.h"

#include <chrono>

namespace quexal {

namespace {
// xorshift64*: small, fast and uniform enough for sparks and jitter.
uint64_t State = 0x9E3779B97F4A7C15ull;

// Steps the state given and returns the draw's 64 bits.
inline uint64_t Step(uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
}

uint64_t Next() { return Step(State); }
}  // namespace

void Randomize(uint32_t seed) {
    // Spread the seed over the state with splitmix64; never all zero.
    uint64_t z = seed + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    State = (z ^ (z >> 31)) | 1;
}

uint32_t SeedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

uint16_t Random(uint16_t N) {
    if (N == 0) return 0;
    // The scenes ask the same N thousands of times in a row: its reciprocal
    // is kept for the last N asked.
    static uint16_t lastN = 0;
    static uint64_t reciprocal = 0;
    if (N != lastN) {
        lastN = N;
        reciprocal = ReciprocalOf(N);
    }
    return RemainderBy(static_cast<uint32_t>(Next() >> 32), N, reciprocal);
}

// The state in a local for the whole run, so that the stores to Out, which
// may alias anything, do not send it through memory at every draw.
void RandomBytes(uint8_t* Out, uint32_t Count, uint16_t N) {
    if (N == 0) {
        for (uint32_t p = 0; p < Count; ++p) Out[p] = 0;
        return;
    }
    const uint64_t reciprocal = ReciprocalOf(N);
    uint64_t state = State;
    for (uint32_t p = 0; p < Count; ++p)
        Out[p] = static_cast<uint8_t>(
            RemainderBy(static_cast<uint32_t>(Step(state) >> 32), N, reciprocal));
    State = state;
}

}  // namespace quexal
