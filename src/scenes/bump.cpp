// Not yet written: plays nothing.
#include "scenes/scenes.h"

namespace quexal {

void DoBump(uint16_t) {}

}  // namespace quexal
