// From a stroke's curve to the entries of a pen path: the pixels the pen
// crosses, then the repeats that give it a hand's uneven pace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "path_source.h"

namespace pathgen {

// The tool's own generator (SplitMix64), so that the same sources always
// give the same tables, whatever the standard library.
class PenRandom {
public:
    explicit PenRandom(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    double Unit();  // 0 <= u < 1

private:
    uint64_t state_;
};

// The pixels a smooth curve through the points crosses, in order, each a side
// neighbour of the one before (no diagonal steps yet). The curve is a
// centripetal Catmull-Rom spline, broken at corners and at both ends; a point
// lies on pixel (x, y) when it is within half a pixel of that pixel's centre.
std::vector<Pixel> TraceCurve(const std::vector<ControlPoint>& points);

// Replaces about percent % of the chain's stair steps (a side step then a
// side step at right angles) by one diagonal step. The ends stay, and so does
// the chain's box.
std::vector<Pixel> CutCorners(const std::vector<Pixel>& chain, int percent, PenRandom& random);

// How many times each pixel of the chain is repeated, `repeats` in all, pixel
// i at most caps[i] times: more where the chain turns sharply and where the
// pen lands and lifts, with a slow drift and a jitter from the generator.
// Empty if the caps cannot hold them.
std::vector<int> PaceRepeats(const std::vector<Pixel>& chain, const std::vector<int>& caps,
                             int repeats, PenRandom& random);

struct DrawnTable {
    std::vector<Pixel> entries;         // exactly count entries when problems is empty
    std::vector<std::string> problems;  // "on.txt:4: stroke 0..765: ..."
};

// Every stroke of the table drawn in turn. A stroke that cannot meet its
// count is reported and drawn with the pixels of its chain alone, so that it
// can still be looked at.
DrawnTable DrawTable(const TableSource& table);

// Everything a finished table must be: its count, each stroke's entries,
// ends and box, the pen lifts between strokes and only between them, the
// screen, the table's ranges, the share of repeats (37 % to 48 %), the
// longest run of repeats and an uneven pace.
std::vector<std::string> CheckTable(const TableSource& table, const std::vector<Pixel>& entries);

}  // namespace pathgen
