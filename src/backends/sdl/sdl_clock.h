// The window's refresh clock, on the show's time in nanoseconds.
#pragma once

#include <cstdint>

namespace quexal {

// The refresh clock: refresh n begins n / 70.086 s after the show began,
// rounded up to the nanosecond, computed from n alone so that nothing drifts.
// RefreshBeginsAtNs and RefreshAtNs (show_time.h) on the window's signed
// nanoseconds.
int64_t RefreshStartNs(uint64_t refresh);
// The refresh in progress at ns nanoseconds after the show began (0 before
// the first boundary): the largest n with RefreshStartNs(n) <= ns.
uint64_t RefreshInProgress(int64_t ns);

}  // namespace quexal
