// The cloud scene's sprite sheet: eight car silhouettes of 46 x 15, stacked
// one per band of 15 rows (sprite m on rows 15m..15m+14), facing left, wheels
// on the bottom rows. Ink 254; windows and hubs are left as 0 so the road
// shows through them.
#include <vector>

#include "picture.h"

namespace picgen {

namespace {

constexpr uint8_t kInk = 254;
constexpr uint8_t kHole = 0;
constexpr int kCarWidth = 46;
constexpr int kCarHeight = 15;
constexpr int kModels = 8;

// One car drawn on a canvas of its own, x = 0 at the front, then copied into
// its band so that no shape spills into the next car's rows.
class Band {
public:
    void Poly(const std::vector<Point>& corners, uint8_t v = kInk) { car_.FillPolygon(corners, v); }
    void Rect(int x0, int y0, int x1, int y1, uint8_t v = kInk) {
        car_.FillRect(x0, y0, x1, y1, v);
    }
    void Oval(double cx, double cy, double rx, double ry, uint8_t v = kInk) {
        car_.FillEllipse(cx, cy, rx, ry, v);
    }
    // A wheel standing on the bottom row in an arch cut into the body, with
    // its hub left open.
    void Wheel(double cx, double r = 3.0) {
        const double cy = kCarHeight - r;
        car_.FillCircle(cx, cy, r + 1.0, kHole);
        car_.FillCircle(cx, cy, r, kInk);
        car_.Set(static_cast<int>(cx), static_cast<int>(cy), kHole);
    }
    void CopyTo(Picture& sheet, int model) const {
        for (int y = 0; y < kCarHeight; ++y)
            for (int x = 0; x < kCarWidth; ++x)
                sheet.Set(x, model * kCarHeight + y, car_.Get(x, y));
    }

private:
    Picture car_{kCarWidth, kCarHeight, kHole};
};

void Saloon(Band& b) {
    b.Poly({{1, 11.5},
            {1, 8.5},
            {3, 7},
            {11, 6.5},
            {16, 2},
            {30, 2},
            {36, 6.5},
            {44, 7},
            {45, 8.5},
            {45, 11.5}});
    b.Poly({{13.5, 6.5}, {17, 3.2}, {22, 3.2}, {22, 6.5}}, kHole);
    b.Poly({{24, 6.5}, {24, 3.2}, {29.5, 3.2}, {33.5, 6.5}}, kHole);
    b.Rect(2, 8, 3, 8, kHole);  // head lamp
    b.Wheel(9.5);
    b.Wheel(36.5);
}

void Van(Band& b) {
    b.Poly({{1, 11.5}, {1, 6.5}, {3, 4}, {7, 1}, {45, 1}, {45, 11.5}});
    b.Poly({{3, 6}, {7.5, 2.3}, {11, 2.3}, {11, 6}}, kHole);
    b.Rect(14, 3, 20, 5, kHole);
    b.Rect(23, 3, 29, 5, kHole);
    b.Rect(12, 2, 12, 10, kHole);  // sliding door seam
    b.Wheel(9);
    b.Wheel(37);
}

void SportsCar(Band& b) {
    b.Poly({{0, 11.5}, {0, 9}, {2, 7.5}, {13, 6}, {19, 3}, {28, 3}, {35, 6}, {45, 7}, {45, 11.5}});
    b.Poly({{16, 6}, {20, 3.8}, {27, 3.8}, {31, 6}}, kHole);
    b.Rect(39, 4, 45, 4);  // rear wing
    b.Rect(42, 5, 42, 6);
    b.Wheel(8.5);
    b.Wheel(37);
}

void Lorry(Band& b) {
    b.Poly({{1, 11.5}, {1, 5}, {3, 2}, {12, 2}, {12, 11.5}});  // cab
    b.Poly({{2.5, 5.5}, {4, 3.2}, {8, 3.2}, {8, 5.5}}, kHole);
    b.Rect(14, 0, 45, 10);  // box
    b.Rect(12, 9, 45, 11);  // chassis
    b.Rect(15, 1, 44, 1, kHole);
    b.Wheel(6.5);
    b.Wheel(29);
    b.Wheel(37.5);
}

void LittleCar(Band& b) {
    b.Oval(22.5, 9, 17, 8.2);
    b.Rect(0, 12, 45, 14, kHole);  // the wheels stand below the body
    b.Poly({{12, 7}, {15, 3.5}, {20.5, 2.3}, {20.5, 7}}, kHole);
    b.Poly({{23.5, 7}, {23.5, 2.3}, {29, 3.5}, {32, 7}}, kHole);
    b.Wheel(13);
    b.Wheel(32);
}

void PickUp(Band& b) {
    b.Poly({{1, 11.5}, {1, 8}, {3, 6.5}, {10, 6}, {13, 2}, {24, 2}, {24, 11.5}});  // hood and cab
    b.Poly({{12, 6}, {14.5, 3.2}, {18, 3.2}, {18, 6}}, kHole);
    b.Rect(20, 3, 22, 6, kHole);
    b.Rect(24, 6, 45, 11);  // bed
    b.Rect(26, 7, 43, 7, kHole);
    b.Wheel(9);
    b.Wheel(36.5);
}

void RacingCar(Band& b) {
    b.Rect(0, 9, 5, 10);  // front wing
    b.Poly({{2, 10.5}, {4, 8.5}, {14, 7}, {20, 6}, {30, 5.5}, {38, 6}, {38, 11.5}, {4, 11.5}});
    b.Oval(23, 4.8, 2.6, 2.3);  // helmet
    b.Rect(40, 1, 45, 3);       // rear wing on its post
    b.Rect(42, 4, 43, 8);
    b.Rect(37, 7, 44, 10);
    b.Wheel(9, 3.2);
    b.Wheel(35, 3.4);
}

void Bus(Band& b) {
    b.Poly({{1, 11.5}, {1, 2}, {3, 0}, {45, 0}, {45, 11.5}});
    b.Rect(2, 2, 4, 5, kHole);  // windscreen
    b.Rect(6, 2, 8, 9, kHole);  // door
    for (int x = 11; x + 4 <= 44; x += 6) b.Rect(x, 2, x + 4, 5, kHole);
    b.Wheel(9.5);
    b.Wheel(37);
}

}  // namespace

Picture MakeCars(const ArtFolder&) {
    Picture pic(kCarWidth, kCarHeight * kModels, kHole);
    void (*const models[kModels])(Band&) = {Saloon,    Van,    SportsCar, Lorry,
                                            LittleCar, PickUp, RacingCar, Bus};
    for (int m = 0; m < kModels; ++m) {
        Band band;
        models[m](band);
        band.CopyTo(pic, m);
    }

    // For an image viewer: dark cars on a light grey road.
    pic.palette[kHole] = {190, 190, 190};
    pic.palette[kInk] = {24, 24, 40};
    return pic;
}

}  // namespace picgen
