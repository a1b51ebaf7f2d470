#include "picture.h"

namespace picgen {

Picture MakeAlpha(const ArtFolder&) { return Picture(144, 176, 0); }

}  // namespace picgen
