// Screenshots: the frame and its enlarged picture saved side by side, under
// names that no other program saving in the same folder takes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/i_sdl_window.h"
#include "png_frame.h"

namespace quexal {

namespace {

namespace fs = std::filesystem;

// Tries at numbers taken by another program between the look at the folder
// and the claim: one more each time, since the other claimed the highest.
constexpr int kClaimAttempts = 100;

std::string Failure(const fs::path& file, const std::string& why) {
    std::string line = "quexal: cannot save a screenshot: ";
    line += file.string();
    line += ": ";
    line += why;
    return line;
}

}  // namespace

std::string SaveScreenshot(const fs::path& folder, const uint8_t* vram, const uint8_t* dac,
                           const CrtLook* look) {
    fs::path frame, picture, claim;
    for (int attempt = 0;; ++attempt) {
        std::error_code error;
        std::vector<std::string> present;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            present.push_back(it->path().filename().string());
        // A folder that cannot be listed fails at the claim below, which
        // then names the file.
        const ScreenshotNames names = NextScreenshotNames(present);
        frame = folder / names.frame;
        picture = folder / names.picture;
        claim = frame;
        claim.replace_extension(".saving");
        // "x": created here, or not at all if the name exists.
        if (std::FILE* f = std::fopen(claim.c_str(), "wx")) {
            std::fclose(f);
            break;
        }
        if (errno != EEXIST || attempt + 1 == kClaimAttempts)
            return Failure(frame, std::strerror(errno));
    }
    // Either both files, or neither.
    std::string line;
    if (const std::string why = WriteVgaFramePng(frame.string(), vram, dac); !why.empty()) {
        line = Failure(frame, why);
    } else {
        std::vector<uint32_t> pixels(size_t{kScreenshotWidth} * kScreenshotHeight);
        if (look) {
            CrtPicture(kScreenshotWidth, kScreenshotHeight, *look)
                .Draw(vram, dac, pixels.data(), kScreenshotWidth);
        } else {
            PictureScaler(kScreenshotWidth, kScreenshotHeight)
                .Scale(vram, dac, pixels.data(), kScreenshotWidth);
        }
        if (const std::string why =
                WriteRgbPng(picture.string(), pixels.data(), kScreenshotWidth, kScreenshotHeight);
            !why.empty()) {
            std::error_code ignored;
            fs::remove(frame, ignored);
            line = Failure(picture, why);
        } else {
            line = "quexal: screenshot saved as ";
            line += frame.string();
            line += " and ";
            line += picture.string();
        }
    }
    std::error_code ignored;
    fs::remove(claim, ignored);
    return line;
}

}  // namespace quexal
