// Plays pieces of the show on a headless display and keeps every refresh.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "graphics/pcx.h"
#include "sequence/quexal.h"

namespace quexal {

struct Shot {
    std::vector<uint8_t> vram;     // 64000 indices as shown
    std::array<uint8_t, 768> dac;  // components 0..63
    int32_t loop;                  // Loop when the frame on screen was copied
    int step;

    uint8_t At(int x, int y) const { return vram[static_cast<size_t>(y * 320 + x)]; }
    std::array<uint8_t, 3> Colour(uint8_t index) const {
        return {dac[index * 3u], dac[index * 3u + 1], dac[index * 3u + 2]};
    }
};

// Loads a font sheet of the test's own as the font: every cell of the 16 x 16
// grid has ink where ink(code, dx, dy) says (dx 0..8, dy 0..10), so glyphs
// can be told apart and read back from the frames.
void UseFontSheet(const std::function<bool(uint8_t code, int dx, int dy)>& ink);

// A picture loaded as a scene loads it ("gfx\\bato2.pcx"): from the file, or
// its built-in copy.
TPCXImg LoadPicture(const std::string& name);

// DAC entry index (0..255) as it stands: red, green, blue, 0..63.
std::array<int, 3> DacEntry(int index);

// FNV-1a over the 64000 shown indices, then the 768 DAC components.
uint64_t HashScreen(const RefreshRecord& r);

class ShowHarness : public ::testing::Test {
protected:
    // A fresh display with these keys, then InitVars with the seed.
    void Start(std::vector<ScriptedKey> keys = {}, uint32_t seed = 1);
    void TearDown() override;

    // Plays the scene, then lets the refresh showing its last frame end, so
    // that this frame is kept as well.
    void Play(SceneProc scene, uint16_t duree);

    // The first refresh that showed the frame copied at this Loop value.
    const Shot& FrameWithLoop(int32_t loop) const;

    // With QUEXAL_LOOK=DIR set, writes the shot as DIR/name.png for a person to
    // look at (2x, with the 4:3 shape). Checks nothing.
    void Look(const std::string& name, const Shot& shot) const;

    std::unique_ptr<HeadlessDisplay> display;
    std::vector<Shot> shots;

private:
    bool started_ = false;
};

}  // namespace quexal
