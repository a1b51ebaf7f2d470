// Not yet written: plays nothing.
#include "scenes/bt.h"

#include "scenes/scenes.h"

namespace quexal {

void DoBt() {}

}  // namespace quexal
