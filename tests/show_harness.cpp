/*
 * Gives the scene tests a show they can run and look back on. Start builds a display whose
 * callback copies each refresh into shots, then sets up the show's shared state. Play and the
 * tests drive frames through it, and the lookups read the stored copies. TearDown releases the
 * show's state, so each Start needs one before the next. The free functions prepare fonts and
 * pictures and reduce a screen to a hash.
 */
#include "show_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "pcx_files.h"
#include "picture/png_frame.h"

namespace quexal {

void UseFontSheet(const std::function<bool(uint8_t code, int dx, int dy)>& ink) {
    constexpr int kWidth = 16 * kGlyphWidth, kHeight = 16 * kGlyphHeight;
    std::vector<uint8_t> pixels(kWidth * kHeight, 0);
    // Glyph codes run along the rows of cells: pixel (10, 45) with 9 x 11 cells is column 1, row
    // 4, hence code 65, at dx 1, dy 1.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (ink(static_cast<uint8_t>(16 * (y / kGlyphHeight) + x / kGlyphWidth),
                    x % kGlyphWidth, y % kGlyphHeight))
                pixels[static_cast<size_t>(y * kWidth + x)] = 254;
    const auto file = PcxFile(kWidth, kHeight, PcxCodes(pixels));
    // One file per process: the test cases run in parallel.
    const std::string path =
        ::testing::TempDir() + "quexal_test_font_" + std::to_string(::getpid()) + ".pcx";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    // Closing first flushes the data, so the check below also catches a late write error and
    // ChargeFont finds the whole file.
    out.close();
    if (!out) ADD_FAILURE() << "cannot write the font sheet " << path;
    ChargeFont(path);
    // The sheet is read whole when loaded: its file goes at once.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

TPCXImg LoadPicture(const std::string& name) {
    TPCXImg picture;
    picture.Create(name);
    picture.ChargeImage();
    return picture;
}

std::array<int, 3> DacEntry(int index) {
    const TRGBCol& c = CurrentDac()[index];
    return {c.RedVal, c.GreenVal, c.BlueVal};
}

uint64_t HashScreen(const RefreshRecord& r) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto feed = [&h](const uint8_t* p, size_t count) {
        for (size_t b = 0; b < count; ++b) h = (h ^ p[b]) * 0x100000001b3ull;
    };
    feed(r.vram, kFrameBytes);
    feed(r.dac, 768);
    return h;
}

void ShowHarness::Start(std::vector<ScriptedKey> keys, uint32_t seed) {
    shots.clear();
    display = std::make_unique<HeadlessDisplay>(std::move(keys), [this](const RefreshRecord& r) {
        Shot s;
        s.vram.assign(r.vram, r.vram + kFrameBytes);
        std::memcpy(s.dac.data(), r.dac, s.dac.size());
        s.loop = r.loop;
        s.step = r.step;
        shots.push_back(std::move(s));
    });
    // Progress is global and outlives a test; it is reset before this display can record a
    // refresh.
    Progress = ShowProgress{};
    UsePlatform(*display);
    InitVars(seed);
    started_ = true;
}

// A test may call this itself before the framework does; the flag keeps FreeVars to one call per
// Start.
void ShowHarness::TearDown() {
    if (started_) FreeVars();
    started_ = false;
}

void ShowHarness::Play(SceneProc scene, uint16_t duree) {
    scene(duree);
    AttendEcran();
}

// The reference points into shots, so a further refresh or Start can invalidate it.
const Shot& ShowHarness::FrameWithLoop(int32_t loop) const {
    for (const Shot& s : shots)
        if (s.loop == loop) return s;
    ADD_FAILURE() << "no refresh showed the frame of Loop " << loop;
    // ADD_FAILURE does not stop the test, so the caller gets a full-size black screen it can still
    // index.
    static const Shot none{std::vector<uint8_t>(kFrameBytes), {}, -1, 0};
    return none;
}

void ShowHarness::Look(const std::string& name, const Shot& shot) const {
    const char* dir = std::getenv("QUEXAL_LOOK");
    if (!dir || !*dir) return;
    const std::string why =
        WriteFramePng(std::string(dir) + "/" + name + ".png", shot.vram.data(), shot.dac.data(), 2);
    if (!why.empty()) ADD_FAILURE() << why;
}

}  // namespace quexal
