// libFuzzer target for a short show on pictures of the fuzzer's making: every
// scene that reads a picture plays a few frames from it, and the font sheet
// writes their captions. Whatever the files hold, nothing may be read or
// written outside its block (the sanitizers watch that) and every scene must
// show its frames.
//
// An input is one or more pieces joined by kSeparator. A piece is a mask byte,
// then the bytes of one PCX file written as each picture whose bit is set
// (bit 0 alpha.pcx ... bit 6 paps.pcx, kPictures' order); a later piece
// replaces an earlier one. A picture no piece names is left out of gfx/, so
// that its scene plays the built-in copy.
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>

#include "backends/headless/headless.h"
#include "core/vars.h"
#include "graphics/pcx.h"
#include "particles/motpart.h"
#include "scenes/scenes.h"
#include "sequence/quexal.h"

namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 7> kPictures = {
    "alpha.pcx", "biohaz.pcx", "opengl2.pcx", "cars.pcx", "bato2.pcx", "idees4.pcx", "paps.pcx",
};
constexpr std::string_view kSeparator = "QXPC";
constexpr uint16_t kFrames = 4;  // a scene's frames, enough for its picture to be read

struct Scene {
    const char* name;
    quexal::SceneProc play;
};
// The six scenes with a picture of their own, in the show's order.
constexpr std::array<Scene, 6> kScenes = {{
    {"DoTitre", quexal::DoTitre},
    {"DoDxogl", quexal::DoDxogl},
    {"DoNuages", quexal::DoNuages},
    {"DoGouttes", quexal::DoGouttes},
    {"DoBump", quexal::DoBump},
    {"DoScroll", quexal::DoScroll},
}};

// The scratch folder whose gfx/ the pictures are read from, made once and
// removed when the fuzzer ends normally. The current directory stays as it
// was, for the fuzzer's own relative paths.
fs::path scratch;

void RemoveScratch() {
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

void MakeScratch() {
    std::string pattern = (fs::temp_directory_path() / "quexal_fuzz_show_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("quexal_fuzz_show: cannot make a scratch folder");
        std::abort();
    }
    scratch = pattern;
    fs::create_directory(scratch / "gfx");
    quexal::SetPictureFolder(scratch.string());
    std::atexit(RemoveScratch);
}

// The file each picture gets from this input; a picture no piece names has
// none.
struct Pictures {
    std::array<std::span<const uint8_t>, kPictures.size()> file{};
    std::array<bool, kPictures.size()> named{};
};

Pictures Split(std::span<const uint8_t> input) {
    Pictures pictures;
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(kSeparator, at);
        if (end == std::string_view::npos) end = text.size();
        if (end > at) {
            const uint8_t mask = input[at];
            for (size_t p = 0; p < kPictures.size(); ++p)
                if (mask & (1u << p)) {
                    pictures.file[p] = input.subspan(at + 1, end - at - 1);
                    pictures.named[p] = true;
                }
        }
        at = end + kSeparator.size();
    }
    return pictures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quexal;
    if (scratch.empty()) MakeScratch();

    const Pictures pictures = Split(std::span<const uint8_t>(data, size));
    for (size_t p = 0; p < kPictures.size(); ++p) {
        const fs::path path = scratch / "gfx" / kPictures[p];
        if (!pictures.named[p]) {
            fs::remove(path);
            continue;
        }
        const auto file = pictures.file[p];
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        if (!out) __builtin_trap();
    }

    HeadlessDisplay display;
    UsePlatform(display);
    InitVars(1);
    int step = 0;
    for (const Scene& scene : kScenes) {
        display.StepBegins(++step, scene.name);
        scene.play(kFrames);
    }
    MP_LibereSysPart();
    FreeVars();
    for (size_t s = 1; s <= kScenes.size(); ++s)
        if (display.Stats()[s].frames != kFrames) __builtin_trap();
    return 0;
}
