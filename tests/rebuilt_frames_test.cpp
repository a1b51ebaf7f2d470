// Frames shown by swapping blocks (RebuiltFrames) against frames shown by
// copying them: the same show, refresh for refresh, on a display that takes
// the swap and on one that refuses it; and the blocks as a copy leaves them
// once a scope ends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backends/headless/headless.h"
#include "core/vars.h"
#include "graphics/mode13h.h"
#include "sequence/quexal.h"
#include "show_harness.h"

namespace quexal {
namespace {

// A headless display that cannot move its video memory: the demo copies
// every frame into the attached block, as on the window.
class CopyingDisplay final : public Platform {
public:
    CopyingDisplay(std::vector<ScriptedKey> keys, HeadlessDisplay::Sink sink)
        : inner_(std::move(keys), std::move(sink)) {}
    void Finish() { inner_.Finish(); }

    void Attach(const uint8_t* vram, const uint8_t* dac) override { inner_.Attach(vram, dac); }
    void SetGraphicsMode(bool on) override { inner_.SetGraphicsMode(on); }
    uint64_t RefreshCount() override { return inner_.RefreshCount(); }
    void WaitForRefresh() override { inner_.WaitForRefresh(); }
    void StepBegins(int step, const char* scene) override { inner_.StepBegins(step, scene); }
    void FrameCopied(int32_t loop) override { inner_.FrameCopied(loop); }
    bool KeyWaiting() override { return inner_.KeyWaiting(); }
    uint8_t TakeKey() override { return inner_.TakeKey(); }
    void Wait(uint32_t ms) override { inner_.Wait(ms); }

private:
    HeadlessDisplay inner_;
};

struct Shown {
    std::vector<uint64_t> hashes;  // each refresh's picture and DAC
    std::vector<int32_t> loops;
};

template <class Display>
Shown Play(const std::vector<ScriptedKey>& keys, uint32_t seed) {
    Shown shown;
    Display display(keys, [&](const RefreshRecord& r) {
        shown.hashes.push_back(HashScreen(r));
        shown.loops.push_back(r.loop);
    });
    Quexal(display, seed);
    display.Finish();
    return shown;
}

TEST(RebuiltFrames, SwappedFramesAreTheCopiedOnesAtEveryRefresh) {
    struct Case {
        const char* what;
        uint32_t seed;
        std::vector<ScriptedKey> keys;
    };
    const Case cases[] = {
        {"the whole show", 1, {}},
        // Scenes cut short after an odd and an even number of frames, one
        // of them the first scene's, then Escape in a swapping scene.
        {"scenes cut short", 7, {{301, 32}, {700, 32}, {1001, 32}, {1500, 32}, {1900, 27}}},
        // A key while the pencil draws, the bonus track's fuse then burning.
        {"the drawing cut short", 3, {{6500, 27}}},
    };
    for (const Case& c : cases) {
        const Shown copied = Play<CopyingDisplay>(c.keys, c.seed);
        const Shown swapped = Play<HeadlessDisplay>(c.keys, c.seed);
        ASSERT_EQ(swapped.hashes.size(), copied.hashes.size()) << c.what;
        for (size_t r = 0; r < copied.hashes.size(); ++r) {
            ASSERT_EQ(swapped.hashes[r], copied.hashes[r]) << c.what << ": refresh " << r;
            ASSERT_EQ(swapped.loops[r], copied.loops[r]) << c.what << ": refresh " << r;
        }
    }
}

class RebuiltFramesScope : public ShowHarness {};

// After one, two and three frames: the blocks the scope began with, each
// holding the frame last shown.
TEST_F(RebuiltFramesScope, EndsWithTheBlocksItBeganWithBothHoldingTheLastFrame) {
    Start();
    InitGraph();
    const Frame vram = EcranVRAM, buffer = EcranBuffer;
    for (int frames = 1; frames <= 3; ++frames) {
        {
            const RebuiltFrames rebuilt;
            for (int f = 1; f <= frames; ++f) {
                std::memset(EcranBuffer, 10 * frames + f, kFrameBytes);
                ShowPage();
            }
        }
        ASSERT_EQ(EcranVRAM, vram) << frames;
        ASSERT_EQ(EcranBuffer, buffer) << frames;
        const auto last = static_cast<uint8_t>(11 * frames);
        for (uint32_t b = 0; b < kFrameBytes; ++b) {
            ASSERT_EQ(EcranVRAM[b], last) << frames << " frames, byte " << b;
            ASSERT_EQ(EcranBuffer[b], last) << frames << " frames, byte " << b;
        }
    }
}

}  // namespace
}  // namespace quexal
