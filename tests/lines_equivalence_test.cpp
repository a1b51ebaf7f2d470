// The library's lines, stars and discs, worked out from doubles and integers,
// against their plain extended-precision forms (reference_lines.h): every
// call the show makes, then many random ones on and off the screen. Lines
// and stars must plot the same addresses in the same order, discs the same
// set of addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "backends/headless/headless.h"
#include "graphics/extended_real.h"
#include "graphics/lines.h"
#include "reference_lines.h"
#include "sequence/quexal.h"

namespace quexal {
namespace {

using Addresses = std::vector<uint16_t>;

// The whole degrees that a star's vertices can reach: a step of up to 360
// degrees times a vertex number of up to three (one branch), plus Depart.
constexpr int kFirstStarDegree = -32768;
constexpr int kLastStarDegree = 32767 + 1080;
// The first multiple of 30 from there on.
constexpr int kFirstTieDegree = kFirstStarDegree + 8;

bool CosineIsTheHalf(int degrees) {
    const int turn = ((degrees % 360) + 360) % 360;
    return turn == 60 || turn == 120 || turn == 240 || turn == 300;
}

// Random counts are cut down under the sanitizers, which run every test too.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kScale = 20;
#else
constexpr int kScale = 1;
#endif
#else
constexpr int kScale = 1;
#endif

struct Segment {
    uint16_t x1, y1, x2, y2;
};

struct Ellipse {
    uint16_t x, y, rx, ry;
    int16_t depart;  // stars only
    uint8_t count;   // NbBranches or Densite
};

Addresses LibraryLine(const Segment& s) {
    Addresses a;
    lines::TraceLigne(s.x1, s.y1, s.x2, s.y2, [&](uint16_t p) { a.push_back(p); });
    return a;
}
Addresses ReferenceLine(const Segment& s) {
    Addresses a;
    reference::Ligne(s.x1, s.y1, s.x2, s.y2, [&](uint16_t p) { a.push_back(p); });
    return a;
}
Addresses LibraryStar(const Ellipse& e) {
    Addresses a;
    lines::TraceEtoile(e.x, e.y, e.rx, e.ry, e.depart, e.count,
                       [&](uint16_t p) { a.push_back(p); });
    return a;
}
Addresses ReferenceStar(const Ellipse& e) {
    Addresses a;
    reference::Etoile(e.x, e.y, e.rx, e.ry, e.depart, e.count, [&](uint16_t p) { a.push_back(p); });
    return a;
}
Addresses ReferenceDisc(const Ellipse& e) {
    std::vector<bool> lit(kFrameBlockBytes);
    reference::Disque(e.x, e.y, e.rx, e.ry, e.count, [&](uint16_t p) { lit[p] = true; });
    Addresses a;
    for (uint32_t p = 0; p < kFrameBlockBytes; ++p)
        if (lit[p]) a.push_back(static_cast<uint16_t>(p));
    return a;
}

// Counts the segments that differ and describes the first few.
struct Mismatches {
    int count = 0;
    std::string first;
    void Note(const std::string& what) {
        if (count++ < 5) first.append(what).append("\n");
    }
};

std::string Describe(const Segment& s) {
    std::ostringstream out;
    out << "Ligne(" << s.x1 << ", " << s.y1 << ", " << s.x2 << ", " << s.y2 << ")";
    return out.str();
}
std::string Describe(const char* routine, const Ellipse& e) {
    std::ostringstream out;
    out << routine << "(" << e.x << ", " << e.y << ", " << e.rx << ", " << e.ry << ", depart "
        << e.depart << ", count " << int{e.count} << ")";
    return out.str();
}

void CheckLines(const std::vector<Segment>& segments, Mismatches& m) {
    for (const Segment& s : segments)
        if (LibraryLine(s) != ReferenceLine(s)) m.Note(Describe(s));
}
void CheckStars(const std::vector<Ellipse>& stars, Mismatches& m) {
    for (const Ellipse& e : stars)
        if (LibraryStar(e) != ReferenceStar(e)) m.Note(Describe("Etoile", e));
}
void CheckDiscs(const std::vector<Ellipse>& discs, Mismatches& m) {
    for (const Ellipse& e : discs)
        if (lines::DiscPixels(e.x, e.y, e.rx, e.ry, e.count) != ReferenceDisc(e))
            m.Note(Describe("Disque", e));
}

// Every call of the whole show, seed 1, each distinct call once.
struct ShowCalls {
    std::set<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>> lines;
    std::set<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t, int16_t, uint8_t>> stars, discs;
};
ShowCalls* Recording = nullptr;

void Record(const lines::VectorCall& c) {
    using R = lines::VectorCall::Routine;
    if (c.routine == R::Ligne) Recording->lines.insert({c.X, c.Y, c.A, c.B});
    if (c.routine == R::Etoile) Recording->stars.insert({c.X, c.Y, c.A, c.B, c.Depart, c.Count});
    if (c.routine == R::Disque) Recording->discs.insert({c.X, c.Y, c.A, c.B, 0, c.Count});
}

TEST(VectorRoutinesAgainstTheExtendedForms, EveryCallOfTheShow) {
    ShowCalls calls;
    Recording = &calls;
    lines::WatchVectorCalls(Record);
    HeadlessDisplay display;
    Quexal(display, 1);
    display.Finish();
    lines::WatchVectorCalls(nullptr);
    Recording = nullptr;
    ASSERT_GT(calls.lines.size(), 100u);
    ASSERT_GT(calls.stars.size(), 10u);
    ASSERT_GT(calls.discs.size(), 10u);

    std::vector<Segment> segments;
    for (const auto& [x1, y1, x2, y2] : calls.lines) segments.push_back({x1, y1, x2, y2});
    std::vector<Ellipse> stars, discs;
    for (const auto& [x, y, rx, ry, d, n] : calls.stars) stars.push_back({x, y, rx, ry, d, n});
    for (const auto& [x, y, rx, ry, d, n] : calls.discs) discs.push_back({x, y, rx, ry, d, n});
    Mismatches m;
    CheckLines(segments, m);
    CheckStars(stars, m);
    CheckDiscs(discs, m);
    EXPECT_EQ(m.count, 0) << m.first;
}

TEST(VectorRoutinesAgainstTheExtendedForms, RandomSegmentsOnAndOffTheScreen) {
    std::mt19937_64 random(20240609);
    auto in = [&](int lo, int hi) {
        return static_cast<uint16_t>(std::uniform_int_distribution<int>(lo, hi)(random));
    };
    auto near = [&](uint16_t from, int reach) {
        return static_cast<uint16_t>(from +
                                     std::uniform_int_distribution<int>(-reach, reach)(random));
    };
    std::vector<Segment> segments;
    auto add = [&](int count, auto make) {
        for (int i = 0; i < count / kScale; ++i) segments.push_back(make());
    };
    // Short ones about the screen, some ends "negative" or past the edges.
    add(1'200'000, [&] {
        const uint16_t x = in(-40, 360), y = in(-40, 240);
        return Segment{x, y, near(x, 24), near(y, 24)};
    });
    // Across the screen and beyond it.
    add(20'000, [&] { return Segment{in(-64, 383), in(-64, 263), in(-64, 383), in(-64, 263)}; });
    // Anywhere in 16 bits, short, then a few of any length.
    add(200'000, [&] {
        const uint16_t x = in(0, 65535), y = in(0, 65535);
        return Segment{x, y, near(x, 40), near(y, 40)};
    });
    add(100, [&] { return Segment{in(0, 65535), in(0, 65535), in(0, 65535), in(0, 65535)}; });
    // Slopes of exactly 0, +-1 and vertical ones, of any length.
    add(100'000, [&] {
        const uint16_t x = in(0, 65535), y = in(0, 65535);
        const int length = in(0, 64), kind = in(0, 3);
        const int dy = kind == 0 ? 0 : kind == 1 ? length : kind == 2 ? -length : length;
        const int dx = kind == 3 ? 0 : in(0, 1) ? length : -length;
        return Segment{x, y, static_cast<uint16_t>(x + dx), static_cast<uint16_t>(y + dy)};
    });
    // Long shallow ones far out in 16 bits, slopes from the smallest to 1:
    // the largest intercepts and the finest units of the slope.
    add(300, [&] {
        const uint16_t x = in(0, 65535), y = in(0, 65535);
        const int dx = (in(0, 1) ? 1 : -1) * in(16384, 32767);
        const int dy = (in(0, 1) ? 1 : -1) * (in(0, 1) ? in(1, 3) : in(1, std::abs(dx)));
        return Segment{x, y, static_cast<uint16_t>(x + dx), static_cast<uint16_t>(y + dy)};
    });
    // Slopes whose pixels fall on halves: a power of two or an odd ratio
    // along either axis, with ends on and off the screen.
    add(300'000, [&] {
        const uint16_t x = in(-200, 520), y = in(-200, 400);
        const int along = 1 << in(0, 5), across = 2 * in(-20, 20) + 1;
        const bool steep = in(0, 1);
        const int dx = steep ? across : along * (in(0, 1) ? 1 : -1);
        const int dy = steep ? along * (in(0, 1) ? 1 : -1) : across;
        const int times = in(1, 2);
        return Segment{x, y, static_cast<uint16_t>(x + dx * times),
                       static_cast<uint16_t>(y + dy * times)};
    });
    Mismatches m;
    CheckLines(segments, m);
    EXPECT_EQ(m.count, 0) << m.first;
}

TEST(VectorRoutinesAgainstTheExtendedForms, RandomStarsAndDiscs) {
    std::mt19937_64 random(19960101);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto u16 = [&](int lo, int hi) { return static_cast<uint16_t>(in(lo, hi)); };
    std::vector<Ellipse> stars, discs;
    // Pentagrams as the show draws them, odd radii among them; then any
    // number of branches, small.
    for (int i = 0; i < 100'000 / kScale; ++i) {
        const uint16_t r = u16(0, 120);
        stars.push_back({u16(-50, 370), u16(-50, 250), r, in(0, 1) ? r : u16(0, 120),
                         static_cast<int16_t>(in(-32768, 32767)), 5});
    }
    for (int i = 0; i < 5000 / kScale; ++i)
        stars.push_back({u16(-50, 370), u16(-50, 250), u16(0, 12), u16(0, 12),
                         static_cast<int16_t>(in(-32768, 32767)),
                         static_cast<uint8_t>(in(1, 255))});
    // Discs of one spoke a degree, a few large; denser ones, small; and
    // the densities about where the 16-bit spoke count wraps.
    for (int i = 0; i < 1000 / kScale; ++i) {
        const int kind = in(0, 19);
        const int reach = kind == 0 ? 1000 : kind < 16 ? 60 : kind < 19 ? 16 : 3;
        const auto densite = static_cast<uint8_t>(kind < 16   ? 1
                                                  : kind < 19 ? in(0, 8)
                                                              : in(90, 93));
        discs.push_back({u16(-50, 370), u16(-50, 250), u16(0, reach), u16(0, reach), 0, densite});
    }
    for (const int densite : {181, 182, 255})
        discs.push_back({160, 100, 3, 2, 0, static_cast<uint8_t>(densite)});
    Mismatches m;
    CheckStars(stars, m);
    CheckDiscs(discs, m);
    EXPECT_EQ(m.count, 0) << m.first;
}

// Whole degrees, where the show's stars and discs lie. Two kinds of point
// come near a half: a radius times a cosine or sine of +-1/2, where the FPU's
// last bits decide, and near misses. The first are checked around even and
// odd centres over the whole range of angles that stars reach; the second
// cannot come nearer a half than the library's double estimates can tell
// apart, for any radius of 16 bits, and small radii are checked outright.
TEST(VectorRoutinesAgainstTheExtendedForms, EllipseCoordinatesAtWholeDegrees) {
    Mismatches m;
    auto check = [&](int degrees, const std::vector<uint16_t>& centres,
                     const std::vector<uint16_t>& radii) {
        const long double theta =
            static_cast<long double>(static_cast<double>(degrees)) * reference::kPiExtended / 180;
        const long double cos = std::cos(theta), sin = std::sin(theta);
        for (const uint16_t c : centres)
            for (const uint16_t r : radii) {
                const auto expected = std::pair{reference::EllipseCoordinate(c, r, cos),
                                                reference::EllipseCoordinate(c, r, sin)};
                if (lines::StarVertex(c, c, r, r, degrees) != expected) {
                    std::ostringstream out;
                    out << degrees << " degrees, centre " << c << ", radius " << r;
                    m.Note(out.str());
                }
            }
    };
    std::vector<uint16_t> small;
    for (int r = 0; r < 1024; ++r) small.push_back(static_cast<uint16_t>(r));
    for (int degrees = 0; degrees < 360; ++degrees) check(degrees, {100, 101}, small);
    const std::vector<uint16_t> centres = {0, 1, 2, 3, 100, 101, 319, 32767, 32768, 65534, 65535};
    const std::vector<uint16_t> radii = {1, 3, 5, 7, 9, 99, 101, 255, 1001, 4095, 32767, 65535};
    for (int degrees = kFirstTieDegree; degrees <= kLastStarDegree; degrees += 30)
        if (degrees % 90 != 0) check(degrees, centres, radii);
    EXPECT_EQ(m.count, 0) << m.first;

    long double nearest = 1;
    for (int degrees = 0; degrees < 360; ++degrees) {
        const long double theta = degrees * reference::kPiExtended / 180;
        for (const long double t : {std::cos(theta), std::sin(theta)}) {
            if (std::fabs(std::fabs(t) - 0.5L) < 1e-12L) continue;  // the +-1/2 of a tie
            for (int r = 1; r <= 65535; r += kScale) {
                const long double v = r * t;
                nearest = std::min(nearest, std::fabs(v - std::floor(v) - 0.5L));
            }
        }
    }
    EXPECT_GT(nearest, 0x1p-26L);  // the estimates decide alone from 2^-28 on
}

// Vertices at any angle a star can give (any number of branches), any
// radius and centre of 16 bits: the points alone, without their lines.
TEST(VectorRoutinesAgainstTheExtendedForms, StarVerticesAtAnyAngle) {
    std::mt19937_64 random(31415);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    Mismatches m;
    for (int i = 0; i < 1'000'000 / kScale; ++i) {
        const int branches = in(1, 255);
        const double degrees = in(1, branches + 2) * (360.0 / branches) + in(-32768, 32767);
        const auto c = static_cast<uint16_t>(in(0, 65535));
        const auto r = static_cast<uint16_t>(in(0, 3) ? in(0, 65535) : in(0, 300));
        const long double theta = degrees * reference::kPiExtended / 180;
        const auto expected = std::pair{reference::EllipseCoordinate(c, r, std::cos(theta)),
                                        reference::EllipseCoordinate(c, r, std::sin(theta))};
        if (lines::StarVertex(c, c, r, r, degrees) != expected) {
            std::ostringstream out;
            out << degrees << " degrees, centre " << c << ", radius " << r;
            m.Note(out.str());
        }
    }
    EXPECT_EQ(m.count, 0) << m.first;
}

// On a tie the pixel hangs on the last bits of the cosine or sine: there the
// library's nearest extended value must be the FPU's own, at every whole
// degree that a star or a disc reaches.
TEST(VectorRoutinesAgainstTheExtendedForms, CosinesAndSinesOfAHalfAreTheFpusOwn) {
    static_assert(kFirstTieDegree % 30 == 0);
    for (int degrees = kFirstTieDegree; degrees <= kLastStarDegree; degrees += 30) {
        if (degrees % 90 == 0) continue;
        const long double theta =
            static_cast<long double>(static_cast<double>(degrees)) * reference::kPiExtended / 180;
        const ExtendedCosSin cs =
            CosSinOf(Divide(Multiply(ExtendedReal::FromDouble(degrees), kPiExtended),
                            ExtendedReal::FromInteger(180)));
        const bool cosine = CosineIsTheHalf(degrees);
        const ExtendedReal& t = cosine ? cs.cos : cs.sin;
        const long double value =
            std::ldexp(static_cast<long double>(t.significand), t.exponent) * (t.negative ? -1 : 1);
        EXPECT_EQ(value, cosine ? std::cos(theta) : std::sin(theta)) << degrees << " degrees";
    }
}

}  // namespace
}  // namespace quexal
