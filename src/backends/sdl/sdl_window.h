// The show in an SDL2 window. The demo plays in a thread of its own and calls
// the Platform methods from there, on a 70.086 Hz clock; the thread that opened
// the window runs SDL (events, drawing) and presents the latest frame with
// vsync at the monitor's own rate, drawing only when the frame or the DAC
// changed. No SDL call is made from the demo's thread. F12 and Print Screen
// save screenshots in the current folder; Alt+Enter, F11 and a double-click
// toggle full screen. The mouse cursor hides once the mouse has stood still
// over the window for kCursorIdle and shows again when it moves. While the
// window is minimised or hidden the show pauses, its clock stopped, and both
// threads sleep.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "player/seekable_show.h"

namespace quexal {

inline constexpr std::chrono::milliseconds kCursorIdle{2000};

class SdlWindow final : public LiveDisplay {
public:
    // Where the picture is enlarged and smoothed, the same picture either way:
    // by the GPU's renderer (two passes through a texture), or by the
    // processor into a texture of the area's size that SDL's software
    // renderer copies as it is into the window. kChosen takes the processor
    // when the GPU's renderer turns out to rasterize on the processor itself.
    enum class Scaling { kChosen, kRenderer, kProcessor };

    // Opens a resizable 960 x 720 window (its drawable size on a high-DPI
    // screen may be larger) with the program's icon. Returns null and sets
    // error to SDL's reason if no window can be opened, or to kNoDisplay when
    // there is no display to open one on.
    static std::unique_ptr<SdlWindow> Open(std::string& error, Scaling scaling = Scaling::kChosen);
    static constexpr const char* kNoDisplay = "no display";
    // Full screen from the start, as after Alt+Enter; before Run.
    void EnterFullscreen();
    // Whether the picture has the VGA monitor's look (CrtLook's defaults);
    // off when opened. Called before Run; the viewer toggles it with C.
    void ShowCrt(bool on);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Plays show(*this) in the demo's thread while this thread runs the
    // window, until the show returns (its result is returned) or the viewer
    // closes the window: from then on every Platform method throws ShowClosed,
    // and once show has unwound Run returns what show returned, or 0 if
    // ShowClosed left show. The demo's thread has ended when Run returns; an
    // exception other than ShowClosed that leaves show is thrown again here.
    // A demo thread that has not ended 2 s after the window closed is held in
    // a call to the system: the program then ends at once, with exit code 0,
    // after one line on standard error.
    int Run(const std::function<int(Platform&)>& show);

    // Called from the demo's thread only, inside Run. The refresh clock and
    // the waits run on the show's time, which stands still while the window
    // is minimised or hidden: a call that waits returns only once it shows
    // again (or throws ShowClosed), and the show takes up where it was.
    void Attach(const uint8_t* vram, const uint8_t* dac) override;
    // Taken: the screen is sampled in the demo's thread, by its own calls.
    bool MoveVideoMemory(const uint8_t* vram) override;
    void SetGraphicsMode(bool on) override;
    uint64_t RefreshCount() override;
    void WaitForRefresh() override;
    void FrameCopied(int32_t loop) override;
    bool KeyWaiting() override;
    uint8_t TakeKey() override;
    void Wait(uint32_t ms) override;

    // For a SeekableShow, from the demo's thread: the show's clock (standing
    // while paused or hidden), and waits that a player's key cuts short.
    int64_t ShowTime() override;
    void SetShowTime(int64_t ns) override;
    std::optional<PlayerCommand> WaitUntil(int64_t ns) override;

    struct State;

private:
    explicit SdlWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace quexal
