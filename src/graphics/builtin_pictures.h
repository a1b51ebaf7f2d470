// The demo's own pictures, made by the picture generator from art/ and built
// into the program.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quexal {

// The bytes of the built-in file with this base name ("alpha.pcx"), compared
// without regard to case; empty if there is none.
std::span<const uint8_t> BuiltinPicture(std::string_view baseName);
// The base names of the built-in files, as the demo names them.
std::span<const std::string_view> BuiltinPictureNames();

}  // namespace quexal
