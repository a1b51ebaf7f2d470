// The window's keys: the codes the PC's BIOS gave for them, the keys that act
// on the window itself, and the screenshots' names.
#include "backends/sdl/sdl_keys.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "backends/sdl/sdl_screenshot.h"

namespace quexal {

namespace {

// Bit 7 keeps these codes apart from characters, which all lie below 0x80: Home's scan code 0x47
// alone would read as 'G', and becomes 0xC7.
constexpr uint8_t Extended(uint8_t scan) { return scan | 0x80; }

struct ExtendedKey {
    int32_t sdlKey;
    uint8_t scan;  // PC scan code (set 1)
};
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},     {SDLK_F7, 0x41},     {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},     {SDLK_F10, 0x44},    {SDLK_F11, 0x57},    {SDLK_F12, 0x58},
    {SDLK_HOME, 0x47},   {SDLK_UP, 0x48},     {SDLK_PAGEUP, 0x49}, {SDLK_LEFT, 0x4B},
    {SDLK_RIGHT, 0x4D},  {SDLK_END, 0x4F},    {SDLK_DOWN, 0x50},   {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
};

// The numeric keypad: its digit (Num Lock on, or Shift with it off), else
// the cursor key it doubles as (0 for the centre key, which has none).
struct KeypadKey {
    int32_t sdlKey;
    char digit;
    uint8_t scan;
};
constexpr KeypadKey kKeypad[] = {
    {SDLK_KP_7, '7', 0x47}, {SDLK_KP_8, '8', 0x48},      {SDLK_KP_9, '9', 0x49},
    {SDLK_KP_4, '4', 0x4B}, {SDLK_KP_5, '5', 0},         {SDLK_KP_6, '6', 0x4D},
    {SDLK_KP_1, '1', 0x4F}, {SDLK_KP_2, '2', 0x50},      {SDLK_KP_3, '3', 0x51},
    {SDLK_KP_0, '0', 0x52}, {SDLK_KP_PERIOD, '.', 0x53},
};

// The signs Shift gives on a US keyboard.
constexpr char kUnshifted[] = "1234567890-=[]\\;',./`";
// Paired with kUnshifted by position, so both strings must keep the same length and order.
constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";

}  // namespace

std::optional<uint8_t> BiosKeyCode(int32_t sdlKey, uint16_t sdlMod) {
    const bool shift = (sdlMod & KMOD_SHIFT) != 0;
    const bool ctrl = (sdlMod & KMOD_CTRL) != 0;
    // Tested before the tables, so that Alt with a function or keypad key gives nothing either.
    if ((sdlMod & KMOD_ALT) != 0) return std::nullopt;

    for (const ExtendedKey& e : kExtendedKeys)
        if (e.sdlKey == sdlKey) return Extended(e.scan);
    for (const KeypadKey& k : kKeypad) {
        if (k.sdlKey != sdlKey) continue;
        // Shift reverses Num Lock: with the lock on, keypad 7 gives '7' and Shift with it gives
        // 0xC7; with the lock off it is the other way round.
        if (((sdlMod & KMOD_NUM) != 0) != shift) return static_cast<uint8_t>(k.digit);
        // Without this the centre key would come out as 0x80, a code with no key behind it.
        if (k.scan == 0) return std::nullopt;
        return Extended(k.scan);
    }
    switch (sdlKey) {
        case SDLK_KP_ENTER: return ctrl ? 10 : 13;
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
        case SDLK_ESCAPE: return 27;
        case SDLK_RETURN: return ctrl ? 10 : 13;
        case SDLK_BACKSPACE: return ctrl ? 127 : 8;
        case SDLK_TAB:
            if (ctrl) return std::nullopt;
            return shift ? Extended(0x0F) : 9;
        // Space lies just below the '!' where the range test further down starts, so it is
        // answered here, with Ctrl too.
        case SDLK_SPACE: return ' ';
        default: break;
    }
    if (sdlKey >= 'a' && sdlKey <= 'z') {
        if (ctrl) return static_cast<uint8_t>(sdlKey - 'a' + 1);
        // Shift and Caps Lock cancel each other: both together give a small letter.
        const bool capital = shift != ((sdlMod & KMOD_CAPS) != 0);
        return static_cast<uint8_t>(capital ? sdlKey - 'a' + 'A' : sdlKey);
    }
    // SDL's codes for keys without a character lie far above '~', so modifiers pressed alone end
    // here. The range also keeps out 0, which strchr would find at the string's end.
    if (sdlKey < '!' || sdlKey > '~' || ctrl) return std::nullopt;
    if (shift) {
        // Shift+2 finds '2' at index 1 and gives '@'. A key not listed keeps its own character.
        const char* at = std::strchr(kUnshifted, static_cast<char>(sdlKey));
        if (at) return static_cast<uint8_t>(kShifted[at - kUnshifted]);
    }
    return static_cast<uint8_t>(sdlKey);
}

WindowKey WindowKeyFor(int32_t sdlKey, uint16_t sdlMod) {
    // Has to come before the general Alt test below, which would turn Alt+Enter away.
    if ((sdlKey == SDLK_RETURN || sdlKey == SDLK_KP_ENTER) && (sdlMod & KMOD_ALT) != 0)
        return WindowKey::kToggleFullscreen;
    if (sdlKey == SDLK_F11) return WindowKey::kToggleFullscreen;
    if (sdlKey == SDLK_F12 || sdlKey == SDLK_PRINTSCREEN) return WindowKey::kScreenshot;
    // Ctrl+C is left alone here and goes on to BiosKeyCode, which makes it 3.
    if (sdlKey == SDLK_c && (sdlMod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0)
        return WindowKey::kToggleCrt;
    if ((sdlMod & KMOD_ALT) != 0) return WindowKey::kNone;
    switch (sdlKey) {
        case SDLK_p:
        case SDLK_PAUSE: return WindowKey::kTogglePause;
        case SDLK_PERIOD: return WindowKey::kStepForward;
        case SDLK_COMMA: return WindowKey::kStepBack;
        // Only the separate cursor keys are taken: the keypad's have keycodes of their own and
        // still reach the demo.
        case SDLK_LEFT: return WindowKey::kBack;
        case SDLK_RIGHT: return WindowKey::kForward;
        case SDLK_PAGEUP: return WindowKey::kPreviousStep;
        case SDLK_PAGEDOWN: return WindowKey::kNextStep;
        case SDLK_HOME: return WindowKey::kRestart;
        default: return WindowKey::kNone;
    }
}

std::optional<PlayerCommand> PlayerCommandFor(WindowKey key) {
    switch (key) {
        case WindowKey::kStepForward: return PlayerCommand::kStepForward;
        case WindowKey::kStepBack: return PlayerCommand::kStepBack;
        case WindowKey::kBack: return PlayerCommand::kBack;
        case WindowKey::kForward: return PlayerCommand::kForward;
        case WindowKey::kPreviousStep: return PlayerCommand::kPreviousStep;
        case WindowKey::kNextStep: return PlayerCommand::kNextStep;
        case WindowKey::kRestart: return PlayerCommand::kRestart;
        // Covers kNone and the keys the window handles alone; SendCommand then queues nothing.
        default: return std::nullopt;
    }
}

// Gaps are not filled: 3 and 7 present give 8, and an empty folder gives 1.
uint64_t NextScreenshotNumber(const std::vector<std::string>& present) {
    constexpr std::string_view kPrefix = "quexal-";
    uint64_t highest = 0;
    for (const std::string& name : present) {
        if (!name.starts_with(kPrefix)) continue;
        size_t end = kPrefix.size();
        uint64_t number = 0;
        // Reads one digit past the limit, so that a longer number is noticed and rejected below.
        // Nineteen digits still fit in 64 bits.
        while (end < name.size() && end - kPrefix.size() <= kMostScreenshotDigits &&
               std::isdigit(static_cast<unsigned char>(name[end]))) {
            number = number * 10 + static_cast<uint64_t>(name[end] - '0');
            ++end;
        }
        const size_t digits = end - kPrefix.size();
        // The end of the name is ruled out here, before name[end] is read.
        if (digits == 0 || digits > kMostScreenshotDigits || end == name.size()) continue;
        if (name[end] != '.' && name[end] != '-') continue;
        highest = std::max(highest, number);
    }
    return highest + 1;
}

ScreenshotNames ScreenshotNamesFor(uint64_t number) {
    char stem[32];
    // Pads to four digits and never cuts: 7 gives quexal-0007, 12345 stays whole. The longest
    // 64-bit number, 20 digits, fits the buffer.
    std::snprintf(stem, sizeof stem, "quexal-%04llu", static_cast<unsigned long long>(number));
    ScreenshotNames names{stem, stem};
    names.picture += ".png";
    names.frame += "-320x200.png";
    return names;
}

ScreenshotNames NextScreenshotNames(const std::vector<std::string>& present) {
    return ScreenshotNamesFor(NextScreenshotNumber(present));
}

}  // namespace quexal
