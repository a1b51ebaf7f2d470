// Not yet drawn: three empty butterfly frames of the size the credits read.
#include "picture.h"

namespace picgen {

Picture MakePaps(const ArtFolder&) { return Picture(50, 114, 253); }

}  // namespace picgen
