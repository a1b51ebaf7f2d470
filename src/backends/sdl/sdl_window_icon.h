// The program's icon, shown by the window manager on the window and in its
// task switcher: made by the picture generator from the title picture (the
// same as the installed icons), built into the window program.
#pragma once

#include <cstdint>

namespace quexal {

struct WindowIcon {
    int size;             // pixels a side
    const uint8_t* rgba;  // size rows of size pixels: red, green, blue, alpha
};
extern const WindowIcon kWindowIcon;

}  // namespace quexal
