// How the window's picture is drawn: the choice of the processor or the GPU.
#pragma once

#include <string>

namespace quexal {

// Whether a GL_RENDERER string names a renderer that rasterizes on the
// processor (llvmpipe, softpipe and their kin) rather than on a GPU.
bool IsSoftwareRasterizer(const std::string& glRenderer);

}  // namespace quexal
