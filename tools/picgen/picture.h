// An indexed picture being drawn by the generator, with the few drawing
// tools the demo's art is made with. Coordinates are pixels, x to the right,
// y downward; shapes are filled where a pixel's centre lies inside them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace picgen {

struct Rgb {
    uint8_t r, g, b;  // 0..255, as a PCX colour table stores them
};

struct Point {
    double x, y;
};

class Picture {
public:
    Picture(int width, int height, uint8_t background = 0);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }

    std::array<Rgb, 256> palette{};

    uint8_t Get(int x, int y) const;
    void Set(int x, int y, uint8_t v);  // ignored outside the picture

    void FillRect(int x0, int y0, int x1, int y1, uint8_t v);  // corners included
    void FillCircle(double cx, double cy, double r, uint8_t v);
    void FillEllipse(double cx, double cy, double rx, double ry, uint8_t v);
    void FillRing(double cx, double cy, double rInner, double rOuter, uint8_t v);
    void FillPolygon(const std::vector<Point>& corners, uint8_t v);  // even-odd rule
    void Line(double x0, double y0, double x1, double y1, double thickness, uint8_t v);
    // Every pixel whose centre satisfies inside(x, y).
    template <class Inside>
    void FillWhere(Inside inside, uint8_t v) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (inside(x + 0.5, y + 0.5)) Set(x, y, v);
    }
    // Replaces every pixel of value from by to.
    void Replace(uint8_t from, uint8_t to);

private:
    int width_, height_;
    std::vector<uint8_t> pixels_;
};

// The colour a fraction t of the way from a to b, t held to 0..1.
Rgb Mix(Rgb a, Rgb b, double t);

// A smooth ramp of palette entries first..last from colour a to colour b.
void Ramp(Picture& pic, int first, int last, Rgb a, Rgb b);

// The run-length encoded 8-bit PCX file of a picture: one plane, version 5,
// rows of the picture's width (runs never cross a row), 256-colour table.
std::vector<uint8_t> EncodePcx(const Picture& pic);

// Text sources under the art folder of the repository.
class ArtFolder {
public:
    explicit ArtFolder(std::filesystem::path root) : root_(std::move(root)) {}
    // The whole file; throws std::runtime_error naming it if it cannot be read.
    std::string Read(const std::string& relativePath) const;

private:
    std::filesystem::path root_;
};

// Grids of characters: rows of equal length, one character a pixel, lines
// starting with '#' and blank lines left out.
std::vector<std::string> ReadGrid(const std::string& text);

struct PictureMaker {
    const char* fileName;  // "alpha.pcx"
    Picture (*make)(const ArtFolder& art);
};

// Every picture of the demo, in file-name order.
const std::vector<PictureMaker>& AllPictures();

}  // namespace picgen
