// The text source of one pen path: the table's contract (count, ranges,
// longest run of repeats) and, one line each, its strokes with the entries,
// ends and box each must have and the curve the pen follows. The format is
// described at the head of every file under art/paths/.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace pathgen {

// A screen pixel: x column to the right, y row downward.
struct Pixel {
    int x = 0, y = 0;
    bool operator==(const Pixel&) const = default;
};

struct Range {
    int lo = 0, hi = 0;  // both included
    bool operator==(const Range&) const = default;
};

// A point the curve passes through, in pixels (fractions allowed). At a
// corner the curve turns sharply instead of bending smoothly through it.
struct ControlPoint {
    double x = 0, y = 0;
    bool corner = false;
};

struct StrokeSource {
    int line = 0;                     // in the source file, for messages
    int first = 0, last = 0;          // entry indices, both included
    Pixel from, to;                   // its first and last entries
    Range boxX, boxY;                 // the smallest box holding all its entries
    int cutPercent = 0;               // share of the curve's stair steps taken as one diagonal step
    std::vector<Pixel> head;          // entries pinned as written, repeats included
    std::vector<Pixel> tail;          // likewise at the end
    std::vector<ControlPoint> curve;  // from the head's last entry to the tail's first

    int Count() const { return last - first + 1; }
};

struct TableSource {
    std::string name;  // "on.txt", for messages
    int count = 0;
    Range x, y;          // of the whole table
    int maxRun = 3;      // most repeats of an entry in a row
    uint32_t seed = 1;   // of the pace's jitter
    int cutPercent = 0;  // default for its strokes
    std::vector<StrokeSource> strokes;
};

// A fault in a source, as "NAME:LINE: what".
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TableSource ParseTableSource(const std::string& text, const std::string& name);

}  // namespace pathgen
