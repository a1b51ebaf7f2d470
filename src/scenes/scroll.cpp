// Not yet written: plays nothing.
#include "scenes/scenes.h"

namespace quexal {

void DoScroll(uint16_t) {}

}  // namespace quexal
