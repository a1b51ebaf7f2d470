// Screenshots: the enlarged picture and the frame saved side by side, under a
// number that no other program saving in the same folder takes.
#include "backends/sdl/sdl_screenshot.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include "picture/output_file.h"
#include "picture/picture_scaler.h"
#include "picture/png_frame.h"

namespace quexal {

namespace {

namespace fs = std::filesystem;

// Numbers tried, one after another, when another program takes the one
// chosen between the look at the folder and the file's naming.
constexpr int kNumberAttempts = 1000;

std::string Failure(const fs::path& file, const std::string& why) {
    std::string line = "quexal: cannot save a screenshot: ";
    line += file.string();
    line += ": ";
    line += why;
    return line;
}

bool IsScreenshotName(std::string_view name) { return name.starts_with("quexal-"); }

}  // namespace

std::string SaveScreenshot(const fs::path& folder, const uint8_t* vram, const uint8_t* dac,
                           const CrtLook* look) {
    std::error_code error;
    std::vector<std::string> present;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        present.push_back(it->path().filename().string());
    // A folder that cannot be listed fails below, naming the file.
    std::string said;
    const StaleTemporaries stale = RemoveStaleTemporaries(folder.string(), IsScreenshotName);
    for (size_t i = 0; i < stale.removed.size(); ++i)
        said += (i ? ", " : "quexal: removed what programs that ended left unfinished: ") +
                stale.removed[i];
    if (!said.empty()) said += '\n';

    std::vector<uint32_t> pixels(size_t{kScreenshotWidth} * kScreenshotHeight);
    if (look) {
        CrtPicture(kScreenshotWidth, kScreenshotHeight, *look)
            .Draw(vram, dac, pixels.data(), kScreenshotWidth);
    } else {
        PictureScaler(kScreenshotWidth, kScreenshotHeight)
            .Scale(vram, dac, pixels.data(), kScreenshotWidth);
    }
    // Each file takes its name only where none is: a number taken meanwhile,
    // for either file, moves both on to the next.
    uint64_t number = NextScreenshotNumber(present);
    for (int attempt = 0; attempt < kNumberAttempts; ++attempt, ++number) {
        const ScreenshotNames names = ScreenshotNamesFor(number);
        const fs::path picture = folder / names.picture;
        const fs::path frame = folder / names.frame;
        std::string why = WriteRgbPng(picture.string(), pixels.data(), kScreenshotWidth,
                                      kScreenshotHeight, Existing::kKeep);
        if (IsNameTaken(why)) continue;
        if (!why.empty()) return said + Failure(picture, why);
        why = WriteVgaFramePng(frame.string(), vram, dac, Existing::kKeep);
        if (!why.empty()) unlink(picture.c_str());  // ours: named just above
        if (IsNameTaken(why)) continue;
        if (!why.empty()) return said + Failure(frame, why);
        return said + "quexal: screenshot saved as " + picture.string() + " and " + frame.string();
    }
    return said + Failure(folder / ScreenshotNamesFor(number).picture,
                          "every number tried was taken meanwhile");
}

}  // namespace quexal
