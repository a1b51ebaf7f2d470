/*
 * Draws shapes of palette indices into a picture held in memory and encodes it as a PCX file. The
 * curved and slanted shapes give FillWhere a test of whether a point is inside, while rectangles
 * go pixel by pixel through Set. Later shapes paint over earlier ones, so the order of drawing
 * matters. Separate helpers blend palette colours and read the text sources.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace picgen {

Picture::Picture(int width, int height, uint8_t background)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width * height), background) {}

// Outside the picture this reads as index 0, whatever the background, so callers may probe past
// the edges.
uint8_t Picture::Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<size_t>(y * width_ + x)];
}

// Ignoring outside pixels is what clips a FillRect that runs over the edge.
void Picture::Set(int x, int y, uint8_t v) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y * width_ + x)] = v;
}

// Both corners are included and may come in either order: x from 3 to 5 fills three columns.
void Picture::FillRect(int x0, int y0, int x1, int y1, uint8_t v) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Set(x, y, v);
}

void Picture::FillCircle(double cx, double cy, double r, uint8_t v) {
    FillEllipse(cx, cy, r, r, v);
}

void Picture::FillEllipse(double cx, double cy, double rx, double ry, uint8_t v) {
    // Keeps the test below from dividing by a zero radius.
    if (rx <= 0 || ry <= 0) return;
    FillWhere(
        [&](double x, double y) {
            const double u = (x - cx) / rx, w = (y - cy) / ry;
            return u * u + w * w <= 1.0;
        },
        v);
}

void Picture::FillRing(double cx, double cy, double rInner, double rOuter, uint8_t v) {
    FillWhere(
        [&](double x, double y) {
            const double d = std::hypot(x - cx, y - cy);
            return d >= rInner && d <= rOuter;
        },
        v);
}

void Picture::FillPolygon(const std::vector<Point>& corners, uint8_t v) {
    const size_t count = corners.size();
    if (count < 3) return;
    FillWhere(
        [&](double x, double y) {
            bool inside = false;
            // b starts at the last corner to close the outline. Each edge crossed to the right of
            // the point flips inside, so doubly covered areas become holes. A level edge fails the
            // first comparison, which also keeps the division from zero.
            for (size_t a = 0, b = count - 1; a < count; b = a++) {
                const Point& p = corners[a];
                const Point& q = corners[b];
                if ((p.y > y) != (q.y > y) && x < (q.x - p.x) * (y - p.y) / (q.y - p.y) + p.x)
                    inside = !inside;
            }
            return inside;
        },
        v);
}

void Picture::Line(double x0, double y0, double x1, double y1, double thickness, uint8_t v) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    const double half = thickness / 2;
    FillWhere(
        [&](double x, double y) {
            double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
            // Holding t to the segment gives the line round ends; when both ends coincide it
            // becomes a dot as wide as the thickness.
            t = std::clamp(t, 0.0, 1.0);
            return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= half;
        },
        v);
}

void Picture::Replace(uint8_t from, uint8_t to) {
    std::replace(pixels_.begin(), pixels_.end(), from, to);
}

Rgb Mix(Rgb a, Rgb b, double t) {
    auto m = [t](uint8_t p, uint8_t q) {
        // Clamping t keeps the result between the two colours, so it fits a byte. Halfway from 0
        // to 255 is 127.5, which rounds to 128.
        return static_cast<uint8_t>(std::lround(p + (q - p) * std::clamp(t, 0.0, 1.0)));
    };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

void Ramp(Picture& pic, int first, int last, Rgb a, Rgb b) {
    // At least 1, so that a ramp of one entry takes colour a instead of dividing by zero. From 10
    // to 14, entry 12 is the even mix.
    const int span = std::max(1, last - first);
    for (int e = first; e <= last; ++e)
        pic.palette[static_cast<size_t>(e)] = Mix(a, b, static_cast<double>(e - first) / span);
}

std::vector<uint8_t> EncodePcx(const Picture& pic) {
    std::vector<uint8_t> out(128, 0);
    // Low byte first, as PCX wants: 319 is stored as 3F 01.
    auto put16 = [&out](size_t at, int v) {
        out[at] = static_cast<uint8_t>(v & 0xFF);
        out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    out[0] = 10;  // ZSoft
    out[1] = 5;   // version 3.0 and later: 256-colour table follows the pixels
    out[2] = 1;   // run-length encoded
    out[3] = 8;   // bits per pixel
    // The header holds the last column and row, not the size; the first ones stay 0 from the fill.
    put16(8, pic.Width() - 1);
    put16(10, pic.Height() - 1);
    put16(12, 72);
    put16(14, 72);
    out[65] = 1;  // one plane
    put16(66, pic.Width());
    put16(68, 1);  // colour palette
    for (int y = 0; y < pic.Height(); ++y) {
        int x = 0;
        while (x < pic.Width()) {
            const uint8_t v = pic.Get(x, y);
            int run = 1;
            while (x + run < pic.Width() && run < 63 && pic.Get(x + run, y) == v) ++run;
            // A byte with both top bits set reads as a count, so such a value needs one even when
            // alone: a single 254 becomes C1 FE, five 7s become C5 07, and a lone 7 stays 07.
            if (run > 1 || v >= 0xC0) {
                out.push_back(static_cast<uint8_t>(0xC0 | run));
            }
            out.push_back(v);
            x += run;
        }
    }
    // Marks the start of the palette for readers, so it must come right before the colours.
    out.push_back(12);
    for (const Rgb& c : pic.palette) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

std::string ArtFolder::Read(const std::string& relativePath) const {
    const auto path = root_ / relativePath;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Blank and # lines are dropped, so row numbers can differ from the file's line numbers and no row
// can begin with #. Spaces are kept, and rows may differ in length.
std::vector<std::string> ReadGrid(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        rows.push_back(line);
    }
    return rows;
}

}  // namespace picgen
