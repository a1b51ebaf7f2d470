// Pieces of the credits scroller that its tests take apart.
#pragma once

#include <array>
#include <string_view>

#include "graphics/pcx.h"

namespace quexal::scroll {

// The credits, top line first: TexteGenerique[r - 1] is row r (1..26), at
// most 20 character codes of the font sheet each; 0x82 is the e acute.
extern const std::array<std::string_view, 26> TexteGenerique;

// The butterflies' sheet, loaded for the length of one call of the scene:
// picture n (0..2) covers rows 38n..38n + 37 and columns 0..49, 253 is
// transparent, entries 233..255 of its table give the greys.
extern TPCXImg ImagePapillons;

}  // namespace quexal::scroll
