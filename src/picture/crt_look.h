// The VGA monitor's look: the picture as a good monitor of 1995 showed mode
// 13h, instead of flat squares. Each of the 200 rows was drawn twice (400 scan
// lines), the beam leaving a faint gap below each line; the analogue signal
// softened each pixel's left and right edges; bright colours bloomed a little;
// and the aperture grille showed as fine vertical stripes of red, green and
// blue. The tube's light followed its own gamma, shown here through sRGB.
//
// CrtPicture::Draw is the one reference of the look. The window's processor
// path draws the same pixels with DrawFast's arithmetic, only where the frame
// changed (ChangedRows, DrawRows), and its GPU path draws the same three
// layers (the softened picture, multiplied by an overlay of lines and mask,
// plus an added glow) through the renderer. No SDL here: the capture tool and
// the screenshots use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quexal {

enum class CrtMask { kNone, kApertureGrille, kShadowMask };

// The look's parameters. The defaults read as a good monitor seen from the
// usual distance, not as a worn television.
struct CrtLook {
    // How dark the gap between two scan lines is at its darkest, 0 (none) to
    // 1 (black), where the lines are drawn at full strength (6 or more screen
    // rows a picture row). They fade out towards 4 rows a picture row and are
    // not drawn below: with fewer than 2 screen rows a line, 400 lines cannot
    // be drawn regularly and would beat against the screen's rows.
    double lineGap = 0.4;
    // The width of the ramp between two neighbouring pixels of a row, in
    // picture pixels, 0 (crisp) to 1 (a linear blend from centre to centre).
    double softness = 0.5;
    // The bloom's strength: the share of a bright area's light spread around
    // it (its square, 0..1 a channel, blurred over about 2 picture pixels).
    double glow = 0.12;
    CrtMask mask = CrtMask::kApertureGrille;
    // What the mask takes from the two channels a stripe or dot does not pass,
    // 0..1, over a triad of 3 screen pixels.
    double maskStrength = 0.12;
    // The tube's light is (DAC / 63) ^ tubeGamma, shown through sRGB.
    double tubeGamma = 2.4;
};

// The strength at which the lines are drawn in an area height rows tall: 0
// up to 4 rows a picture row (800), rising evenly to 1 at 6 rows (1200).
double CrtLineStrength(int height);

// The look applied to frames in an area of width x height pixels (the whole
// 4:3 picture). Built once a size; Draw is cheap enough for each frame at
// 1600 x 1200.
class CrtPicture {
public:
    // Pixels as 0xAABBGGRR (red in the low byte) or 0xAARRGGBB.
    enum class Packing { kRedLow, kRedHigh };
    static constexpr int kGlowWidth = 160;  // the glow's own resolution
    static constexpr int kGlowHeight = 100;

    CrtPicture(int width, int height, const CrtLook& look = {}, Packing packing = Packing::kRedLow);
    int Width() const { return width_; }
    int Height() const { return height_; }
    Packing PixelPacking() const { return packing_; }

    // The whole look: vram 64000 indices, dac 768 components 0..63; out:
    // height rows of width pixels, row r at out + r * pitch.
    void Draw(const uint8_t* vram, const uint8_t* dac, uint32_t* out, size_t pitch);
    // The same pixels as Draw, byte for byte, in about half the time: blends
    // by weights tabled for each byte of a row, in loops over whole rows
    // that the compiler vectorizes (AVX2 where the processor has it), a
    // screen row's picture taken as it is where it falls on one picture row.
    // These are defined in crt_look_fast.cpp and crt_look_glow.cpp.
    void DrawFast(const uint8_t* vram, const uint8_t* dac, uint32_t* out, size_t pitch);

    // For a picture kept between frames, as the window's texture is: the
    // screen rows first..first + count - 1 (count 0: none) outside which the
    // look of vram and dac is what the last DrawRows drew; all of them at
    // first and after ForgetDrawn. It takes the frame for DrawRows, which
    // must follow, or ForgetDrawn if the rows cannot be drawn.
    struct RowSpan {
        int first = 0, count = 0;
    };
    RowSpan ChangedRows(const uint8_t* vram, const uint8_t* dac);
    // Those rows of the frame ChangedRows took, row rows.first + i at
    // out + i * pitch.
    void DrawRows(RowSpan rows, uint32_t* out, size_t pitch);
    void ForgetDrawn() { drawnKept_ = false; }

    // The layers, for a GPU that composes them. Each pixel is
    // Add(Multiply(picture, overlay), glow), channel by channel:
    // - the picture: the frame through Colours, enlarged to 320 * SoftMultiple()
    //   x 200 * RowMultiple() crisp, then smoothed to the area linearly (texel
    //   centres at half pixels, edges clamped);
    // - the overlay: Overlay(), the area's size, fixed for it;
    // - the glow: GlowImage() of the frame, smoothed linearly to the area.
    void Colours(const uint8_t* dac, uint32_t colours[256]) const;
    int SoftMultiple() const { return softMultiple_; }
    int RowMultiple() const { return rowMultiple_; }
    const std::vector<uint32_t>& Overlay() const { return overlay_; }
    // kGlowWidth x kGlowHeight pixels.
    void GlowImage(const uint8_t* vram, const uint8_t* dac, uint32_t* out) const;
    // The same pixels, its sums taken along whole rows at a time, the
    // compiler's vector instructions adding the same numbers in the same
    // order, its working rows kept between calls. In crt_look_glow.cpp.
    void GlowImageFast(const uint8_t* vram, const uint8_t* dac, uint32_t* out);
    // The glow for the window's GPU layer, in about 40 % of GlowImageFast's
    // time: the same blocks and blur in 16-bit fixed point, each channel
    // within one level of GlowImage's (its sums err by a few hundredths of
    // a level, so a level apart only where GlowImage's value lies at a
    // half). In crt_look_glow_fixed.cpp.
    void GlowImageFixed(const uint8_t* vram, const uint8_t* dac, uint32_t* out) const;
    // GlowImageFixed for a layer kept between frames: out holds the last
    // call's image and is made again only when the frame or the DAC changed
    // (always at the first call); true if it was.
    bool KeptGlowImageFixed(const uint8_t* vram, const uint8_t* dac, uint32_t* out);

    // Channel arithmetic of the composition: a * b / 255 rounded, and a + b
    // capped at 255, for each of the four bytes.
    static uint32_t Multiply(uint32_t a, uint32_t b);
    static uint32_t Add(uint32_t a, uint32_t b);

private:
    struct Tap {
        uint16_t first, second, weight;  // second weighs weight / 256
    };
    static std::vector<Tap> TapsOf(int source, int multiple, int shown);
    static void Widen(const uint32_t* source, const std::vector<Tap>& columns, uint32_t* line);
    uint32_t Pack(uint32_t red, uint32_t green, uint32_t blue) const;
    void GlowOfRows(const uint8_t* vram, const uint8_t* dac, const bool* changedBlocks,
                    std::vector<float>& across, uint32_t* out, bool* changed) const;

    int width_, height_;
    CrtLook look_;
    Packing packing_;
    int softMultiple_, rowMultiple_;
    std::vector<Tap> columns_, rows_, glowColumns_, glowRows_;
    std::vector<uint32_t> overlay_;
    uint8_t light_[64];       // the tube's light of a DAC component, encoded to sRGB
    uint16_t glowLight_[64];  // the glow's share of it, squared, 0..65535
    // Working images and rows, kept between frames.
    std::vector<uint32_t> frame_, glow_;
    std::vector<uint32_t> above_, below_, glowAbove_, glowBelow_;
    // DrawFast's taps of a row: each pixel's left source (the right one is
    // its neighbour), and what the two weigh (of 256) for each byte, made
    // on first use.
    struct WideTaps {
        std::vector<int32_t> first;
        std::vector<uint16_t> keep, take;
    };
    WideTaps columnTaps_, glowColumnTaps_;
    std::vector<uint32_t> lefts_, rights_;
    // The overlay's distinct rows (the lines repeat every few rows and the
    // mask across them), and which of them each screen row is: read from
    // the cache instead of the whole overlay from memory.
    std::vector<uint32_t> overlayRows_;
    std::vector<size_t> overlayRowOf_;
    // The frame ChangedRows took, in colours, its glow image and the glow's
    // blocks blurred across.
    // A picture row multiplied by an overlay row, for the screen rows that
    // fall on both: the last few such products.
    static constexpr int kProducts = 3;
    std::vector<uint32_t> products_[kProducts];
    bool drawnKept_ = false;
    std::vector<uint8_t> keptVram_, keptDac_;
    std::vector<uint32_t> fastFrame_, fastGlow_;
    std::vector<float> glowAcross_;
    // GlowImageFast's blocks blurred across, apart from the kept picture's.
    std::vector<float> layerGlowAcross_;
    // The frame KeptGlowImageFixed last made.
    bool fixedKept_ = false;
    std::vector<uint8_t> fixedVram_, fixedDac_;
};

}  // namespace quexal
