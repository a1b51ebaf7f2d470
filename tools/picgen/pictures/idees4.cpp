// Not yet drawn: a flat height map of the size the bump scene reads.
#include "picture.h"

namespace picgen {

Picture MakeIdees4(const ArtFolder&) { return Picture(160, 100, 255); }

}  // namespace picgen
