/*
 * Samples a smooth curve through a stroke's control points into a chain of touching pixels,
 * replaces some of its stair steps by diagonals, and shares a number of repeats among the pixels.
 * CutCorners looks for the side steps that TraceCurve leaves, and PaceRepeats measures turns on
 * whatever chain it is given. Both draw from the caller's PenRandom, so a result depends on the
 * seed and on every earlier draw: adding, dropping or moving one changes all that follows.
 */
#include "pen_path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <queue>

namespace pathgen {

uint64_t PenRandom::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The top 53 bits fill a double's mantissa exactly, so the largest result is 1 - 2^-53 and never
// rounds up to 1.
double PenRandom::Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

namespace {

struct Vec {
    double x, y;
};

// ta and tb must differ. A t outside them extrapolates, which Span::At relies on for its outer
// points.
Vec Lerp(Vec a, Vec b, double ta, double tb, double t) {
    const double u = (t - ta) / (tb - ta);
    return {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
}

// One span of a centripetal Catmull-Rom spline, from p1 to p2.
class Span {
public:
    Span(Vec p0, Vec p1, Vec p2, Vec p3) : p_{p0, p1, p2, p3} {
        t_[0] = 0;
        for (int i = 1; i < 4; ++i) {
            const double d = std::hypot(p_[i].x - p_[i - 1].x, p_[i].y - p_[i - 1].y);
            // The knot gap is the square root of the distance, so points 4 pixels apart get a gap
            // of 2. The floor keeps coincident points from giving Lerp a zero divisor.
            t_[i] = t_[i - 1] + std::max(std::sqrt(d), 1e-6);
        }
    }
    // u 0..1 from p1 to p2 (Barry and Goldman's pyramid).
    Vec At(double u) const {
        const double t = t_[1] + (t_[2] - t_[1]) * u;
        const Vec a1 = Lerp(p_[0], p_[1], t_[0], t_[1], t);
        const Vec a2 = Lerp(p_[1], p_[2], t_[1], t_[2], t);
        const Vec a3 = Lerp(p_[2], p_[3], t_[2], t_[3], t);
        const Vec b1 = Lerp(a1, a2, t_[0], t_[2], t);
        const Vec b2 = Lerp(a2, a3, t_[1], t_[3], t);
        return Lerp(b1, b2, t_[1], t_[2], t);
    }

private:
    Vec p_[4];
    double t_[4];
};

// Rounds halves upwards on both sides of zero: 2.5 gives 3 and -0.5 gives 0. A bare cast would cut
// towards zero and make pixel 0 too wide.
Pixel PixelAt(Vec v) {
    return {static_cast<int>(std::floor(v.x + 0.5)), static_cast<int>(std::floor(v.y + 0.5))};
}

// Appends the pixels from the chain's last one to q as side steps, taking at
// a diagonal the side pixel nearer to `near`.
void StepTo(std::vector<Pixel>& chain, Pixel q, Vec near) {
    // The chain must not be empty. Each step brings it one pixel closer to q, so the loop ends,
    // and it adds nothing if q is already last. From (2,2) to (3,3) it adds (3,2) or (2,3), then
    // (3,3); a tie takes the horizontal step.
    while (!(chain.back() == q)) {
        const Pixel p = chain.back();
        const int dx = (q.x > p.x) - (q.x < p.x), dy = (q.y > p.y) - (q.y < p.y);
        if (dx != 0 && dy != 0) {
            const Pixel a{p.x + dx, p.y}, b{p.x, p.y + dy};
            const double da = std::hypot(a.x - near.x, a.y - near.y);
            const double db = std::hypot(b.x - near.x, b.y - near.y);
            chain.push_back(da <= db ? a : b);
        } else {
            chain.push_back({p.x + dx, p.y + dy});
        }
    }
}

// A smooth run between two corners: the spline through its points, with the
// ends' missing neighbours mirrored.
void TracePiece(const std::vector<Vec>& q, std::vector<Pixel>& chain) {
    const size_t m = q.size();
    auto at = [&](long i) -> Vec {
        if (i < 0) return {2 * q[0].x - q[1].x, 2 * q[0].y - q[1].y};
        if (i >= static_cast<long>(m))
            return {2 * q[m - 1].x - q[m - 2].x, 2 * q[m - 1].y - q[m - 2].y};
        return q[static_cast<size_t>(i)];
    };
    for (size_t i = 0; i + 1 < m; ++i) {
        const long k = static_cast<long>(i);
        const Span span(at(k - 1), at(k), at(k + 1), at(k + 2));
        const double chord = std::hypot(q[i + 1].x - q[i].x, q[i + 1].y - q[i].y);
        // About 24 samples per pixel of chord, so a chord of 2 gets 48; the minimum of 16 serves
        // short spans, whose curve can be longer than the chord.
        const int samples = std::max(16, static_cast<int>(std::ceil(chord * 24)));
        // Starts at 1 because the span's first point is already the chain's last pixel.
        for (int s = 1; s <= samples; ++s) {
            const Vec v = span.At(static_cast<double>(s) / samples);
            StepTo(chain, PixelAt(v), v);
        }
    }
}

bool Diagonal(Pixel a, Pixel b) { return std::abs(a.x - b.x) == 1 && std::abs(a.y - b.y) == 1; }

}  // namespace

std::vector<Pixel> TraceCurve(const std::vector<ControlPoint>& points) {
    std::vector<Pixel> chain;
    if (points.empty()) return chain;
    chain.push_back(PixelAt({points[0].x, points[0].y}));
    std::vector<Vec> piece{{points[0].x, points[0].y}};
    for (size_t i = 1; i < points.size(); ++i) {
        piece.push_back({points[i].x, points[i].y});
        if (points[i].corner || i + 1 == points.size()) {
            TracePiece(piece, chain);
            // The corner ends one piece and starts the next, so the chain stays joined while
            // neither spline sees the points beyond it.
            piece = {piece.back()};
        }
    }
    return chain;
}

std::vector<Pixel> CutCorners(const std::vector<Pixel>& chain, int percent, PenRandom& random) {
    if (chain.size() < 3) return chain;
    std::vector<Pixel> out{chain[0]};
    for (size_t i = 1; i + 1 < chain.size(); ++i) {
        // The pixel between two diagonal neighbours lies in their box, so
        // leaving it out keeps the chain's box.
        if (Diagonal(out.back(), chain[i + 1]) && random.Unit() * 100 < percent) continue;
        out.push_back(chain[i]);
    }
    out.push_back(chain.back());
    return out;
}

// caps must not be longer than chain, as its index is used for both.
std::vector<int> PaceRepeats(const std::vector<Pixel>& chain, const std::vector<int>& caps,
                             int repeats, PenRandom& random) {
    const int n = static_cast<int>(caps.size());
    std::vector<int> counts(caps.size(), 0);
    long room = 0;
    for (int c : caps) room += c;
    if (repeats < 0 || repeats > room) return {};

    // The hand's slow drift: a speed drawn every ten pixels, blended between.
    constexpr int kDriftStep = 10;
    // Pixel i reads knots i / 10 and the next one, hence the two extra: 25 pixels get 4 knots, and
    // pixel 24 blends knots 2 and 3.
    std::vector<double> knots(static_cast<size_t>(n / kDriftStep + 2));
    for (double& k : knots) k = 0.35 + 1.3 * random.Unit();

    std::vector<double> weight(caps.size());
    const int last = static_cast<int>(chain.size()) - 1;
    for (int i = 0; i < n; ++i) {
        // The direction is taken over three pixels each way, as single steps would make every
        // stair look like a sharp turn. The indices are held at the chain's ends.
        const Pixel a = chain[static_cast<size_t>(std::max(0, i - 3))];
        const Pixel p = chain[static_cast<size_t>(i)];
        const Pixel b = chain[static_cast<size_t>(std::min(last, i + 3))];
        const double ux = p.x - a.x, uy = p.y - a.y, vx = b.x - p.x, vy = b.y - p.y;
        const double lengths = std::hypot(ux, uy) * std::hypot(vx, vy);
        const double turn =
            lengths > 0 ? std::acos(std::clamp((ux * vx + uy * vy) / lengths, -1.0, 1.0)) : 0;
        const double landing = (i < 3 || i > last - 3) ? 0.8 : 0.0;
        const int k = i / kDriftStep;
        const double f = static_cast<double>(i % kDriftStep) / kDriftStep;
        const double drift =
            knots[static_cast<size_t>(k)] * (1 - f) + knots[static_cast<size_t>(k + 1)] * f;
        const double jitter = 0.3 + 1.4 * random.Unit();
        // Straight on gives a base of 0.5, a right angle 0.5 + 1.25 = 1.75, before drift and
        // jitter scale it.
        weight[static_cast<size_t>(i)] =
            (0.5 + 2.5 * turn / std::numbers::pi + landing) * drift * jitter;
    }

    // Each repeat goes to the pixel that has the most weight left per
    // repeat already given (ties to the earlier pixel).
    using Bid = std::pair<double, int>;
    auto lower = [](const Bid& a, const Bid& b) {
        return a.first < b.first || (a.first == b.first && a.second > b.second);
    };
    std::priority_queue<Bid, std::vector<Bid>, decltype(lower)> bids(lower);
    for (int i = 0; i < n; ++i)
        if (caps[static_cast<size_t>(i)] > 0) bids.push({weight[static_cast<size_t>(i)], i});
    for (int r = 0; r < repeats; ++r) {
        const int i = bids.top().second;
        bids.pop();
        const size_t u = static_cast<size_t>(i);
        // A full pixel leaves the queue; with no negative caps, the room check above means the
        // queue cannot run dry. Weights 3 and 1 with four repeats give 3 and 1: the first pixel
        // bids 3, 1.5, then 1, winning that tie by being earlier.
        if (++counts[u] < caps[u]) bids.push({weight[u] / (counts[u] + 1), i});
    }
    return counts;
}

}  // namespace pathgen
