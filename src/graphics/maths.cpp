#include "graphics/maths.h"

namespace quexal {

int16_t Exposant(int16_t Base, int16_t Puissance) {
    if (Puissance == 0) return 1;
    if (Puissance < 0) return 0;
    uint16_t result = static_cast<uint16_t>(Base);
    for (int16_t p = 1; p < Puissance; ++p)
        // Unsigned 32-bit product: two 16-bit patterns of a negative base would
        // overflow an int. Its low 16 bits are the wrapped power.
        result = static_cast<uint16_t>(uint32_t{result} * static_cast<uint16_t>(Base));
    return static_cast<int16_t>(result);
}

}  // namespace quexal
