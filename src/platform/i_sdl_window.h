// The show in an SDL2 window. The demo plays in a thread of its own and calls
// the Platform methods from there, on a 70.086 Hz clock; the thread that opened
// the window runs SDL (events, drawing) and presents the latest frame with
// vsync at the monitor's own rate. No SDL call is made from the demo's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace quexal {

// The code ReadKey gives for a key pressed with SDL's keycode sdlKey (SDLK_*)
// under the modifier state sdlMod (KMOD_*), as the PC's BIOS queues it for a
// US keyboard: the character for a character key (Shift or Caps Lock for
// capitals, Shift for the upper signs, Ctrl+letter 1..26), the scan code with
// bit 7 set for an extended key (F1 0xBB, cursor up 0xC8). Nothing for
// modifiers alone, for Alt combinations and for keys the PC did not have.
std::optional<uint8_t> BiosKeyCode(int32_t sdlKey, uint16_t sdlMod);

// The refresh clock: refresh n begins n / 70.086 s after the show began,
// rounded up to the nanosecond, computed from n alone so that nothing drifts.
int64_t RefreshStartNs(uint64_t refresh);
// The refresh in progress at ns nanoseconds after the show began (0 before
// the first boundary): the largest n with RefreshStartNs(n) <= ns.
uint64_t RefreshInProgress(int64_t ns);

class SdlWindow final : public Platform {
public:
    // Opens a resizable 960 x 720 window (its drawable size on a high-DPI
    // screen may be larger). Returns null and sets error to SDL's reason if
    // no window can be opened.
    static std::unique_ptr<SdlWindow> Open(std::string& error);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Plays show(*this) in the demo's thread while this thread runs the
    // window, until the show returns (its result is returned) or the viewer
    // closes the window: from then on every Platform method throws ShowClosed,
    // and once show has unwound Run returns what show returned, or 0 if
    // ShowClosed left show. The demo's thread has ended when Run returns; an
    // exception other than ShowClosed that leaves show is thrown again here.
    int Run(const std::function<int(Platform&)>& show);

    // Called from the demo's thread only, inside Run.
    void Attach(const uint8_t* vram, const uint8_t* dac) override;
    void SetGraphicsMode(bool on) override;
    uint64_t RefreshCount() override;
    void WaitForRefresh() override;
    void FrameCopied() override;
    bool KeyWaiting() override;
    uint8_t TakeKey() override;
    void Wait(uint32_t ms) override;

    struct State;

private:
    explicit SdlWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace quexal
