// The pen paths as the scenes rely on them: each table cut at its pen lifts
// (a jump of more than one pixel in X or Y) must give exactly the strokes
// listed here, every point must be plottable at X and X + 1 without
// clipping, and the repeats must give an uneven, hand-drawn pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "particles/trajfout.h"
#include "particles/trajon.h"
#include "particles/trajsen.h"
#include "scenes/bt.h"

namespace quexal {
namespace {

struct Box {
    int x0, x1, y0, y1;  // both ends included
    bool operator==(const Box&) const = default;
};

// An entry as read from a table, comparable and printable.
struct Pt {
    int x, y;
    bool operator==(const Pt&) const = default;
};
Pt At(std::span<const TPoint> t, size_t i) { return {t[i].X, t[i].Y}; }

struct Stroke {
    int first, last;
    Pt from, to;
    Box box;
};

struct PenPath {
    const char* name;
    std::span<const TPoint> table;
    int count;  // as the scenes index it
    Box range;
    int maxRun;  // repeats of an entry in a row
    std::array<Pt, 8> firstEntries;
    std::array<Pt, 4> lastEntries;
    std::vector<Stroke> strokes;
};

void PrintTo(const PenPath& p, std::ostream* os) { *os << p.name; }

std::ostream& operator<<(std::ostream& os, Pt p) { return os << "(" << p.x << ", " << p.y << ")"; }
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "x " << b.x0 << ".." << b.x1 << " y " << b.y0 << ".." << b.y1;
}

const PenPath kPaths[] = {
    {"TrajecOn",
     TrajecOn,
     766,
     {5, 80, 74, 154},
     3,
     {{{20, 81}, {19, 82}, {18, 82}, {18, 82}, {17, 83}, {17, 83}, {16, 84}, {15, 85}}},
     {{{67, 141}, {67, 140}, {67, 140}, {66, 139}}},
     {{0, 765, {20, 81}, {66, 139}, {5, 80, 74, 154}}}},
    {"Trajecsen",
     Trajecsen,
     1070,
     {94, 187, 50, 150},
     6,
     {{{121, 77}, {121, 77}, {121, 76}, {121, 75}, {121, 74}, {121, 74}, {121, 73}, {121, 72}}},
     {{{181, 137}, {181, 136}, {181, 136}, {182, 135}}},
     {{0, 272, {121, 77}, {97, 118}, {94, 123, 70, 135}},          // s
      {273, 328, {133, 73}, {143, 50}, {133, 143, 50, 73}},        // apostrophe, rising
      {329, 1069, {134, 104}, {182, 135}, {133, 187, 71, 150}}}},  // e and n
    {"TrajecFout",
     TrajecFout,
     1489,
     {182, 311, 24, 185},
     3,
     {{{209, 101}, {209, 100}, {210, 99}, {210, 98}, {210, 98}, {211, 97}, {212, 96}, {212, 96}}},
     {{{305, 110}, {305, 109}, {305, 109}, {305, 108}}},
     {{0, 1201, {209, 101}, {294, 85}, {182, 294, 24, 185}},         // f, o, u, stem of the t
      {1202, 1267, {290, 59}, {266, 36}, {266, 290, 36, 59}},        // bar of the t
      {1268, 1426, {306, 52}, {307, 97}, {306, 311, 34, 97}},        // bar of the !
      {1427, 1488, {308, 107}, {305, 108}, {300, 308, 107, 119}}}},  // its dot
    {"Trajectoire",
     Trajectoire,
     2262,
     {4, 206, 65, 188},
     3,
     {{{35, 108}, {35, 109}, {35, 109}, {35, 110}, {35, 110}, {35, 111}, {35, 111}, {35, 112}}},
     {{{87, 76}, {86, 77}, {86, 77}, {85, 77}}},
     {{0, 130, {35, 108}, {35, 113}, {35, 49, 97, 118}},     // left eye
      {131, 260, {62, 99}, {60, 98}, {59, 74, 97, 119}},     // right eye
      {261, 293, {60, 107}, {75, 110}, {60, 75, 107, 110}},  // right lid
      {294, 325, {36, 106}, {49, 107}, {36, 49, 106, 109}},  // left lid
      {326, 351, {41, 110}, {43, 113}, {41, 43, 110, 114}},  // left pupil
      {352, 385, {64, 110}, {64, 108}, {64, 66, 108, 116}},  // right pupil
      {386, 580, {33, 130}, {36, 130}, {31, 67, 130, 155}},  // grin
      {581, 624, {39, 130}, {37, 149}, {37, 39, 130, 150}},  // teeth
      {625, 676, {45, 131}, {47, 150}, {45, 47, 131, 154}},
      {677, 734, {51, 130}, {52, 156}, {51, 52, 130, 157}},
      {735, 782, {57, 131}, {61, 153}, {57, 61, 131, 153}},
      {783, 816, {61, 131}, {64, 148}, {61, 64, 131, 148}},
      {817, 1543, {21, 125}, {22, 124}, {4, 105, 83, 168}},      // body and spikes
      {1544, 1618, {43, 167}, {31, 187}, {29, 45, 167, 188}},    // left leg
      {1619, 1686, {53, 168}, {68, 188}, {53, 68, 168, 188}},    // right leg
      {1687, 1767, {178, 75}, {206, 102}, {178, 206, 75, 102}},  // stick's long sides
      {1768, 1849, {166, 91}, {195, 114}, {166, 195, 91, 114}},
      {1850, 1896, {166, 67}, {180, 79}, {165, 180, 67, 79}},  // its marks
      {1897, 1947, {156, 80}, {174, 93}, {155, 174, 80, 93}},
      {1948, 1989, {205, 103}, {195, 115}, {195, 205, 103, 115}},  // far end
      {1990, 2097, {165, 66}, {167, 66}, {154, 169, 66, 85}},      // round near end
      {2098, 2261, {160, 75}, {85, 77}, {85, 160, 65, 77}}}},      // the fuse
};

bool Lift(Pt a, Pt b) { return std::abs(a.x - b.x) > 1 || std::abs(a.y - b.y) > 1; }

// The table cut at its pen lifts: each stroke with its ends and box.
std::vector<Stroke> Segment(std::span<const TPoint> t) {
    std::vector<Stroke> strokes;
    for (size_t i = 0; i < t.size(); ++i) {
        const Pt p = At(t, i);
        if (i == 0 || Lift(At(t, i - 1), p))
            strokes.push_back({static_cast<int>(i), 0, p, p, {p.x, p.x, p.y, p.y}});
        Stroke& s = strokes.back();
        s.last = static_cast<int>(i);
        s.to = p;
        s.box = {std::min(s.box.x0, p.x), std::max(s.box.x1, p.x), std::min(s.box.y0, p.y),
                 std::max(s.box.y1, p.y)};
    }
    return strokes;
}

class PenPaths : public ::testing::TestWithParam<PenPath> {};

TEST_P(PenPaths, HaveTheCountTheScenesIndex) {
    const PenPath& p = GetParam();
    EXPECT_EQ(static_cast<int>(p.table.size()), p.count);
}

TEST_P(PenPaths, CutAtPenLiftsGiveExactlyTheirStrokes) {
    const PenPath& p = GetParam();
    const std::vector<Stroke> found = Segment(p.table);
    ASSERT_EQ(found.size(), p.strokes.size()) << "pen lifts at other entries than listed";
    for (size_t s = 0; s < found.size(); ++s) {
        const Stroke &f = found[s], &want = p.strokes[s];
        EXPECT_EQ(f.first, want.first) << "stroke " << s;
        EXPECT_EQ(f.last, want.last) << "stroke " << s;
        EXPECT_EQ(f.from, want.from) << "stroke " << s;
        EXPECT_EQ(f.to, want.to) << "stroke " << s;
        EXPECT_EQ(f.box, want.box) << "stroke " << s;
    }
}

TEST_P(PenPaths, OpenAndCloseWithTheirTellingRows) {
    const PenPath& p = GetParam();
    ASSERT_GE(p.table.size(), 12u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(At(p.table, i), p.firstEntries[i]) << "entry " << i;
    const size_t tail = p.table.size() - 4;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(At(p.table, tail + i), p.lastEntries[i]) << "entry " << tail + i;
}

TEST_P(PenPaths, LieOnTheScreenOneColumnShortOfItsEdgeWithinTheirRange) {
    const PenPath& p = GetParam();
    Box range{p.table[0].X, p.table[0].X, p.table[0].Y, p.table[0].Y};
    for (size_t i = 0; i < p.table.size(); ++i) {
        const Pt e = At(p.table, i);
        EXPECT_LE(e.x, 311) << "entry " << i << " " << e;
        EXPECT_LE(e.y, 188) << "entry " << i << " " << e;
        range = {std::min(range.x0, e.x), std::max(range.x1, e.x), std::min(range.y0, e.y),
                 std::max(range.y1, e.y)};
    }
    EXPECT_EQ(range, p.range);
}

TEST_P(PenPaths, RepeatBetween37And48PercentOfEntriesInShortRuns) {
    const PenPath& p = GetParam();
    int repeats = 0, run = 0, longest = 0;
    for (size_t i = 1; i < p.table.size(); ++i) {
        run = At(p.table, i) == At(p.table, i - 1) ? run + 1 : 0;
        repeats += run > 0;
        longest = std::max(longest, run);
    }
    const int n = static_cast<int>(p.table.size());
    EXPECT_GE(repeats * 100, 37 * n) << repeats << " repeats";
    EXPECT_LE(repeats * 100, 48 * n) << repeats << " repeats";
    EXPECT_LE(longest, p.maxRun);
}

// Replayed at a fixed rate, a regular beat of repeats would draw the line at
// a machine's pace: the gaps between repeats must take several lengths, and
// no one length may take most of them.
TEST_P(PenPaths, PaceIsUnevenNotARegularBeat) {
    const PenPath& p = GetParam();
    std::vector<int> gaps;
    int last = -1;
    for (size_t i = 1; i < p.table.size(); ++i) {
        if (!(At(p.table, i) == At(p.table, i - 1))) continue;
        if (last >= 0) gaps.push_back(static_cast<int>(i) - last);
        last = static_cast<int>(i);
    }
    const std::set<int> lengths(gaps.begin(), gaps.end());
    EXPECT_GE(lengths.size(), 4u);
    for (int length : lengths)
        EXPECT_LT(std::count(gaps.begin(), gaps.end(), length) * 2, static_cast<long>(gaps.size()))
            << "gap " << length;
}

// The bonus track burns the fuse one entry per frame for 164 frames from the
// table's end, so that the flame reaches the stick on the last one: the fuse
// must be exactly the last 164 entries, its own stroke, starting at the stick.
TEST(Fuse, IsExactlyTheLast164EntriesOfTheDrawing) {
    const std::vector<Stroke> strokes = Segment(Trajectoire);
    ASSERT_FALSE(strokes.empty());
    EXPECT_EQ(strokes.back().first, 2098);
    EXPECT_EQ(strokes.back().last, TrajectoireNbPoints - 1);
    EXPECT_EQ(TrajectoireNbPoints - strokes.back().first, 164);
    ASSERT_GE(strokes.size(), 2u);
    const Stroke& roundEnd = strokes[strokes.size() - 2];
    EXPECT_GE(strokes.back().from.x, roundEnd.box.x0) << "the fuse starts off the stick's end";
    EXPECT_LE(strokes.back().from.x, roundEnd.box.x1);
    EXPECT_GE(strokes.back().from.y, roundEnd.box.y0);
    EXPECT_LE(strokes.back().from.y, roundEnd.box.y1);
}

INSTANTIATE_TEST_SUITE_P(All, PenPaths, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quexal
