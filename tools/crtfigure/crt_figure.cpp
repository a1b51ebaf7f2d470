// quexal-crt-figure: the README's picture of the VGA monitor's look. Reads one
// refresh as quexal-capture --raw writes it (64000 indices, then 768 DAC
// components 0..63) and writes a PNG of the same part of its 1600 x 1200
// picture twice, side by side at one screen pixel a pixel: crisp on the left,
// with the look's defaults on the right.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/crt_look.h"
#include "picture/picture_scaler.h"
#include "picture/png_frame.h"
#include "platform/geometry.h"

namespace {

constexpr int kWidth = 1600, kHeight = 1200;

constexpr const char* kUsage =
    "Usage: quexal-crt-figure RAW OUT.png [X Y WIDTH HEIGHT]\n"
    "RAW is one refresh of quexal-capture --raw ('-' for standard input); the\n"
    "part of its 1600 x 1200 picture at X, Y (default 480 360 480 360) is\n"
    "written crisp beside the same with the VGA monitor's look.\n";

}  // namespace

int main(int argc, char** argv) {
    // Either the two file names alone or all four crop numbers as well. Anything between is
    // refused, so a crop is never half given.
    if (argc != 3 && argc != 7) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    int part[4] = {480, 360, 480, 360};
    // Without the four numbers the loop body never runs and the default part stands.
    for (int i = 0; i < 4 && argc == 7; ++i) {
        char* end = nullptr;
        const long v = std::strtol(argv[3 + i], &end, 10);
        // Even positions hold X and WIDTH, measured against 1600; odd ones hold Y and HEIGHT,
        // against 1200.
        const long limit = i % 2 == 0 ? kWidth : kHeight;
        // Trailing characters, as in "12px", are refused. A number too big for long comes back as
        // its largest or smallest value, so the range test catches it too.
        if (!end || *end != '\0' || v < 0 || v > limit) {
            std::fprintf(stderr, "quexal-crt-figure: '%s' is not a number 0 to %ld\n", argv[3 + i],
                         limit);
            return 2;
        }
        part[i] = static_cast<int>(v);
    }
    const auto [x0, y0, w, h] = part;
    // Each number passed alone, but their sums may not: X 1200 with WIDTH 480 reaches 1680 and is
    // refused. This keeps the copy loop's reads inside the pictures.
    if (w == 0 || h == 0 || x0 + w > kWidth || y0 + h > kHeight) {
        std::fputs("quexal-crt-figure: the part must lie inside 1600 x 1200 and not be empty\n",
                   stderr);
        return 2;
    }

    const std::string in = argv[1];
    std::FILE* file = in == "-" ? stdin : std::fopen(in.c_str(), "rb");
    if (!file) {
        std::perror(("quexal-crt-figure: " + in).c_str());
        return 1;
    }
    std::vector<uint8_t> refresh(quexal::kRefreshBytes);
    // Bytes after the first refresh are left unread, so a longer capture gives its first picture.
    const size_t got = std::fread(refresh.data(), 1, refresh.size(), file);
    if (file != stdin) std::fclose(file);
    if (got != refresh.size()) {
        std::fprintf(stderr, "quexal-crt-figure: %s: not a whole refresh (%zu of %zu bytes)\n",
                     in.c_str(), got, refresh.size());
        return 1;
    }
    const uint8_t* vram = refresh.data();
    const uint8_t* dac = vram + quexal::kFrameBytes;

    // Both pictures are drawn whole and cropped afterwards, so the two halves show exactly the
    // same pixels.
    std::vector<uint32_t> sharp(size_t{kWidth} * kHeight), crt(sharp.size());
    quexal::PictureScaler(kWidth, kHeight).Scale(vram, dac, sharp.data(), kWidth);
    quexal::CrtPicture(kWidth, kHeight).Draw(vram, dac, crt.data(), kWidth);
    std::vector<uint32_t> figure(static_cast<size_t>(2 * w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With the default part, its first pixel is 360 * 1600 + 480 = 576480.
            const size_t from = static_cast<size_t>(y0 + y) * kWidth + x0 + x;
            figure[static_cast<size_t>(y) * 2 * w + x] = sharp[from];
            // A figure row is 2 * w pixels, the right half starting w further on: by default row 1
            // has its crisp half at 960 and the other at 1440.
            figure[static_cast<size_t>(y) * 2 * w + w + x] = crt[from];
        }
    // An empty string means the PNG was written; otherwise it holds the reason.
    if (const std::string why = quexal::WriteRgbPng(argv[2], figure.data(), 2 * w, h);
        !why.empty()) {
        std::fprintf(stderr, "quexal-crt-figure: %s: %s\n", argv[2], why.c_str());
        return 1;
    }
    return 0;
}
