#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "backends/sdl/sdl_clock.h"
#include "backends/sdl/sdl_keys.h"
#include "backends/sdl/sdl_screenshot.h"

namespace quexal {
namespace {

struct KeyCase {
    int32_t key;
    uint16_t mod;
    std::optional<uint8_t> code;
};

TEST(WindowKeys, GiveTheCodesOfThePcBios) {
    const KeyCase cases[] = {
        // Character keys: their character code.
        {SDLK_ESCAPE, KMOD_NONE, 27},
        {SDLK_SPACE, KMOD_NONE, 32},
        {SDLK_RETURN, KMOD_NONE, 13},
        {SDLK_KP_ENTER, KMOD_NONE, 13},
        {SDLK_BACKSPACE, KMOD_NONE, 8},
        {SDLK_TAB, KMOD_NONE, 9},
        {SDLK_a, KMOD_NONE, 'a'},
        {SDLK_z, KMOD_NONE, 'z'},
        {SDLK_0, KMOD_NONE, '0'},
        {SDLK_9, KMOD_NONE, '9'},
        {SDLK_MINUS, KMOD_NONE, '-'},
        {SDLK_SLASH, KMOD_NONE, '/'},
        {SDLK_BACKQUOTE, KMOD_NONE, '`'},
        // Shift, Caps Lock, Ctrl.
        {SDLK_a, KMOD_LSHIFT, 'A'},
        {SDLK_q, KMOD_RSHIFT, 'Q'},
        {SDLK_a, KMOD_CAPS, 'A'},
        {SDLK_a, KMOD_CAPS | KMOD_LSHIFT, 'a'},
        {SDLK_1, KMOD_CAPS, '1'},
        {SDLK_1, KMOD_LSHIFT, '!'},
        {SDLK_2, KMOD_LSHIFT, '@'},
        {SDLK_0, KMOD_LSHIFT, ')'},
        {SDLK_EQUALS, KMOD_LSHIFT, '+'},
        {SDLK_QUOTE, KMOD_LSHIFT, '"'},
        {SDLK_BACKSLASH, KMOD_LSHIFT, '|'},
        {SDLK_BACKQUOTE, KMOD_LSHIFT, '~'},
        {SDLK_SPACE, KMOD_LSHIFT, 32},
        {SDLK_ESCAPE, KMOD_LSHIFT, 27},
        {SDLK_a, KMOD_LCTRL, 1},
        {SDLK_z, KMOD_RCTRL, 26},
        {SDLK_RETURN, KMOD_LCTRL, 10},
        {SDLK_BACKSPACE, KMOD_LCTRL, 127},
        {SDLK_ESCAPE, KMOD_LCTRL, 27},
        // Num Lock and the other lock keys change nothing else.
        {SDLK_a, KMOD_NUM, 'a'},
        {SDLK_ESCAPE, KMOD_NUM | KMOD_CAPS, 27},
        // Extended keys: the scan code with bit 7 set.
        {SDLK_F1, KMOD_NONE, 0xBB},
        {SDLK_F2, KMOD_NONE, 0xBC},
        {SDLK_F10, KMOD_NONE, 0xC4},
        {SDLK_F11, KMOD_NONE, 0xD7},
        {SDLK_F12, KMOD_NONE, 0xD8},
        {SDLK_UP, KMOD_NONE, 0xC8},
        {SDLK_DOWN, KMOD_NONE, 0xD0},
        {SDLK_LEFT, KMOD_NONE, 0xCB},
        {SDLK_RIGHT, KMOD_NONE, 0xCD},
        {SDLK_HOME, KMOD_NONE, 0xC7},
        {SDLK_END, KMOD_NONE, 0xCF},
        {SDLK_PAGEUP, KMOD_NONE, 0xC9},
        {SDLK_PAGEDOWN, KMOD_NONE, 0xD1},
        {SDLK_INSERT, KMOD_NONE, 0xD2},
        {SDLK_DELETE, KMOD_NONE, 0xD3},
        {SDLK_UP, KMOD_LSHIFT, 0xC8},
        {SDLK_TAB, KMOD_LSHIFT, 0x8F},
        // The keypad: digits with Num Lock (or Shift without it), else cursor keys.
        {SDLK_KP_8, KMOD_NUM, '8'},
        {SDLK_KP_8, KMOD_NONE, 0xC8},
        {SDLK_KP_8, KMOD_LSHIFT, '8'},
        {SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT, 0xC8},
        {SDLK_KP_0, KMOD_NONE, 0xD2},
        {SDLK_KP_PERIOD, KMOD_NONE, 0xD3},
        {SDLK_KP_PERIOD, KMOD_NUM, '.'},
        {SDLK_KP_5, KMOD_NUM, '5'},
        {SDLK_KP_5, KMOD_NONE, std::nullopt},
        {SDLK_KP_PLUS, KMOD_NONE, '+'},
        {SDLK_KP_MULTIPLY, KMOD_NUM, '*'},
        // No code: modifiers alone, Alt combinations, keys the PC did not have.
        {SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
        {SDLK_RCTRL, KMOD_RCTRL, std::nullopt},
        {SDLK_LALT, KMOD_LALT, std::nullopt},
        {SDLK_CAPSLOCK, KMOD_NONE, std::nullopt},
        {SDLK_RETURN, KMOD_LALT, std::nullopt},
        {SDLK_KP_ENTER, KMOD_RALT, std::nullopt},
        {SDLK_x, KMOD_LALT, std::nullopt},
        {SDLK_F4, KMOD_LALT, std::nullopt},
        {SDLK_1, KMOD_LCTRL, std::nullopt},
        {SDLK_F13, KMOD_NONE, std::nullopt},
        {SDLK_LGUI, KMOD_LGUI, std::nullopt},
        {SDLK_MENU, KMOD_NONE, std::nullopt},
        {0xE9, KMOD_NONE, std::nullopt},  // a key of a non-US layout
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(BiosKeyCode(c.key, c.mod), c.code)
            << "SDL key 0x" << std::hex << c.key << " with modifiers 0x" << c.mod;
    }
}

TEST(WindowKeys, TheWindowsOwnKeysActOnItAndOnlyTheOthersReachTheDemo) {
    struct OwnKeyCase {
        int32_t key;
        uint16_t mod;
        WindowKey own;
    };
    const OwnKeyCase cases[] = {
        {SDLK_F12, KMOD_NONE, WindowKey::kScreenshot},
        {SDLK_F12, KMOD_LSHIFT, WindowKey::kScreenshot},
        {SDLK_F12, KMOD_RCTRL | KMOD_NUM, WindowKey::kScreenshot},
        {SDLK_PRINTSCREEN, KMOD_NONE, WindowKey::kScreenshot},
        {SDLK_PRINTSCREEN, KMOD_LALT, WindowKey::kScreenshot},
        {SDLK_RETURN, KMOD_LALT, WindowKey::kToggleFullscreen},
        {SDLK_KP_ENTER, KMOD_RALT, WindowKey::kToggleFullscreen},
        {SDLK_F11, KMOD_NONE, WindowKey::kToggleFullscreen},
        {SDLK_F11, KMOD_LSHIFT | KMOD_CAPS, WindowKey::kToggleFullscreen},
        {SDLK_c, KMOD_NONE, WindowKey::kToggleCrt},
        {SDLK_c, KMOD_LSHIFT, WindowKey::kToggleCrt},
        {SDLK_c, KMOD_CAPS, WindowKey::kToggleCrt},
        {SDLK_c, KMOD_LCTRL, WindowKey::kNone},  // Ctrl+C, the demo's code 3
        {SDLK_c, KMOD_LALT, WindowKey::kNone},
        // The player's, with Shift or Ctrl too.
        {SDLK_p, KMOD_NONE, WindowKey::kTogglePause},
        {SDLK_p, KMOD_LSHIFT | KMOD_CAPS, WindowKey::kTogglePause},
        {SDLK_PAUSE, KMOD_NONE, WindowKey::kTogglePause},
        {SDLK_PERIOD, KMOD_NONE, WindowKey::kStepForward},
        {SDLK_COMMA, KMOD_RSHIFT, WindowKey::kStepBack},
        {SDLK_LEFT, KMOD_NONE, WindowKey::kBack},
        {SDLK_RIGHT, KMOD_LCTRL, WindowKey::kForward},
        {SDLK_PAGEUP, KMOD_NONE, WindowKey::kPreviousStep},
        {SDLK_PAGEDOWN, KMOD_NONE, WindowKey::kNextStep},
        {SDLK_HOME, KMOD_NUM, WindowKey::kRestart},
        // The demo's: the other function keys, Enter without Alt, the rest.
        {SDLK_p, KMOD_LALT, WindowKey::kNone},
        {SDLK_KP_PERIOD, KMOD_NONE, WindowKey::kNone},
        {SDLK_KP_4, KMOD_NONE, WindowKey::kNone},
        {SDLK_UP, KMOD_NONE, WindowKey::kNone},
        {SDLK_END, KMOD_NONE, WindowKey::kNone},
        {SDLK_F10, KMOD_NONE, WindowKey::kNone},
        {SDLK_F1, KMOD_NONE, WindowKey::kNone},
        {SDLK_RETURN, KMOD_NONE, WindowKey::kNone},
        {SDLK_RETURN, KMOD_LCTRL, WindowKey::kNone},
        {SDLK_ESCAPE, KMOD_NONE, WindowKey::kNone},
        {SDLK_SPACE, KMOD_NONE, WindowKey::kNone},
        {SDLK_a, KMOD_NONE, WindowKey::kNone},
    };
    for (const OwnKeyCase& c : cases) {
        EXPECT_EQ(WindowKeyFor(c.key, c.mod), c.own)
            << "SDL key 0x" << std::hex << c.key << " with modifiers 0x" << c.mod;
    }
    // Every player's key but pausing is a command for the seekable show.
    EXPECT_FALSE(PlayerCommandFor(WindowKey::kTogglePause));
    EXPECT_FALSE(PlayerCommandFor(WindowKey::kScreenshot));
    EXPECT_EQ(PlayerCommandFor(WindowKey::kStepBack), PlayerCommand::kStepBack);
    EXPECT_EQ(PlayerCommandFor(WindowKey::kRestart), PlayerCommand::kRestart);
    // The keys the demo keeps still have their codes.
    EXPECT_EQ(BiosKeyCode(SDLK_F10, KMOD_NONE), 0xC4);
    EXPECT_EQ(BiosKeyCode(SDLK_RETURN, KMOD_NONE), 13);
}

TEST(WindowScreenshots, NumbersFollowTheHighestInTheFolderSoNothingIsOverwritten) {
    struct NamesCase {
        std::vector<std::string> present;
        std::string picture;  // the frame's name is the picture's with -320x200
    };
    const NamesCase cases[] = {
        {{}, "quexal-0001"},
        {{"notes.txt", "gfx", "quexal", "quexal-.png", "QUEXAL-0007.png"}, "quexal-0001"},
        {{"quexal-0001.png", "quexal-0001-320x200.png"}, "quexal-0002"},
        // Either name of a pair counts, and gaps are not filled.
        {{"quexal-0041-320x200.png"}, "quexal-0042"},
        {{"quexal-0003.png", "quexal-0009.png", "quexal-0005.png"}, "quexal-0010"},
        // Any name with the number counts, whatever follows it.
        {{"quexal-0012.txt", "quexal-0013-cropped.png", "quexal-0014.saving"}, "quexal-0015"},
        {{"quexal-12.png"}, "quexal-0013"},
        {{"quexal-00000077.png"}, "quexal-0078"},
        // A hidden temporary is no screenshot's name.
        {{".quexal-0050.png.123.part"}, "quexal-0001"},
        // Digits that run on into letters, or too many to count, are another name.
        {{"quexal-0099x.png", "quexal-0100"}, "quexal-0001"},
        {{"quexal-1234567890123456789.png", "quexal-0004.png"}, "quexal-0005"},
        // Past four digits the numbers grow, past nine too.
        {{"quexal-9999.png"}, "quexal-10000"},
        {{"quexal-999999999.png"}, "quexal-1000000000"},
        {{"quexal-999999999.png", "quexal-1000000000.png"}, "quexal-1000000001"},
        {{"quexal-12345678901.png", "quexal-0004.png"}, "quexal-12345678902"},
        {{"quexal-999999999999999998.png"}, "quexal-999999999999999999"},
    };
    for (const NamesCase& c : cases) {
        std::string listed;
        for (const std::string& name : c.present) listed += " " + name;
        const ScreenshotNames names = NextScreenshotNames(c.present);
        EXPECT_EQ(names.picture, c.picture + ".png") << "present:" << listed;
        EXPECT_EQ(names.frame, c.picture + "-320x200.png") << "present:" << listed;
    }
}

TEST(WindowClock, RefreshesFollowTheVgaRateWithoutDrift) {
    EXPECT_EQ(RefreshStartNs(0), 0);
    EXPECT_EQ(RefreshStartNs(1), 14268185);  // 1 / 70.086 s, rounded up
    EXPECT_EQ(RefreshStartNs(70086), 1'000'000'000'000);
    // After 1000 days of refreshes: still exact, no overflow.
    EXPECT_EQ(RefreshStartNs(70086ull * 86400), 86'400'000'000'000'000);
    EXPECT_EQ(RefreshStartNs(70086ull * 86400 + 1), 86'400'000'000'000'000 + 14268185);

    EXPECT_EQ(RefreshInProgress(-5), 0u);
    EXPECT_EQ(RefreshInProgress(0), 0u);
    for (uint64_t n :
         {1ull, 2ull, 69ull, 70ull, 70085ull, 70086ull, 123456789ull, 70086ull * 86400 + 3}) {
        const int64_t start = RefreshStartNs(n);
        EXPECT_EQ(RefreshInProgress(start - 1), n - 1) << n;
        EXPECT_EQ(RefreshInProgress(start), n) << n;
        EXPECT_LT(RefreshStartNs(n - 1), start);
    }
    // 70.086 refreshes a second: refresh 70086 begins at 1000 s exactly.
    EXPECT_EQ(RefreshInProgress(1'000'000'000'000), 70086u);
    EXPECT_EQ(RefreshInProgress(999'999'999'999), 70085u);
}

}  // namespace
}  // namespace quexal
