// 128-bit integers, for products, shifts and quotients of 64-bit values that
// must stay exact. GCC and Clang give them as an extension.
#pragma once

#include <bit>
#include <cstdint>

namespace quexal {

__extension__ typedef unsigned __int128 Unsigned128;
__extension__ typedef __int128 Signed128;

// The bits v needs: 0 for 0, else the place of its highest set bit plus one.
constexpr int BitLength(Unsigned128 v) {
    const auto hi = static_cast<uint64_t>(v >> 64);
    return hi != 0 ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(static_cast<uint64_t>(v));
}

}  // namespace quexal
