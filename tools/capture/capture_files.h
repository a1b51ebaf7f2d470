// The checks on the capture's output files made before the show starts.
#pragma once

#include <string>

#include "capture_options.h"

namespace quexal {

// One line naming two outputs that would write one file (the same file once
// links are followed, or the same path once made absolute), or empty. Two
// outputs on one terminal or other character device (/dev/null) are allowed.
std::string SameFileOutputs(const CaptureOptions& options);

// Removes the unfinished files that runs which no longer exist left beside
// the files these options write (their hidden temporaries, by the PID in the
// name). Returns the lines to say: one naming what was removed, one for
// each that could not be; none when there was nothing.
std::string RemoveStaleTemporariesOf(const CaptureOptions& options);

}  // namespace quexal
