// A whole table: its strokes drawn one after the other, and the check of
// every property the scenes rely on.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "pen_path.h"

namespace pathgen {

namespace {

constexpr int kMaxX = 311;  // the scenes also plot one column to the right
constexpr int kMaxY = 188;
// Bounds on how many of a table's entries, in percent, may equal the entry before them.
constexpr int kLeastRepeatPercent = 37;
constexpr int kMostRepeatPercent = 48;
// A regular beat would show one or two gap lengths between repeats, or one
// length for most of them.
constexpr int kLeastGapLengths = 4;

// Opens a stroke's messages with its place in the source, such as "on.txt:12: stroke 0..40: ".
std::string Where(const TableSource& t, const StrokeSource& s) {
    return t.name + ":" + std::to_string(s.line) + ": stroke " + std::to_string(s.first) + ".." +
           std::to_string(s.last) + ": ";
}

std::string Show(Pixel p) {
    std::string s = "(";
    s.append(std::to_string(p.x)).append(", ").append(std::to_string(p.y)).append(")");
    return s;
}
std::string Show(Range r) { return std::to_string(r.lo) + ".." + std::to_string(r.hi); }

// Counts repeats, not entries: a list ending in A B B B gives 2. An empty list or a single entry
// gives 0.
int TrailingRepeats(const std::vector<Pixel>& entries) {
    int run = 0;
    for (size_t i = entries.size(); i >= 2 && entries[i - 1] == entries[i - 2]; --i) ++run;
    return run;
}

// Appends the stroke's entries; returns false (with the problem) when its
// chain cannot be paced to its count, after appending the bare chain.
bool DrawStroke(const TableSource& table, const StrokeSource& s, PenRandom& random,
                std::vector<Pixel>& entries, std::vector<std::string>& problems) {
    // The pinned entries next to the curve become its end points, so the drawn line joins them
    // without a gap.
    std::vector<ControlPoint> points;
    if (!s.head.empty()) points.push_back({double(s.head.back().x), double(s.head.back().y)});
    points.insert(points.end(), s.curve.begin(), s.curve.end());
    if (!s.tail.empty()) points.push_back({double(s.tail.front().x), double(s.tail.front().y)});
    const std::vector<Pixel> chain = CutCorners(TraceCurve(points), s.cutPercent, random);

    // The head's last entry and the tail's first are the chain's ends: they
    // are written once, with the pinned entries.
    const size_t from = s.head.empty() ? 0 : 1;
    // The range from..to holds the chain pixels this stroke must write itself, leaving out those
    // that head and tail already supply.
    const size_t to = s.tail.empty() ? chain.size() : chain.size() - 1;
    // With 2 head entries, a chain of 10 and 3 tail entries, from is 1 and to is 9, so 2 + 8 + 3 =
    // 13 are written. A stroke of 20 entries then needs 7 repeats.
    const int written = static_cast<int>(s.head.size() + (to - from) + s.tail.size());
    const int repeats = s.Count() - written;

    // Index 0 keeps its place even when the head writes that pixel, since the head's last entry
    // may still be repeated. Repeats already pinned there use up part of its limit: with maxRun 3
    // and a head ending in B B, 2 are left. The tail's first pixel gets no cap and so no added
    // repeats.
    std::vector<int> caps(to, table.maxRun);
    if (!s.head.empty() && !caps.empty())
        caps[0] = std::max(0, table.maxRun - TrailingRepeats(s.head));
    const std::vector<int> counts = PaceRepeats(chain, caps, repeats, random);

    entries.insert(entries.end(), s.head.begin(), s.head.end());
    // No counts means pacing failed. Negative repeats say the chain alone overfills the stroke;
    // otherwise the caps leave too little room for the repeats. The bare chain is still appended,
    // so that a plot can show the curve.
    if (counts.empty()) {
        const int pixels = static_cast<int>(to - from);
        if (repeats < 0)
            problems.push_back(Where(table, s) + "its curve crosses " + std::to_string(pixels) +
                               " pixels, " + std::to_string(-repeats) +
                               " too many for its entries: cut more stair steps or shorten it");
        else
            problems.push_back(Where(table, s) + "its curve crosses only " +
                               std::to_string(pixels) + " pixels: " + std::to_string(repeats) +
                               " repeats would need runs longer than " +
                               std::to_string(table.maxRun) + "; lengthen it");
        entries.insert(entries.end(), chain.begin() + static_cast<long>(from),
                       chain.begin() + static_cast<long>(to));
    } else {
        // Starts at 0, not at from, so that the repeats of the head's last entry are written even
        // though the pixel itself is skipped. For a chain A B C with counts 2, 0, 1 after a head
        // ending in A, this adds A A B C C.
        for (size_t i = 0; i < to; ++i) {
            if (i >= from) entries.push_back(chain[i]);
            entries.insert(entries.end(), static_cast<size_t>(counts[i]), chain[i]);
        }
    }
    entries.insert(entries.end(), s.tail.begin(), s.tail.end());
    return !counts.empty();
}

// True when the pen cannot have moved from a to b in one step. Staying put or stepping diagonally
// is no lift: (5, 5) to (6, 6) is joined, (5, 5) to (7, 5) is not.
bool Lift(Pixel a, Pixel b) { return std::abs(a.x - b.x) > 1 || std::abs(a.y - b.y) > 1; }

}  // namespace

DrawnTable DrawTable(const TableSource& table) {
    DrawnTable drawn;
    bool paced = true;
    for (size_t i = 0; i < table.strokes.size(); ++i) {
        // The stroke's index is added to a wide multiple of the table's seed: seed 1 starts at
        // 1000003 and seed 2 at 2000006, so neighbouring seeds don't share a stroke's generator.
        PenRandom random(table.seed * 1000003ull + i);  // one stroke's edit leaves the rest
        // The &= still calls DrawStroke after a failure, so one run reports the pacing problems of
        // all strokes.
        paced &= DrawStroke(table, table.strokes[i], random, drawn.entries, drawn.problems);
    }
    // After a failed stroke the entries no longer line up with the strokes' ranges, and the check
    // would mostly report consequences of that failure.
    if (paced) {
        const std::vector<std::string> more = CheckTable(table, drawn.entries);
        drawn.problems.insert(drawn.problems.end(), more.begin(), more.end());
    }
    return drawn;
}

// Judges the finished entries alone, however they were drawn, and returns an empty list when they
// meet the contract. Most problems are gathered together, but a wrong count or broken stroke order
// ends the check at once, because later steps index entries by those ranges.
std::vector<std::string> CheckTable(const TableSource& table, const std::vector<Pixel>& entries) {
    std::vector<std::string> problems;
    const std::string name = table.name + ": ";
    const int count = static_cast<int>(entries.size());
    if (count != table.count) {
        problems.push_back(name + std::to_string(count) + " entries, wanted " +
                           std::to_string(table.count));
        return problems;
    }
    int next = 0;
    for (const StrokeSource& s : table.strokes) {
        const std::string at = Where(table, s);
        // Besides gaps and overlaps between strokes, this stops a range that runs past the entries
        // before it is used as an index.
        if (s.first != next || s.last >= count) {
            problems.push_back(at + "strokes must follow each other from entry 0 to the last");
            return problems;
        }
        next = s.last + 1;
        const auto begin = entries.begin() + s.first, end = entries.begin() + s.last + 1;
        if (!(entries[static_cast<size_t>(s.first)] == s.from))
            problems.push_back(at + "starts at " + Show(*begin) + ", wanted " + Show(s.from));
        if (!(entries[static_cast<size_t>(s.last)] == s.to))
            problems.push_back(at + "ends at " + Show(*(end - 1)) + ", wanted " + Show(s.to));
        const auto [minX, maxX] =
            std::minmax_element(begin, end, [](Pixel a, Pixel b) { return a.x < b.x; });
        const auto [minY, maxY] =
            std::minmax_element(begin, end, [](Pixel a, Pixel b) { return a.y < b.y; });
        // The box must match exactly: a stroke that stays inside it without touching every side is
        // a problem too.
        const Range bx{minX->x, maxX->x}, by{minY->y, maxY->y};
        if (!(bx == s.boxX) || !(by == s.boxY))
            problems.push_back(at + "box x " + Show(bx) + " y " + Show(by) + ", wanted x " +
                               Show(s.boxX) + " y " + Show(s.boxY));
        // Starts at the second entry, since the step from the previous stroke is judged below by
        // the opposite rule.
        for (int i = s.first + 1; i <= s.last; ++i)
            if (Lift(entries[static_cast<size_t>(i - 1)], entries[static_cast<size_t>(i)]))
                problems.push_back(at + "the pen jumps at entry " + std::to_string(i));
        // Plot::Strokes changes colour at such jumps, so strokes that touched would be plotted as
        // one.
        if (s.first > 0 && !Lift(entries[static_cast<size_t>(s.first - 1)], *begin))
            problems.push_back(at + "starts next to the stroke before, with no pen lift");
    }
    if (next != count) problems.push_back(name + "the strokes end before the last entry");

    // The ranges start inside out, so the first on-screen entry sets both ends. An entry off the
    // screen still pushes one end past its limit.
    Range x{kMaxX, 0}, y{kMaxY, 0};
    for (const Pixel& p : entries) {
        x = {std::min(x.lo, p.x), std::max(x.hi, p.x)};
        y = {std::min(y.lo, p.y), std::max(y.hi, p.y)};
    }
    if (x.lo < 0 || y.lo < 0 || x.hi > kMaxX || y.hi > kMaxY)
        problems.push_back(name + "entries off the screen (x 0..311, y 0..188)");
    if (!(x == table.x) || !(y == table.y))
        problems.push_back(name + "x " + Show(x) + " y " + Show(y) + ", wanted x " + Show(table.x) +
                           " y " + Show(table.y));

    // run counts the repeats after an entry's first appearance: A A A is a run of 2, the same
    // measure as maxRun.
    int repeats = 0, run = 0, longest = 0, lastRepeat = -1;
    std::map<int, int> gaps;  // entries from one repeat to the next -> how often
    for (int i = 1; i < count; ++i) {
        if (!(entries[static_cast<size_t>(i)] == entries[static_cast<size_t>(i - 1)])) {
            run = 0;
            continue;
        }
        ++repeats;
        longest = std::max(longest, ++run);
        // The first repeat has none before it and gives no gap. Repeats at entries 3, 4 and 9 give
        // the gaps 1 and 5.
        if (lastRepeat >= 0) ++gaps[i - lastRepeat];
        lastRepeat = i;
    }
    // Compared in whole numbers, with the message's limits rounded inward: 250 entries allow
    // 93..120 repeats, as 37 percent is 92.5.
    if (repeats * 100 < kLeastRepeatPercent * count || repeats * 100 > kMostRepeatPercent * count)
        problems.push_back(name + std::to_string(repeats) + " repeats of " + std::to_string(count) +
                           " entries; " + std::to_string((kLeastRepeatPercent * count + 99) / 100) +
                           ".." + std::to_string(kMostRepeatPercent * count / 100) +
                           " wanted: cut fewer or more stair steps");
    if (longest > table.maxRun)
        problems.push_back(name + std::to_string(longest) + " repeats in a row, at most " +
                           std::to_string(table.maxRun) + " wanted");
    int commonest = 0;
    for (const auto& [length, times] : gaps) commonest = std::max(commonest, times);
    // There is one gap fewer than repeats, so a single length may make up less than half of them:
    // with 101 repeats, 49 equal gaps pass and 50 do not.
    if (static_cast<int>(gaps.size()) < kLeastGapLengths || commonest * 2 >= repeats - 1)
        problems.push_back(name + "the repeats come at a regular beat");
    return problems;
}

}  // namespace pathgen
