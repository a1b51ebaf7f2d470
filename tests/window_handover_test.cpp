// The hand-over of the screen from the demo's thread to the window's, without
// a display: each sample (Publish) and each take (TakeNewPicture), one after
// the other, against the plain form, a comparison of the frame taken last
// with the frame now. The picture taken must be the frame, the rows to send
// again exactly those that differ, and a sample that finds nothing new must
// not make the window draw again.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backends/sdl/sdl_window_state.h"

namespace quexal {
namespace {

using Vram = std::array<uint8_t, kFrameBytes>;
using Dac = std::array<uint8_t, kDacBytes>;

struct Step {
    const char* what;
    void (*apply)(Vram&, Dac&);
    bool taken;  // the window takes the picture after this sample
};

void Rows(Vram& v, int first, int last, uint8_t mask) {
    for (int i = first * kScreenWidth; i < (last + 1) * kScreenWidth; ++i) v[i] ^= mask;
}

TEST(WindowHandOver, TakesEveryFrameWholeAndSendsAgainOnlyTheRowsThatDiffer) {
    const Step steps[] = {
        {"every row", [](Vram& v, Dac&) { Rows(v, 0, 199, 0xFF); }, true},
        {"rows 60 to 71", [](Vram& v, Dac&) { Rows(v, 60, 71, 0x11); }, true},
        {"nothing", [](Vram&, Dac&) {}, true},
        {"a pixel of rows 0 and 199",
         [](Vram& v, Dac&) {
             v[0] ^= 1;
             v[63999] ^= 1;
         },
         true},
        {"a pixel of rows 0, 100 and 199",
         [](Vram& v, Dac&) {
             v[1] ^= 2;
             v[100 * 320 + 7] ^= 2;
             v[63998] ^= 2;
         },
         true},
        {"nothing after a frame taken whole", [](Vram&, Dac&) {}, true},
        {"a pixel of rows 0 and 199 again",
         [](Vram& v, Dac&) {
             v[2] ^= 4;
             v[63997] ^= 4;
         },
         true},
        {"every row, right after a frame taken whole", [](Vram& v, Dac&) { Rows(v, 0, 199, 8); },
         true},
        {"row 30, right after a frame taken whole", [](Vram& v, Dac&) { Rows(v, 30, 30, 16); },
         true},
        {"the DAC alone", [](Vram&, Dac& d) { d[5] ^= 1; }, true},
        {"every row, sampled but not taken", [](Vram& v, Dac&) { Rows(v, 0, 199, 32); }, false},
        {"then row 5", [](Vram& v, Dac&) { v[5 * 320] ^= 64; }, true},
        {"nothing at last", [](Vram&, Dac&) {}, true},
    };
    Vram vram{};
    Dac dac{};
    for (size_t i = 0; i < vram.size(); ++i) vram[i] = static_cast<uint8_t>(i * 7 / 320);
    auto s = std::make_unique<SdlWindow::State>();
    s->vram = vram.data();
    s->dac = dac.data();
    Vram taken{};  // the frame the window took last, and its DAC
    Dac takenDac{};
    const auto take = [&] {
        const bool any = s->TakeNewPicture();
        s->staleFirst = kScreenHeight;  // as the texture's upload does
        s->staleLast = -1;
        s->staleDac = false;
        return any;
    };
    {
        std::lock_guard lock(s->mutex);
        s->Publish();
    }
    ASSERT_TRUE(take());
    taken = vram;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply(vram, dac);
        {
            std::lock_guard lock(s->mutex);
            s->Publish();
        }
        if (!step.taken) continue;
        int first = kScreenHeight, last = -1;
        for (int row = 0; row < kScreenHeight; ++row)
            if (std::memcmp(taken.data() + row * kScreenWidth, vram.data() + row * kScreenWidth,
                            kScreenWidth) != 0) {
                first = std::min(first, row);
                last = row;
            }
        const bool dacChanged = takenDac != dac;
        // Nothing new, and the window does not draw again.
        EXPECT_EQ(s->TakeNewPicture(), last >= 0 || dacChanged);
        EXPECT_EQ(std::memcmp(s->drawVram.data(), vram.data(), kFrameBytes), 0);
        EXPECT_EQ(s->drawDac, dac);
        EXPECT_EQ(s->staleFirst, first);
        EXPECT_EQ(s->staleLast, last);
        EXPECT_EQ(s->staleDac, dacChanged);
        s->staleFirst = kScreenHeight;
        s->staleLast = -1;
        s->staleDac = false;
        taken = vram;
        takenDac = dac;
    }
}

}  // namespace
}  // namespace quexal
