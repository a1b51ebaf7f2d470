// The registry of the demo's pictures: one maker per file, each in pictures/.
#include "picture.h"

namespace picgen {

Picture MakeAlpha(const ArtFolder& art);
Picture MakeBato2(const ArtFolder& art);
Picture MakeBiohaz(const ArtFolder& art);
Picture MakeCars(const ArtFolder& art);
Picture MakeIdees4(const ArtFolder& art);
Picture MakeOpengl2(const ArtFolder& art);
Picture MakePaps(const ArtFolder& art);

const std::vector<PictureMaker>& AllPictures() {
    static const std::vector<PictureMaker> all = {
        {"alpha.pcx", MakeAlpha},
        {"bato2.pcx", MakeBato2},
        {"biohaz.pcx", MakeBiohaz},
        {"cars.pcx", MakeCars},
        {"idees4.pcx", MakeIdees4},
        {"opengl2.pcx", MakeOpengl2},
        {"paps.pcx", MakePaps},
    };
    return all;
}

}  // namespace picgen
