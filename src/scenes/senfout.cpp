// Not yet written: plays nothing.
#include "scenes/scenes.h"

namespace quexal {

void DoSenfout(uint16_t) {}

}  // namespace quexal
