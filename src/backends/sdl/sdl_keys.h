// The window's keyboard: SDL's keys as the PC's BIOS codes the demo reads, and
// the keys the window keeps for itself and its player.
#pragma once

#include <cstdint>
#include <optional>

#include "player/seekable_show.h"

namespace quexal {

// The code ReadKey gives for a key pressed with SDL's keycode sdlKey (SDLK_*)
// under the modifier state sdlMod (KMOD_*), as the PC's BIOS queues it for a
// US keyboard: the character for a character key (Shift or Caps Lock for
// capitals, Shift for the upper signs, Ctrl+letter 1..26), the scan code with
// bit 7 set for an extended key (F1 0xBB, cursor up 0xC8). Nothing for
// modifiers alone, for Alt combinations and for keys the PC did not have.
std::optional<uint8_t> BiosKeyCode(int32_t sdlKey, uint16_t sdlMod);

// The keys that belong to the window: they act on it and never reach the
// demo's keyboard queue. Alt+Enter and F11 (with any modifier) toggle full
// screen; F12 and Print Screen, with any modifier, save a screenshot. C, with
// Shift or Caps Lock or neither, toggles the monitor's look. The player's
// keys, with any modifier but Alt: P or Pause pauses and resumes; while
// paused, period steps one refresh on and comma one back; Left and Right go
// 5 s back and on, Page Up and Page Down to the start of the previous and the
// next step, Home to refresh 0.
enum class WindowKey {
    kNone,
    kToggleFullscreen,
    kScreenshot,
    kToggleCrt,
    kTogglePause,
    kStepForward,
    kStepBack,
    kBack,
    kForward,
    kPreviousStep,
    kNextStep,
    kRestart,
};
WindowKey WindowKeyFor(int32_t sdlKey, uint16_t sdlMod);
// The player's command a window key gives, if any (none for pausing, which
// the window does alone).
std::optional<PlayerCommand> PlayerCommandFor(WindowKey key);

}  // namespace quexal
