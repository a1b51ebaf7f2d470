// Debian's emscripten 3.1.6 ships libc++ 13, which lacks C++20's
// std::bit_cast (it came with libc++ 14). The web build includes this file
// first in every source: the standard's bit_cast through the compiler's
// builtin, only where the library has none.
#pragma once

#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000 && !defined(__cpp_lib_bit_cast)
#include <type_traits>

namespace std {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
