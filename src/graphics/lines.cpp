#include "graphics/lines.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/extended_real.h"
#include "graphics/int128.h"

namespace quexal {

namespace lines {

// A normal float is (-1)^sign (2^23 + fraction) 2^(exponent - 150), read from
// its bits; zero (the only other slope a segment can have) and anything else
// go through frexp.
FloatParts PartsOf(float g) {
    const auto bits = std::bit_cast<uint32_t>(g);
    const auto exponent = static_cast<int>((bits >> 23) & 0xFF);
    if (exponent == 0 || exponent == 0xFF) {
        int e = 0;
        const float m = std::frexp(g, &e);  // g = m * 2^e, 1/2 <= |m| < 1
        return {static_cast<int64_t>(std::ldexp(m, 24)), 24 - e};
    }
    const int64_t significand = (bits & 0x7FFFFF) | 0x800000;
    return {(bits >> 31) != 0 ? -significand : significand, 150 - exponent};
}

namespace {

// Where a half n + 1/2 stays the extended result: within half an extended
// ulp of it, ties included (its last significand bit is 0). Just below
// +-1/2 the ulp is half as large.
int HalfUlpExponent(double half, bool towardZero) {
    int e = std::ilogb(half) - 64;
    if (std::fabs(half) == 0.5 && towardZero) --e;
    return e;
}

int64_t EvenOf(int64_t below) { return below % 2 == 0 ? below : below + 1; }

// One coordinate of a point of an ellipse, C + R * t rounded half to even as
// one extended sum: a term on a half goes to the even neighbour of the whole
// coordinate (centre 101, term 2.5 gives 104, not 103). t is an estimate good
// to 2^-49; exact() gives the extended t when the sum is too near a half.
template <class Exact>
uint16_t EllipseCoordinate(uint16_t C, uint16_t R, double t, Exact&& exact) {
    const double v = C + R * t;
    const double rounded = RoundHalfEven(v);
    if (std::fabs(v - rounded) <= kNearHalf)
        return static_cast<uint16_t>(static_cast<int64_t>(rounded));
    const ExtendedReal sum =
        Add(ExtendedReal::FromInteger(C), Multiply(ExtendedReal::FromInteger(R), exact()));
    return static_cast<uint16_t>(RoundToEven(sum));
}

constexpr double kDegree = std::numbers::pi / 180;  // for the estimates only

// Cosine and sine of degrees * pi / 180 as the FPU found them, for an angle in
// degrees that the extended format holds exactly: the FPU multiplied by pi,
// then divided by 180, each rounded to extended.
//
// Its cosl and sinl are not always the extended values nearest to the true
// ones (about one in thirty is an ulp off), while CosSinOf is. That matters
// only where a point lies within a few ulps of a half. At whole degrees, the
// only such points are the ties, a radius times a cosine or sine of +-1/2, and
// there the FPU's values are the nearest ones at every angle that a star or a
// disc can reach (the tests hold both to this, and show that no other point
// at a whole degree comes within 2^-26 of a half). At other angles a point
// would have to lie within about 2^-47 of a half for the ulp to tell.
ExtendedCosSin ExtendedCosSinOfDegrees(const ExtendedReal& degrees) {
    return CosSinOf(Divide(Multiply(degrees, kPiExtended), ExtendedReal::FromInteger(180)));
}

struct Spoke {
    double cos, sin;
    ExtendedReal exactCos, exactSin;
};

// The spokes of a disc depend on Densite alone: worked out once a density.
const std::vector<Spoke>& SpokesOf(uint8_t Densite, int16_t last) {
    static std::array<std::vector<Spoke>, 256> spokes;
    std::vector<Spoke>& table = spokes[Densite];
    if (table.empty()) {
        const ExtendedReal density = ExtendedReal::FromInteger(Densite);
        for (int s = 0; s <= last; ++s) {
            const ExtendedCosSin cs =
                ExtendedCosSinOfDegrees(Divide(ExtendedReal::FromInteger(s), density));
            table.push_back({cs.cos.ToDouble(), cs.sin.ToDouble(), cs.cos, cs.sin});
        }
    }
    return table;
}

// The spokes of density 1, the only one the demo passes, worked out when the
// program loads (their extended cosines and sines take a good part of a
// millisecond) rather than in the first frame that draws a disc.
[[maybe_unused]] const bool kSpokesOfOneReady = (SpokesOf(1, 359), true);

// A disc's pixels, each address once, by its centre, radii and density: the
// same few discs come back frame after frame.
struct DiscKey {
    uint16_t X, Y, RX, RY;
    uint8_t Densite;
    bool operator==(const DiscKey&) const = default;
};
struct DiscKeyHash {
    size_t operator()(const DiscKey& k) const {
        const uint64_t packed = (uint64_t{k.X} << 48) ^ (uint64_t{k.Y} << 32) ^
                                (uint64_t{k.RX} << 16) ^ k.RY ^ (uint64_t{k.Densite} << 56);
        return std::hash<uint64_t>{}(packed * 0x9E3779B97F4A7C15u);
    }
};
// At most this many addresses kept (2 bytes each); past it the cache starts over.
constexpr size_t kDiscCacheAddresses = size_t{1} << 19;

std::vector<uint16_t> TraceDisc(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY,
                                const std::vector<Spoke>& spokes) {
    static std::array<uint64_t, 1024> lit;  // one bit per address of a frame block
    lit.fill(0);
    auto mark = [](uint16_t a) { lit[a >> 6] |= uint64_t{1} << (a & 63); };
    for (const Spoke& spoke : spokes) {
        const uint16_t x = EllipseCoordinate(X, RX, spoke.cos, [&] { return spoke.exactCos; });
        const uint16_t y = EllipseCoordinate(Y, RY, spoke.sin, [&] { return spoke.exactSin; });
        TraceLigne(X, Y, x, y, mark);
    }
    std::vector<uint16_t> addresses;
    for (size_t w = 0; w < lit.size(); ++w)
        for (uint64_t bits = lit[w]; bits != 0; bits &= bits - 1)
            addresses.push_back(static_cast<uint16_t>(64 * w + std::countr_zero(bits)));
    return addresses;
}

// The estimates' cosine and sine of whole degrees -359..359 (fmod keeps the
// sign), the very doubles std::cos and std::sin give, worked out once: a
// star's vertices with five branches all fall on whole degrees.
struct WholeDegree {
    double cos, sin;
};
const std::array<WholeDegree, 719>& WholeDegrees() {
    static const auto table = [] {
        std::array<WholeDegree, 719> t{};
        for (int d = -359; d <= 359; ++d)
            t[static_cast<size_t>(d + 359)] = {std::cos(d * kDegree), std::sin(d * kDegree)};
        return t;
    }();
    return table;
}

// The extended cosine and sine of an angle in degrees, kept for whole
// degrees -2048..2047 once worked out: the same ties come back every frame.
// The angle is not reduced first: the FPU multiplied the whole of it by pi.
ExtendedCosSin ExactAtDegrees(double degrees) {
    constexpr int kKept = 2048;
    static std::array<std::optional<ExtendedCosSin>, 2 * kKept> kept;
    if (degrees != std::trunc(degrees) || !(std::fabs(degrees) < kKept))
        return ExtendedCosSinOfDegrees(ExtendedReal::FromDouble(degrees));
    std::optional<ExtendedCosSin>& k = kept[static_cast<size_t>(static_cast<int>(degrees) + kKept)];
    if (!k) k = ExtendedCosSinOfDegrees(ExtendedReal::FromDouble(degrees));
    return *k;
}

void (*Watcher)(const VectorCall&) = nullptr;

}  // namespace

int64_t SteepNearHalf(uint32_t y, float h, const FloatParts& g, double estimate) {
    const auto below = static_cast<int64_t>(std::floor(estimate));
    const int64_t twiceHalf = 2 * below + 1;
    // With D = y - h = dUnits * 2^-23 and g = M * 2^-shift (shift <= 23 for
    // a steep slope), D / g - V = num / den, both integers:
    // num = 2 dUnits - 2V M 2^(23 - shift), den = 2 M 2^(23 - shift).
    const auto hUnits = static_cast<int64_t>(std::ldexp(static_cast<double>(h), 23));
    const int64_t dUnits = (int64_t{y} << 23) - hUnits;
    const Signed128 scaledM =
        static_cast<Signed128>(g.significand) * (Signed128{1} << (23 - g.shift));
    const Signed128 num = 2 * static_cast<Signed128>(dUnits) - twiceHalf * scaledM;
    const Signed128 den = 2 * scaledM;
    if (num == 0) return EvenOf(below);
    const bool above = (num > 0) == (den > 0);
    const double half = static_cast<double>(twiceHalf) / 2;
    const bool towardZero = above != (half > 0);
    // |num / den| <= 2^-w  <=>  |num| * 2^w <= |den|  (|den| < 2^40).
    const int w = -HalfUlpExponent(half, towardZero);
    const auto absNum = static_cast<Unsigned128>(num < 0 ? -num : num);
    const auto absDen = static_cast<Unsigned128>(den < 0 ? -den : den);
    if (BitLength(absNum) + w <= 127 && (absNum << w) <= absDen) return EvenOf(below);
    return above ? below + 1 : below;
}

std::pair<uint16_t, uint16_t> StarVertex(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY,
                                         double degrees) {
    const double reduced = std::fmod(degrees, 360.0);
    double cos = 0, sin = 0;
    if (reduced == std::trunc(reduced)) {
        const WholeDegree& w = WholeDegrees()[static_cast<size_t>(static_cast<int>(reduced) + 359)];
        cos = w.cos;
        sin = w.sin;
    } else {
        cos = std::cos(reduced * kDegree);
        sin = std::sin(reduced * kDegree);
    }
    std::optional<ExtendedCosSin> exact;
    auto exactOnce = [&]() -> const ExtendedCosSin& {
        if (!exact) exact = ExactAtDegrees(degrees);
        return *exact;
    };
    return {EllipseCoordinate(X, RX, cos, [&] { return exactOnce().cos; }),
            EllipseCoordinate(Y, RY, sin, [&] { return exactOnce().sin; })};
}

const std::vector<uint16_t>& DiscPixels(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY,
                                        uint8_t Densite) {
    static const std::vector<uint16_t> none;
    static std::unordered_map<DiscKey, std::vector<uint16_t>, DiscKeyHash> discs;
    static size_t kept = 0;
    // The spoke count is formed in 16 bits: from Densite 92 on it wraps.
    const auto last = static_cast<int16_t>(360 * Densite - 1);
    if (last < 0) return none;
    const DiscKey key{X, Y, RX, RY, Densite};
    auto found = discs.find(key);
    if (found == discs.end()) {
        std::vector<uint16_t> addresses = TraceDisc(X, Y, RX, RY, SpokesOf(Densite, last));
        if (kept + addresses.size() > kDiscCacheAddresses) {
            discs.clear();
            kept = 0;
        }
        kept += addresses.size();
        found = discs.emplace(key, std::move(addresses)).first;
    }
    return found->second;
}

void WatchVectorCalls(void (*watcher)(const VectorCall&)) { Watcher = watcher; }

}  // namespace lines

void Ligne(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, uint8_t Coul, Frame Buffer) {
    if (lines::Watcher) lines::Watcher({lines::VectorCall::Routine::Ligne, X1, Y1, X2, Y2, 0, 0});
    lines::TraceLigne(X1, Y1, X2, Y2, [=](uint16_t a) { Buffer[a] = Coul; });
}

void Etoile(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY, int16_t Depart, uint8_t NbBranches,
            uint8_t Coul, Frame Buffer) {
    if (lines::Watcher)
        lines::Watcher({lines::VectorCall::Routine::Etoile, X, Y, RX, RY, Depart, NbBranches});
    lines::TraceEtoile(X, Y, RX, RY, Depart, NbBranches, [=](uint16_t a) { Buffer[a] = Coul; });
}

void Disque(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY, uint8_t Densite, uint8_t Coul,
            Frame Buffer) {
    if (lines::Watcher)
        lines::Watcher({lines::VectorCall::Routine::Disque, X, Y, RX, RY, 0, Densite});
    for (const uint16_t a : lines::DiscPixels(X, Y, RX, RY, Densite)) Buffer[a] = Coul;
}

}  // namespace quexal
