#include "platform/i_sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/dac_colour.h"

namespace quexal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr size_t kShownBytes = 64000;
constexpr size_t kDacBytes = 768;
constexpr int kOpenWidth = 960;
constexpr int kOpenHeight = 720;

// 70.086 Hz: a whole number of refreshes in 1000 s.
constexpr int64_t kRefreshesPerKs = 70086;
constexpr int64_t kNsPerKs = 1'000'000'000'000;

// The window's thread looks at SDL's events at least this often while no
// new frame arrives.
constexpr auto kEventPoll = std::chrono::milliseconds(4);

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
constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";

}  // namespace

std::optional<uint8_t> BiosKeyCode(int32_t sdlKey, uint16_t sdlMod) {
    const bool shift = (sdlMod & KMOD_SHIFT) != 0;
    const bool ctrl = (sdlMod & KMOD_CTRL) != 0;
    if ((sdlMod & KMOD_ALT) != 0) return std::nullopt;

    for (const ExtendedKey& e : kExtendedKeys)
        if (e.sdlKey == sdlKey) return Extended(e.scan);
    for (const KeypadKey& k : kKeypad) {
        if (k.sdlKey != sdlKey) continue;
        if (((sdlMod & KMOD_NUM) != 0) != shift) return static_cast<uint8_t>(k.digit);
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
        case SDLK_SPACE: return ' ';
        default: break;
    }
    if (sdlKey >= 'a' && sdlKey <= 'z') {
        if (ctrl) return static_cast<uint8_t>(sdlKey - 'a' + 1);
        const bool capital = shift != ((sdlMod & KMOD_CAPS) != 0);
        return static_cast<uint8_t>(capital ? sdlKey - 'a' + 'A' : sdlKey);
    }
    if (sdlKey < '!' || sdlKey > '~' || ctrl) return std::nullopt;
    if (shift) {
        const char* at = std::strchr(kUnshifted, static_cast<char>(sdlKey));
        if (at) return static_cast<uint8_t>(kShifted[at - kUnshifted]);
    }
    return static_cast<uint8_t>(sdlKey);
}

int64_t RefreshStartNs(uint64_t refresh) {
    // Split so that no product overflows: exact for any refresh count.
    const auto n = static_cast<int64_t>(refresh);
    const int64_t whole = n / kRefreshesPerKs * kNsPerKs;
    const int64_t part = n % kRefreshesPerKs * kNsPerKs;
    return whole + (part + kRefreshesPerKs - 1) / kRefreshesPerKs;
}

uint64_t RefreshInProgress(int64_t ns) {
    if (ns <= 0) return 0;
    const int64_t whole = ns / kNsPerKs * kRefreshesPerKs;
    const int64_t part = ns % kNsPerKs * kRefreshesPerKs / kNsPerKs;
    return static_cast<uint64_t>(whole + part);
}

struct SdlWindow::State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;     // 320 x 200, sampled nearest
    SDL_Texture* upscaled = nullptr;  // 320m x 200m render target, sampled linear
    int multiple = 0;                 // m of upscaled
    int maxTextureWidth = 0;          // 0: no limit known
    int maxTextureHeight = 0;
    bool fullscreen = false;

    // Shared by both threads, under mutex.
    std::mutex mutex;
    std::condition_variable demoWake;    // ends the demo's sleeps when the window closes
    std::condition_variable frameReady;  // wakes the window's thread for a new frame
    bool closed = false;
    bool showOver = false;
    uint64_t generation = 0;  // counts the changes of what the screen shows
    bool graphics = false;
    std::array<uint8_t, kShownBytes> shownVram{};
    std::array<uint8_t, kDacBytes> shownDac{};
    std::deque<uint8_t> keys;

    // The demo's thread only.
    const uint8_t* vram = nullptr;
    const uint8_t* dac = nullptr;
    Clock::time_point start;

    // The window's thread only: the picture being drawn.
    uint64_t drawnGeneration = UINT64_MAX;
    bool redraw = true;
    bool drawGraphics = false;
    std::array<uint8_t, kShownBytes> drawVram{};
    std::array<uint8_t, kDacBytes> drawDac{};

    ~State() {
        if (upscaled) SDL_DestroyTexture(upscaled);
        if (frame) SDL_DestroyTexture(frame);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Demo side; the caller holds mutex.
    void ThrowIfClosed() const {
        if (closed) throw ShowClosed{};
    }
    Clock::time_point RefreshTime(uint64_t refresh) const {
        return start + std::chrono::nanoseconds(RefreshStartNs(refresh));
    }
    uint64_t RefreshNow() const {
        return RefreshInProgress(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    }
    void SleepUntil(std::unique_lock<std::mutex>& lock, Clock::time_point when) {
        demoWake.wait_until(lock, when, [this] { return closed; });
        ThrowIfClosed();
    }
    void Publish() {
        if (!vram) return;
        if (std::memcmp(shownVram.data(), vram, kShownBytes) == 0 &&
            std::memcmp(shownDac.data(), dac, kDacBytes) == 0)
            return;
        std::memcpy(shownVram.data(), vram, kShownBytes);
        std::memcpy(shownDac.data(), dac, kDacBytes);
        ++generation;
        frameReady.notify_one();
    }

    // Window side.
    bool MakeFrameTexture();
    bool HandleEvent(const SDL_Event& e);
    void ToggleFullscreen();
    bool TakeNewPicture();
    void Draw();
    void EnsureUpscaled(int width, int height);
    void UploadFrame();
    void Loop();
};

SdlWindow::SdlWindow(std::unique_ptr<State> state) : s_(std::move(state)) {}
SdlWindow::~SdlWindow() = default;

std::unique_ptr<SdlWindow> SdlWindow::Open(std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    auto s = std::make_unique<State>();
    // With no display SDL falls back on drivers that draw nowhere.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = std::string("no display to show it on (SDL offers only its ") + driver + " driver)";
        return nullptr;
    }
    s->window =
        SDL_CreateWindow("QUEXAL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kOpenWidth,
                         kOpenHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (s->window) {
        SDL_SetWindowMinimumSize(s->window, kWidth, kHeight * 6 / 5);
        s->renderer = SDL_CreateRenderer(
            s->window, -1,
            SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
        if (!s->renderer)
            s->renderer = SDL_CreateRenderer(s->window, -1, SDL_RENDERER_PRESENTVSYNC);
    }
    if (!s->renderer || !s->MakeFrameTexture()) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(s->renderer, &info) == 0) {
        s->maxTextureWidth = info.max_texture_width;
        s->maxTextureHeight = info.max_texture_height;
    }
    return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(s)));
}

int SdlWindow::Run(const std::function<int(Platform&)>& show) {
    State& s = *s_;
    int result = 0;
    std::exception_ptr failure;
    s.start = Clock::now();
    std::thread demo([&] {
        try {
            result = show(*this);
        } catch (const ShowClosed&) {
            // The viewer closed the window: the show is over, and Run returns.
            result = 0;
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(s.mutex);
        s.showOver = true;
        s.frameReady.notify_one();
    });
    // However the window's loop ends, the demo's thread is released and joined.
    struct Release {
        State& s;
        std::thread& demo;
        ~Release() {
            {
                std::lock_guard lock(s.mutex);
                s.closed = true;
                s.demoWake.notify_all();
            }
            demo.join();
        }
    };
    {
        Release release{s, demo};
        s.Loop();
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

void SdlWindow::Attach(const uint8_t* vram, const uint8_t* dac) {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->vram = vram;
    s_->dac = dac;
}

void SdlWindow::SetGraphicsMode(bool on) {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->graphics = on;
    ++s_->generation;
    s_->Publish();
    s_->frameReady.notify_one();
}

uint64_t SdlWindow::RefreshCount() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    return s_->RefreshNow();
}

void SdlWindow::WaitForRefresh() {
    std::unique_lock lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->SleepUntil(lock, s_->RefreshTime(s_->RefreshNow() + 1));
    s_->Publish();
}

void SdlWindow::FrameCopied() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->Publish();
}

bool SdlWindow::KeyWaiting() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    return !s_->keys.empty();
}

uint8_t SdlWindow::TakeKey() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    if (s_->keys.empty()) return 0;
    const uint8_t code = s_->keys.front();
    s_->keys.pop_front();
    return code;
}

void SdlWindow::Wait(uint32_t ms) {
    std::unique_lock lock(s_->mutex);
    s_->ThrowIfClosed();
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // The screen keeps being sampled at every refresh the wait spans.
    for (;;) {
        const auto next = s_->RefreshTime(s_->RefreshNow() + 1);
        if (next > end) break;
        s_->SleepUntil(lock, next);
        s_->Publish();
    }
    s_->SleepUntil(lock, end);
}

void SdlWindow::State::Loop() {
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (!HandleEvent(e)) return;
        const bool over = [this] {
            std::unique_lock lock(mutex);
            if (!redraw && !showOver && generation == drawnGeneration)
                frameReady.wait_for(lock, kEventPoll,
                                    [this] { return showOver || generation != drawnGeneration; });
            return showOver;
        }();
        // Vsync makes this wait for the monitor, which holds up only this thread.
        if (TakeNewPicture() || redraw) Draw();
        if (over) return;
    }
}

bool SdlWindow::State::MakeFrameTexture() {
    frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kWidth, kHeight);
    if (frame) SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    return frame != nullptr;
}

// False once the viewer has closed the window.
bool SdlWindow::State::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            redraw = true;
            return true;
        case SDL_RENDER_TARGETS_RESET:
            // The upscaled texture's contents are lost; every draw makes them anew.
            redraw = true;
            return true;
        case SDL_RENDER_DEVICE_RESET:
            // The textures themselves are lost.
            if (upscaled) SDL_DestroyTexture(upscaled);
            upscaled = nullptr;
            if (frame) SDL_DestroyTexture(frame);
            MakeFrameTexture();
            redraw = true;
            return true;
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT) != 0) {
                if (!e.key.repeat) ToggleFullscreen();
                return true;
            }
            const auto code = BiosKeyCode(k.sym, k.mod);
            if (!code) return true;
            std::lock_guard lock(mutex);
            if (keys.size() < kKeyQueueSize) keys.push_back(*code);
            return true;
        }
        default: return true;
    }
}

void SdlWindow::State::ToggleFullscreen() {
    const bool want = !fullscreen;
    if (SDL_SetWindowFullscreen(window, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    fullscreen = want;
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    redraw = true;
}

// Copies what the demo last published, if it changed since the last draw.
bool SdlWindow::State::TakeNewPicture() {
    std::lock_guard lock(mutex);
    if (generation == drawnGeneration) return false;
    drawnGeneration = generation;
    drawGraphics = graphics;
    drawVram = shownVram;
    drawDac = shownDac;
    return true;
}

void SdlWindow::State::EnsureUpscaled(int width, int height) {
    // The smallest whole multiple at least as large as the area on both axes,
    // so that the smoothing only ever shrinks.
    int m = std::max((width + kWidth - 1) / kWidth, (height + kHeight - 1) / kHeight);
    if (maxTextureWidth > 0) m = std::min(m, maxTextureWidth / kWidth);
    if (maxTextureHeight > 0) m = std::min(m, maxTextureHeight / kHeight);
    m = std::max(m, 1);
    if (upscaled && m == multiple) return;
    if (upscaled) SDL_DestroyTexture(upscaled);
    upscaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kWidth * m, kHeight * m);
    multiple = upscaled ? m : 0;
    if (upscaled) SDL_SetTextureScaleMode(upscaled, SDL_ScaleModeLinear);
}

void SdlWindow::State::UploadFrame() {
    uint32_t colours[256];
    for (int c = 0; c < 256; ++c) {
        colours[c] = 0xFF000000u | uint32_t{WidenDac(drawDac[c * 3u])} << 16 |
                     uint32_t{WidenDac(drawDac[c * 3u + 1])} << 8 |
                     uint32_t{WidenDac(drawDac[c * 3u + 2])};
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* src = drawVram.data() + y * kWidth;
        for (int x = 0; x < kWidth; ++x) row[x] = colours[src[x]];
    }
    SDL_UnlockTexture(frame);
}

void SdlWindow::State::Draw() {
    redraw = false;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    // The 4:3 area a VGA monitor gave 320 x 200, centred, black bars beside.
    int w = outW, h = outW * 3 / 4;
    if (h > outH) {
        h = outH;
        w = outH * 4 / 3;
    }
    const SDL_Rect area{(outW - w) / 2, (outH - h) / 2, w, h};
    const bool picture = drawGraphics && frame && w > 0 && h > 0;
    // Without render targets the frame goes straight to the area, unsmoothed.
    SDL_Texture* source = frame;
    if (picture) {
        UploadFrame();
        if (SDL_RenderTargetSupported(renderer)) EnsureUpscaled(w, h);
        if (upscaled && SDL_SetRenderTarget(renderer, upscaled) == 0) {
            SDL_RenderCopy(renderer, frame, nullptr, nullptr);
            SDL_SetRenderTarget(renderer, nullptr);
            source = upscaled;
        }
    }
    // Text mode, and the bars beside the picture, are black.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (picture) SDL_RenderCopy(renderer, source, nullptr, &area);
    SDL_RenderPresent(renderer);
}

}  // namespace quexal
