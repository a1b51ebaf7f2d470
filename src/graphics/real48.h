// The scenes' real arithmetic. The period runtime used a 48-bit software real
// (about 11 to 12 significant digits); a double carries it with the same
// pixels except within a few ulps of a rounding boundary.
#pragma once

#include <cmath>
#include <cstdint>

namespace quexal {

using Real48 = double;

// The 48-bit real nearest to pi, the pi of every scene formula.
inline constexpr Real48 kPi = 3.1415926535883045;

// Round: halves away from zero (2.5 gives 3, -2.5 gives -3). Worked out
// inline from the truncated value (v minus it is exact), as llround does.
inline int32_t Round(Real48 v) {
    if (!(std::fabs(v) < 0x1p62)) return static_cast<int32_t>(std::llround(v));
    auto whole = static_cast<int64_t>(v);
    const double rest = v - static_cast<double>(whole);
    if (rest >= 0.5) ++whole;
    if (rest <= -0.5) --whole;
    return static_cast<int32_t>(whole);
}
// Trunc: toward zero.
inline int32_t Trunc(Real48 v) {
    if (!(std::fabs(v) < 0x1p62)) return static_cast<int32_t>(std::trunc(v));
    return static_cast<int32_t>(static_cast<int64_t>(v));
}

}  // namespace quexal
