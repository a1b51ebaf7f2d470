// The x87's extended real (a 64-bit significand, rounding to nearest with
// ties to even) worked out exactly in 64-bit and 128-bit integers, for the few
// decisions of the vector routines that hang on its last bits: a coordinate
// whose extended value lies on or within a hair of a half. No long double is
// used, so the same results come out where none exists (WebAssembly).
#pragma once

#include <cstdint>

namespace quexal {

struct ExtendedReal {
    bool negative = false;
    uint64_t significand = 0;  // 0 for zero, else its top bit is set
    int32_t exponent = 0;      // value = significand * 2^exponent

    static ExtendedReal FromDouble(double v);  // exact
    static ExtendedReal FromInteger(int64_t v);
    // A 64-bit significand with its top bit set, times 2^exponent.
    static constexpr ExtendedReal Of(uint64_t significand, int32_t exponent) {
        return {false, significand, exponent};
    }
    double ToDouble() const;  // rounded to nearest even
    bool IsZero() const { return significand == 0; }
};

// One x87 operation each, rounded once to 64 bits, ties to even.
ExtendedReal Add(const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal Multiply(const ExtendedReal& a, const ExtendedReal& b);
ExtendedReal Divide(const ExtendedReal& a, const ExtendedReal& b);  // b not zero
// Nearest integer, ties to even (the FPU's rounding to an integer). The
// value must be below 2^62 in magnitude.
int64_t RoundToEven(const ExtendedReal& v);

// The extended value nearest to pi, as the FPU's FLDPI loads it.
inline constexpr ExtendedReal kPiExtended = ExtendedReal::Of(0xC90FDAA22168C235u, -62);

// Cosine and sine of an extended angle in radians, |angle| below 2^20,
// rounded to the extended value nearest to the true one. Worked out in
// double-double arithmetic (about 100 good bits) from a 200-bit pi.
struct ExtendedCosSin {
    ExtendedReal cos, sin;
};
ExtendedCosSin CosSinOf(const ExtendedReal& angle);

}  // namespace quexal
