#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "core/vars.h"
#include "graphics/mode13h.h"
#include "sequence/quexal.h"

namespace quexal {
namespace {

// A headless display whose viewer closes the window during the farewell's
// wait: that Wait, and every call after it, throws ShowClosed, as the
// window's platform does.
class ClosingDisplay final : public Platform {
public:
    explicit ClosingDisplay(HeadlessDisplay& inner) : inner_(inner) {}
    bool closed = false;

    void Attach(const uint8_t* vram, const uint8_t* dac) override { inner_.Attach(vram, dac); }
    void SetGraphicsMode(bool on) override {
        Check();
        inner_.SetGraphicsMode(on);
    }
    uint64_t RefreshCount() override {
        Check();
        return inner_.RefreshCount();
    }
    void WaitForRefresh() override {
        Check();
        inner_.WaitForRefresh();
    }
    void StepBegins(int step, const char* scene) override { inner_.StepBegins(step, scene); }
    void FrameCopied(int32_t loop) override {
        Check();
        inner_.FrameCopied(loop);
    }
    bool KeyWaiting() override {
        Check();
        return inner_.KeyWaiting();
    }
    uint8_t TakeKey() override {
        Check();
        return inner_.TakeKey();
    }
    void Wait(uint32_t ms) override {
        if (Progress.step == kFarewellStep) closed = true;
        Check();
        inner_.Wait(ms);
    }

private:
    void Check() const {
        if (closed) throw ShowClosed{};
    }
    HeadlessDisplay& inner_;
};

TEST(ShowClosed, EndsTheShowAndTheNextShowPlaysAfresh) {
    HeadlessDisplay inner({{0, 27}});  // Escape at once: straight to the farewell
    ClosingDisplay closing(inner);
    EXPECT_THROW(Quexal(closing, 1), ShowClosed);
    EXPECT_TRUE(closing.closed);
    EXPECT_TRUE(inner.InGraphicsMode());  // the show never got to text mode
    // The frames and the font are released all the same.
    EXPECT_EQ(EcranBuffer, nullptr);
    EXPECT_EQ(FondBuffer, nullptr);
    EXPECT_EQ(TxtBuffer, nullptr);

    HeadlessDisplay next;
    EXPECT_EQ(Quexal(next, 1), 0);
    next.Finish();
    EXPECT_FALSE(next.InGraphicsMode());
    EXPECT_FALSE(FinDeLaDemo);
    EXPECT_EQ(Progress.step, kFarewellStep);
    // The farewell waited its whole 700 ms this time.
    EXPECT_GE(next.ElapsedMs(), 700.0);
}

}  // namespace
}  // namespace quexal
