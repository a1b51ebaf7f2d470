// The one contract between the demo and the machine it plays on.
//
// The demo owns its video memory (64000 palette indices, 320 x 200, row-major)
// and its DAC (256 entries of 6-bit red, green, blue). A platform shows them at
// each refresh of a 70.086 Hz clock, hands over key codes and waits; the
// sizes and the rate are named in geometry.h. Implementations, under
// src/backends: the SDL window (sdl/sdl_window), the headless display with a
// virtual clock (headless/headless), and the web page (web/web_page).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/geometry.h"

namespace quexal {

// Thrown by a platform call once the viewer has closed the show's window;
// the show unwinds and the program ends at once.
struct ShowClosed {};

class Platform {
public:
    virtual ~Platform() = default;

    // The demo's video memory (first 64000 bytes shown) and DAC (768 bytes,
    // components 0..63). Called once before the show; the pointers stay valid
    // until the show ends. The platform samples both at every refresh, so a
    // palette change shows at the next refresh even without a new copy.
    virtual void Attach(const uint8_t* vram, const uint8_t* dac) = 0;

    // From now on the shown frame is the 64000 bytes at vram (valid until
    // the next call or the show's end) instead of the attached block; the
    // DAC stays. Returns false, and goes on showing the attached block, if
    // the platform cannot switch (one that samples from another thread);
    // the demo then copies its frames into the attached block.
    virtual bool MoveVideoMemory(const uint8_t* /*vram*/) { return false; }

    // Graphics mode on (true) or back to text mode (false).
    virtual void SetGraphicsMode(bool on) = 0;

    // Number of refreshes begun since the show started (refresh 0 begins at 0).
    virtual uint64_t RefreshCount() = 0;

    // Returns as soon as the next refresh begins.
    virtual void WaitForRefresh() = 0;

    // The show's step 1, 2, ... (or a later number for its closing screen)
    // begins, playing the named scene. For displays that report on the show.
    virtual void StepBegins(int /*step*/, const char* /*scene*/) {}

    // A whole frame was just copied to video memory; loop is the frame
    // counter of the scene that composed it, or -1 for a frame no scene counts.
    virtual void FrameCopied(int32_t loop) = 0;

    // Keyboard queue: codes as the PC's BIOS gives them (character code, or
    // scan code | 0x80 for an extended key). Like the PC's type-ahead buffer
    // it holds kKeyQueueSize keys; a key beyond that is lost.
    static constexpr size_t kKeyQueueSize = 15;
    virtual bool KeyWaiting() = 0;
    virtual uint8_t TakeKey() = 0;  // only called when KeyWaiting() is true

    // Blocking wait, in milliseconds.
    virtual void Wait(uint32_t ms) = 0;
};

}  // namespace quexal
