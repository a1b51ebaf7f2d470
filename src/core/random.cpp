#include "core/random.h"

#include <array>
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

namespace {
// A step's change of the state is linear in its bits (shifts and exclusive
// ors), so that many steps at once are one 64 x 64 bit matrix: kept as the
// images of the 64 states with a single bit set.
using BitMatrix = std::array<uint64_t, 64>;

uint64_t Apply(const BitMatrix& m, uint64_t state) {
    uint64_t out = 0;
    for (int bit = 0; bit < 64; ++bit)
        out ^= m[static_cast<size_t>(bit)] & (0 - ((state >> bit) & 1));
    return out;
}

// a after b.
BitMatrix Compose(const BitMatrix& a, const BitMatrix& b) {
    BitMatrix out{};
    for (size_t bit = 0; bit < 64; ++bit) out[bit] = Apply(a, b[bit]);
    return out;
}

// The state after that many steps, as a matrix, by squaring.
BitMatrix StepsAtOnce(uint32_t steps) {
    BitMatrix result{}, power{};
    for (size_t bit = 0; bit < 64; ++bit) {
        result[bit] = uint64_t{1} << bit;
        uint64_t state = uint64_t{1} << bit;
        Step(state);
        power[bit] = state;
    }
    for (; steps != 0; steps >>= 1) {
        if (steps & 1) result = Compose(power, result);
        power = Compose(power, power);
    }
    return result;
}

// The last two lengths asked for: the scenes ask the same one call after call.
const BitMatrix& StepsAtOnceKept(uint32_t steps) {
    struct Kept {
        uint32_t steps = 0;
        BitMatrix matrix{};
        bool made = false;
    };
    static Kept kept[2];
    static size_t older = 0;
    for (const Kept& k : kept)
        if (k.made && k.steps == steps) return k.matrix;
    Kept& k = kept[older];
    older ^= 1;
    k = Kept{steps, StepsAtOnce(steps), true};
    return k.matrix;
}
}  // namespace

void RandomBytesPlain(uint8_t* Out, uint32_t Count, uint16_t N) {
    if (N == 0) {
        for (uint32_t p = 0; p < Count; ++p) Out[p] = 0;
        return;
    }
    // The state in a local for the whole run, so that the stores to Out, which
    // may alias anything, do not send it through memory at every draw.
    const uint64_t reciprocal = ReciprocalOf(N);
    uint64_t state = State;
    for (uint32_t p = 0; p < Count; ++p)
        Out[p] = static_cast<uint8_t>(
            RemainderBy(static_cast<uint32_t>(Step(state) >> 32), N, reciprocal));
    State = state;
}

// Each step waits for the one before it. A long run is cut into four
// quarters, each begun from its own state (the state that many steps on),
// and the four are drawn side by side; the last quarter takes what the
// division leaves over and ends where the run ends.
void RandomBytes(uint8_t* Out, uint32_t Count, uint16_t N) {
    constexpr uint32_t kQuarterFrom = 64;  // below, the leaps cost more than they save
    // The 40-bit remainder holds for N up to 256 only.
    if (N == 0 || N > 256 || Count / 4 < kQuarterFrom) return RandomBytesPlain(Out, Count, N);
    const uint32_t quarter = Count / 4;
    const BitMatrix& leap = StepsAtOnceKept(quarter);
    uint64_t s0 = State;
    uint64_t s1 = Apply(leap, s0);
    uint64_t s2 = Apply(leap, s1);
    uint64_t s3 = Apply(leap, s2);
    const uint64_t reciprocal = SmallReciprocalOf(N);
    auto draw = [&](uint64_t& state) {
        return static_cast<uint8_t>(
            SmallRemainderBy(static_cast<uint32_t>(Step(state) >> 32), N, reciprocal));
    };
    uint8_t* const o1 = Out + quarter;
    uint8_t* const o2 = o1 + quarter;
    uint8_t* const o3 = o2 + quarter;
    for (uint32_t p = 0; p < quarter; ++p) {
        Out[p] = draw(s0);
        o1[p] = draw(s1);
        o2[p] = draw(s2);
        o3[p] = draw(s3);
    }
    for (uint32_t p = quarter; p < Count - 3 * quarter; ++p) o3[p] = draw(s3);
    State = s3;
}

}  // namespace quexal
