#include "graphics/extended_real.h"

#include <array>
#include <cmath>
#include <utility>

#include "graphics/int128.h"

namespace quexal {

namespace {

// magnitude * 2^exponent rounded to a 64-bit significand, ties to even. A
// caller that has dropped nonzero bits below its magnitude's last one sets
// that last bit (a sticky bit), at least two places below the rounding point.
ExtendedReal Round64(bool negative, Unsigned128 magnitude, int32_t exponent) {
    if (magnitude == 0) return {};
    const int length = BitLength(magnitude);
    if (length <= 64) {
        const int shift = 64 - length;
        return {negative, static_cast<uint64_t>(magnitude << shift), exponent - shift};
    }
    const int shift = length - 64;
    Unsigned128 kept = magnitude >> shift;
    const Unsigned128 rest = magnitude & ((Unsigned128{1} << shift) - 1);
    const Unsigned128 half = Unsigned128{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
    exponent += shift;
    if ((kept >> 64) != 0) {  // rounded up to 2^64: one bit longer, still exact
        kept >>= 1;
        ++exponent;
    }
    return {negative, static_cast<uint64_t>(kept), exponent};
}

bool MagnitudeBelow(const ExtendedReal& a, const ExtendedReal& b) {
    return a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
}

// Double-double numbers: hi + lo with |lo| at most half an ulp of hi. The
// error-free steps below assume that a * b + c is never fused into one
// rounding (no -ffp-contract=fast; the targets built have no FMA by default).
struct DoubleDouble {
    double hi, lo;
};

DoubleDouble TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble QuickTwoSum(double a, double b) {  // |a| >= |b|
    const double s = a + b;
    return {s, b - (s - a)};
}

std::pair<double, double> Split(double a) {
    const double t = 134217729.0 * a;  // 2^27 + 1
    const double hi = t - (t - a);
    return {hi, a - hi};
}

DoubleDouble TwoProduct(double a, double b) {
    const double p = a * b;
    const auto [ah, al] = Split(a);
    const auto [bh, bl] = Split(b);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble operator+(DoubleDouble a, DoubleDouble b) {
    DoubleDouble s = TwoSum(a.hi, b.hi);
    const DoubleDouble t = TwoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = QuickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return QuickTwoSum(s.hi, s.lo);
}

DoubleDouble operator-(DoubleDouble a) { return {-a.hi, -a.lo}; }

DoubleDouble operator*(DoubleDouble a, DoubleDouble b) {
    DoubleDouble p = TwoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return QuickTwoSum(p.hi, p.lo);
}

DoubleDouble operator/(DoubleDouble a, double b) {
    const double q1 = a.hi / b;
    DoubleDouble r = a + -TwoProduct(q1, b);
    const double q2 = r.hi / b;
    r = r + -TwoProduct(q2, b);
    const double q3 = r.hi / b;
    const DoubleDouble q = QuickTwoSum(q1, q2);
    return q + DoubleDouble{q3, 0};
}

// pi/2 in pieces: five of 30 bits, so that n times one is exact for any n
// below 2^23, then the rest; together about 200 bits.
constexpr double kHalfPiPieces[] = {0x1.921fb54p+0,   0x1.10b46118p-30, 0x1.313198ap-61,
                                    0x1.701b8398p-92, 0x1.129024ep-123, 0x1.114cf98e80417p-156};

// Taylor coefficients in z = r^2: sin r = r * sum of kSin[k] z^k and
// cos r = sum of kCos[k] z^k, enough terms for |r| <= pi/4 to 2^-104.
struct TaylorCoefficients {
    std::array<DoubleDouble, 15> sin{}, cos{};
    TaylorCoefficients() {
        DoubleDouble factorial_inverse{1, 0};  // 1/m!
        for (int m = 1; m <= 2 * 15; ++m) {
            factorial_inverse = factorial_inverse / m;
            const int k = m / 2;
            const DoubleDouble signed_term = k % 2 ? -factorial_inverse : factorial_inverse;
            if (m % 2 == 1) {
                if (k < 15) sin[static_cast<size_t>(k)] = signed_term;
            } else if (k < 15) {
                cos[static_cast<size_t>(k)] = signed_term;
            }
        }
        sin[0] = {1, 0};
        cos[0] = {1, 0};
    }
};

DoubleDouble Polynomial(const std::array<DoubleDouble, 15>& c, DoubleDouble z) {
    DoubleDouble sum = c.back();
    for (size_t k = c.size() - 1; k-- > 0;) sum = sum * z + c[k];
    return sum;
}

DoubleDouble ToDoubleDouble(const ExtendedReal& v) {
    // Top 53 bits and the last 11: both exact as doubles.
    const double hi = std::ldexp(static_cast<double>(v.significand & ~uint64_t{0x7FF}), v.exponent);
    const double lo = std::ldexp(static_cast<double>(v.significand & 0x7FF), v.exponent);
    return v.negative ? DoubleDouble{-hi, -lo} : DoubleDouble{hi, lo};
}

ExtendedReal FromDoubleDouble(DoubleDouble v) {
    if (v.hi == 0) return {};
    const bool negative = v.hi < 0;
    const double hi = std::fabs(v.hi);
    const double lo = negative ? -v.lo : v.lo;
    int e = 0;
    const double m = std::frexp(hi, &e);
    const auto top = static_cast<uint64_t>(std::ldexp(m, 53));  // hi = top * 2^(e-53)
    const int32_t last = e - 53;
    // lo counted in units of 2^(last-70): below 2^70 in magnitude.
    const double scaled = std::ldexp(lo, 70 - last);
    const double whole = std::floor(scaled);
    const Signed128 magnitude = (static_cast<Signed128>(top) << 70) + static_cast<Signed128>(whole);
    const Unsigned128 withSticky =
        (static_cast<Unsigned128>(magnitude) << 1) | (scaled != whole ? 1u : 0u);
    return Round64(negative, withSticky, last - 71);
}

}  // namespace

ExtendedReal ExtendedReal::FromDouble(double v) {
    if (v == 0) return {};
    int e = 0;
    const double m = std::frexp(std::fabs(v), &e);
    return {v < 0, static_cast<uint64_t>(std::ldexp(m, 64)), e - 64};
}

ExtendedReal ExtendedReal::FromInteger(int64_t v) {
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return Round64(v < 0, magnitude, 0);
}

double ExtendedReal::ToDouble() const {
    const double v = std::ldexp(static_cast<double>(significand), exponent);
    return negative ? -v : v;
}

ExtendedReal Add(const ExtendedReal& a, const ExtendedReal& b) {
    if (a.IsZero()) return b;
    if (b.IsZero()) return a;
    const ExtendedReal& big = MagnitudeBelow(a, b) ? b : a;
    const ExtendedReal& small = MagnitudeBelow(a, b) ? a : b;
    // The larger one with 63 bits to spare below it; the smaller one aligned
    // to it, the bits it loses kept as a sticky bit.
    const Unsigned128 wide = Unsigned128{big.significand} << 63;
    const int32_t exponent = big.exponent - 63;
    const int32_t shift = small.exponent - exponent;  // at most 63
    Unsigned128 aligned = 0;
    if (shift >= 0) {
        aligned = Unsigned128{small.significand} << shift;
    } else if (shift > -128) {
        const Unsigned128 s = small.significand;
        aligned = s >> -shift;
        if ((s << (128 + shift)) != 0) aligned |= 1;
    } else {
        aligned = 1;
    }
    if (big.negative == small.negative) return Round64(big.negative, wide + aligned, exponent);
    return Round64(big.negative, wide - aligned, exponent);  // x - x is +0
}

ExtendedReal Multiply(const ExtendedReal& a, const ExtendedReal& b) {
    if (a.IsZero() || b.IsZero()) return {};
    return Round64(a.negative != b.negative, Unsigned128{a.significand} * b.significand,
                   a.exponent + b.exponent);
}

ExtendedReal Divide(const ExtendedReal& a, const ExtendedReal& b) {
    if (a.IsZero()) return {};
    const Unsigned128 numerator = Unsigned128{a.significand} << 64;
    const Unsigned128 quotient = numerator / b.significand;
    Unsigned128 remainder = (numerator % b.significand) << 1;
    // One more quotient bit, then whether anything is left.
    const bool bit = remainder >= b.significand;
    if (bit) remainder -= b.significand;
    const Unsigned128 magnitude = (quotient << 2) | (Unsigned128{bit} << 1) | (remainder != 0);
    return Round64(a.negative != b.negative, magnitude, a.exponent - b.exponent - 66);
}

int64_t RoundToEven(const ExtendedReal& v) {
    if (v.IsZero()) return 0;
    uint64_t magnitude = 0;
    if (v.exponent >= 0) {
        magnitude = v.significand << v.exponent;
    } else if (v.exponent >= -64) {
        const int shift = -v.exponent;
        const Unsigned128 s = v.significand;
        Unsigned128 kept = s >> shift;
        const Unsigned128 rest = s - (kept << shift);
        const Unsigned128 half = Unsigned128{1} << (shift - 1);
        if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
        magnitude = static_cast<uint64_t>(kept);
    }  // else below 1/2: 0
    return v.negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

ExtendedCosSin CosSinOf(const ExtendedReal& angle) {
    static const TaylorCoefficients taylor;
    const DoubleDouble a = ToDoubleDouble(angle);
    // r = angle - n pi/2, |r| <= pi/4 (a hair more at worst).
    const double n = std::nearbyint(a.hi * 0x1.45f306dc9c883p-1);
    DoubleDouble r = DoubleDouble{a.hi - n * kHalfPiPieces[0], 0} + DoubleDouble{a.lo, 0};
    for (size_t i = 1; i < std::size(kHalfPiPieces); ++i) r = r + -TwoProduct(n, kHalfPiPieces[i]);
    const DoubleDouble z = r * r;
    const DoubleDouble s = r * Polynomial(taylor.sin, z);
    const DoubleDouble c = Polynomial(taylor.cos, z);
    switch (static_cast<int64_t>(n) & 3) {  // the quadrant, also for negative n
        case 0: return {FromDoubleDouble(c), FromDoubleDouble(s)};
        case 1: return {FromDoubleDouble(-s), FromDoubleDouble(c)};
        case 2: return {FromDoubleDouble(-c), FromDoubleDouble(-s)};
        default: return {FromDoubleDouble(s), FromDoubleDouble(-c)};
    }
}

}  // namespace quexal
