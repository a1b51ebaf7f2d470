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
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/crt_look.h"
#include "platform/platform.h"
#include "platform/seekable_show.h"

namespace quexal {

inline constexpr std::chrono::milliseconds kCursorIdle{2000};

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

// Screenshot pairs: "quexal-NNNN.png", the 1600 x 1200 picture, and
// "quexal-NNNN-320x200.png", the frame itself. NNNN has at least four digits,
// more as the numbers grow.
struct ScreenshotNames {
    std::string picture;
    std::string frame;
};
ScreenshotNames ScreenshotNamesFor(uint64_t number);
// The number after the highest that any of the names present carries: a
// name beginning "quexal-" followed by up to kMostScreenshotDigits digits,
// then "." or "-". Numbers with more digits are another name.
inline constexpr size_t kMostScreenshotDigits = 18;
uint64_t NextScreenshotNumber(const std::vector<std::string>& present);
ScreenshotNames NextScreenshotNames(const std::vector<std::string>& present);

// The screenshot's enlarged picture: every VGA pixel 5 wide and 6 tall, crisp.
inline constexpr int kScreenshotWidth = 1600;
inline constexpr int kScreenshotHeight = 1200;

// Saves the frame (vram: 64000 indices; dac: 768 components 0..63) in folder
// under the next pair of names: its 1600 x 1200 picture, and the bare frame,
// indexed, with the VGA's pixel shape. Both files or neither, never a
// part-written file under either name, and never a file replaced: each is
// written under a hidden temporary name and takes its name only where none
// is, and a number another program took meanwhile moves both on to the next.
// Temporaries that ended programs left there are removed first. Returns the
// lines for standard error (no final newline): what was removed, if anything,
// then the two names, or the file that could not be written and why.
// The picture has the monitor's look when look is given, else it is crisp.
std::string SaveScreenshot(const std::filesystem::path& folder, const uint8_t* vram,
                           const uint8_t* dac, const CrtLook* look = nullptr);

// Whether a GL_RENDERER string names a renderer that rasterizes on the
// processor (llvmpipe, softpipe and their kin) rather than on a GPU.
bool IsSoftwareRasterizer(const std::string& glRenderer);

// Rows firstRow .. firstRow + rows - 1 of the frame (vram: 64000 indices;
// dac: 768 components 0..63) as opaque 0xAABBGGRR pixels, 320 a row, row r
// starting at out + r * pitch bytes.
void FramePixels(const uint8_t* vram, const uint8_t* dac, int firstRow, int rows, uint8_t* out,
                 size_t pitch);
// The same through a table of 256 such pixels instead of the DAC.
void FramePixels(const uint8_t* vram, const uint32_t* colours, int firstRow, int rows, uint8_t* out,
                 size_t pitch);

// Where the picture goes in a drawable of width x height pixels: the largest
// 4:3 area, the shape a VGA monitor gave 320 x 200, centred.
struct PictureArea {
    int x = 0, y = 0, width = 0, height = 0;
};
PictureArea PictureAreaIn(int width, int height);

// The frame is first enlarged by a whole multiple m on both axes, crisp, to
// 320m x 200m, the smallest at least as large as the area on both axes; then
// smoothed down to the area as a GPU samples a texture linearly. This picks m.
int UpscaleMultiple(int width, int height);

// (256 - weight) / 256 of a and weight / 256 of b (weight 0..256), each of the
// four bytes rounded: the blend of the picture's smoothing step. Two bytes at
// a time, 16 bits apart: a lane's sum stays below 65536.
inline uint32_t BlendPixels(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t rb =
        (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t ga =
        ((a >> 8 & 0xFF00FFu) * keep + (b >> 8 & 0xFF00FFu) * weight + 0x800080u) & 0xFF00FF00u;
    return rb | ga;
}

// That picture computed on the processor: a width x height area of opaque
// pixels, each the linear blend of the 320m x 200m enlargement at its centre
// (texel centres at half pixels, edges clamped), with 8-bit weights.
class PictureScaler {
public:
    // 0xAABBGGRR (red in the low byte) or 0xAARRGGBB.
    enum class Packing { kRedLow, kRedHigh };
    PictureScaler(int width, int height, Packing packing = Packing::kRedLow);
    int Width() const { return width_; }
    int Height() const { return height_; }
    // vram: 64000 indices; dac: 768 components 0..63; out: height rows of
    // width pixels, row r starting at out + r * pitch.
    void Scale(const uint8_t* vram, const uint8_t* dac, uint32_t* out, size_t pitch);

    // One output pixel of one axis: the mix of source pixels first and
    // second, second weighing weight / 256 (0 when first == second).
    struct Tap {
        uint16_t first;
        uint16_t second;
        uint16_t weight;
    };
    // The taps of one axis: source pixels enlarged multiple times, then
    // smoothed to shown pixels.
    static std::vector<Tap> Taps(int source, int multiple, int shown);

private:
    int width_, height_;
    Packing packing_;
    std::vector<Tap> columns_, rows_;
    std::vector<uint32_t> above_, below_;  // the source rows of the last blend, widened
    int aboveRow_ = -1, belowRow_ = -1;
};

// The refresh clock: refresh n begins n / 70.086 s after the show began,
// rounded up to the nanosecond, computed from n alone so that nothing drifts.
// RefreshBeginsAtNs and RefreshAtNs (show_time.h) on the window's signed
// nanoseconds.
int64_t RefreshStartNs(uint64_t refresh);
// The refresh in progress at ns nanoseconds after the show began (0 before
// the first boundary): the largest n with RefreshStartNs(n) <= ns.
uint64_t RefreshInProgress(int64_t ns);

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
