#include "platform/i_sdl_window.h"

#include <SDL.h>

#if defined(__linux__)
#include <pthread.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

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
// new frame arrives: about a refresh, since the demo takes a key only at its
// next frame anyway. A new frame wakes it at once.
constexpr auto kEventPoll = std::chrono::milliseconds(14);
// While the window is hidden nothing is drawn and the show stands still: the
// thread sleeps in SDL's event wait, looking up this often in case the show
// ended just as the window went.
constexpr int kHiddenPollMs = 250;

}  // namespace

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

bool IsSoftwareRasterizer(const std::string& glRenderer) {
    std::string name = glRenderer;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Mesa's llvmpipe, softpipe, swrast and OpenSWR; Apple's and Microsoft's
    // software renderers.
    for (const char* software :
         {"llvmpipe", "softpipe", "swrast", "swr ", "software", "basic render driver"})
        if (name.find(software) != std::string::npos) return true;
    return name == "swr";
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
    int windowedWidth = kOpenWidth, windowedHeight = kOpenHeight;  // before full screen
    // Scaling on the processor: the area's picture, copied as it is, in the
    // window's own pixel format where the scaler can pack it.
    bool onProcessor = false;
    uint32_t areaFormat = SDL_PIXELFORMAT_ABGR8888;
    SDL_Texture* area = nullptr;
    std::optional<PictureScaler> scaler;

    std::thread screenshotWriter;  // writes the last one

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
    // The show's clock: its time is the time since start, less the spans the
    // window spent hidden; while hidden it stands at hiddenAt - start.
    Clock::time_point start;
    bool hidden = false;
    Clock::time_point hiddenAt;

    // The demo's thread only.
    const uint8_t* vram = nullptr;
    const uint8_t* dac = nullptr;

    // The window's thread only: the picture being drawn.
    uint64_t drawnGeneration = UINT64_MAX;
    bool redraw = true;
    bool drawGraphics = false;
    std::array<uint8_t, kShownBytes> drawVram{};
    std::array<uint8_t, kDacBytes> drawDac{};
    bool windowHidden = false;  // what the window last said; hidden mirrors it
    // What the frame texture holds, so that only the rows that changed are
    // converted and sent again.
    bool uploaded = false;
    std::array<uint8_t, kShownBytes> uploadedVram{};
    std::array<uint8_t, kDacBytes> uploadedDac{};

    ~State() {
        if (screenshotWriter.joinable()) screenshotWriter.join();
        if (area) SDL_DestroyTexture(area);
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
    // Nanoseconds of the show's time.
    int64_t ShowNs() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   (hidden ? hiddenAt : Clock::now()) - start)
            .count();
    }
    uint64_t RefreshNow() const { return RefreshInProgress(ShowNs()); }
    // Until the show's time reaches ns, sleeping right through any span the
    // window spends hidden; throws ShowClosed as soon as the window closes.
    void SleepUntil(std::unique_lock<std::mutex>& lock, int64_t ns) {
        for (;;) {
            ThrowIfClosed();
            if (hidden) {
                demoWake.wait(lock, [this] { return closed || !hidden; });
                continue;
            }
            if (ShowNs() >= ns) return;
            demoWake.wait_until(lock, start + std::chrono::nanoseconds(ns),
                                [this] { return closed || hidden; });
        }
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
    SDL_Renderer* CreateRenderer() const;
    bool MakeFrameTexture();
    bool RasterizesOnProcessor() const;
    bool ChooseScaling(Scaling scaling);
    bool HandleEvent(const SDL_Event& e);
    void NoteVisibility();
    void ToggleFullscreen();
    void SaveScreenshot();
    bool TakeNewPicture();
    void Draw();
    SDL_Texture* ScaleOnRenderer(const PictureArea& to);
    SDL_Texture* ScaleOnProcessor(const PictureArea& to);
    void EnsureUpscaled(int width, int height);
    void UploadFrame();
    void Loop();
};

SdlWindow::SdlWindow(std::unique_ptr<State> state) : s_(std::move(state)) {}
SdlWindow::~SdlWindow() = default;

std::unique_ptr<SdlWindow> SdlWindow::Open(std::string& error, Scaling scaling) {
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
        s->renderer = s->CreateRenderer();
    }
    if (!s->renderer || !s->MakeFrameTexture() || !s->ChooseScaling(scaling)) {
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
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "demo");  // for profilers and the benchmark
#endif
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
    s_->SleepUntil(lock, RefreshStartNs(s_->RefreshNow() + 1));
    s_->Publish();
}

void SdlWindow::FrameCopied(int32_t) {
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
    const int64_t end = s_->ShowNs() + int64_t{ms} * 1'000'000;
    // The screen keeps being sampled at every refresh the wait spans.
    for (;;) {
        const int64_t next = RefreshStartNs(s_->RefreshNow() + 1);
        if (next > end) break;
        s_->SleepUntil(lock, next);
        s_->Publish();
    }
    s_->SleepUntil(lock, end);
}

void SdlWindow::State::Loop() {
    for (;;) {
        SDL_Event e;
        if (windowHidden && SDL_WaitEventTimeout(&e, kHiddenPollMs) && !HandleEvent(e)) return;
        while (SDL_PollEvent(&e))
            if (!HandleEvent(e)) return;
        const bool over = [this] {
            std::unique_lock lock(mutex);
            if (!windowHidden && !redraw && !showOver && generation == drawnGeneration)
                frameReady.wait_for(lock, kEventPoll,
                                    [this] { return showOver || generation != drawnGeneration; });
            return showOver;
        }();
        // Vsync makes this wait for the monitor, which holds up only this thread.
        if (!windowHidden && (TakeNewPicture() || redraw)) Draw();
        if (over) return;
    }
}

bool SdlWindow::State::MakeFrameTexture() {
    frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                              kWidth, kHeight);
    uploaded = false;
    if (!frame) return false;
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
    return true;
}

SDL_Renderer* SdlWindow::State::CreateRenderer() const {
    SDL_Renderer* r = SDL_CreateRenderer(
        window, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    return r ? r : SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
}

bool SdlWindow::State::RasterizesOnProcessor() const {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (!SDL_GL_GetCurrentContext()) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    return name && IsSoftwareRasterizer(reinterpret_cast<const char*>(name));
}

// A GL rasterizer on the processor spends several cores on the two passes
// over the window's pixels. The processor's own scaling passes once, and
// SDL's software renderer then copies the picture straight into the window's
// framebuffer, which the display reads from shared memory.
bool SdlWindow::State::ChooseScaling(Scaling scaling) {
    onProcessor =
        scaling == Scaling::kProcessor || (scaling == Scaling::kChosen && RasterizesOnProcessor());
    SDL_RendererInfo info;
    if (!onProcessor ||
        (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0))
        return true;
    // A window has one renderer at a time.
    SDL_DestroyTexture(frame);
    frame = nullptr;
    SDL_DestroyRenderer(renderer);
    // SDL's own framebuffer for the window, not one drawn through GL again;
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    // Without it, the processor's picture goes through the first renderer.
    if (!renderer) renderer = CreateRenderer();
    if (!renderer) return false;
    const uint32_t format = SDL_GetWindowPixelFormat(window);
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ||
        format == SDL_PIXELFORMAT_BGR888)
        areaFormat = format;
    return MakeFrameTexture();
}

// False once the viewer has closed the window.
bool SdlWindow::State::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            NoteVisibility();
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
            if (area) SDL_DestroyTexture(area);
            area = nullptr;
            if (frame) SDL_DestroyTexture(frame);
            MakeFrameTexture();
            redraw = true;
            return true;
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            switch (WindowKeyFor(k.sym, k.mod)) {
                case WindowKey::kToggleFullscreen:
                    if (!e.key.repeat) ToggleFullscreen();
                    return true;
                case WindowKey::kScreenshot:
                    if (!e.key.repeat) SaveScreenshot();
                    return true;
                case WindowKey::kNone: break;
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

// Minimised (iconified) or unmapped, the window shows nothing: the show's
// clock stops, and the demo's thread sleeps in its next wait until the window
// shows again, so that the show takes up where the viewer left it.
void SdlWindow::State::NoteVisibility() {
    const bool now = (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
    if (now == windowHidden) return;
    windowHidden = now;
    std::lock_guard lock(mutex);
    if (now) {
        hiddenAt = Clock::now();
    } else {
        start += Clock::now() - hiddenAt;
    }
    hidden = now;
    demoWake.notify_all();
}

// Full screen goes through the window manager, which resizes the window and
// says so. With none (a bare X server), nothing resizes it, yet SDL takes it
// for the screen's size from then on: back in a window, SDL is told the size
// the window had, which is again the size it has.
void SdlWindow::State::ToggleFullscreen() {
    const bool want = !fullscreen;
    if (want) SDL_GetWindowSize(window, &windowedWidth, &windowedHeight);
    if (SDL_SetWindowFullscreen(window, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    if (!want) SDL_SetWindowSize(window, windowedWidth, windowedHeight);
    fullscreen = want;
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    redraw = true;
}

// What the window shows now, in the current folder; text mode shows black.
// Saved in a thread of its own, so that the window does not pause; a
// screenshot that cannot be saved says so, and the show goes on.
void SdlWindow::State::SaveScreenshot() {
    if (screenshotWriter.joinable()) screenshotWriter.join();
    // A current folder that has been removed has no name: "." then, and the
    // message names the file relative to it.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) folder = ".";
    struct Shot {
        std::array<uint8_t, kShownBytes> vram{};
        std::array<uint8_t, kDacBytes> dac{};
    };
    auto shot = std::make_unique<Shot>();
    if (drawGraphics) {
        shot->vram = drawVram;
        shot->dac = drawDac;
    }
    screenshotWriter = std::thread([shot = std::move(shot), folder = std::move(folder)] {
        const std::string line =
            quexal::SaveScreenshot(folder, shot->vram.data(), shot->dac.data());
        std::fprintf(stderr, "%s\n", line.c_str());
    });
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
    int m = UpscaleMultiple(width, height);
    if (maxTextureWidth > 0) m = std::min(m, maxTextureWidth / kWidth);
    if (maxTextureHeight > 0) m = std::min(m, maxTextureHeight / kHeight);
    m = std::max(m, 1);
    if (upscaled && m == multiple) return;
    if (upscaled) SDL_DestroyTexture(upscaled);
    upscaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kWidth * m, kHeight * m);
    multiple = upscaled ? m : 0;
    if (!upscaled) return;
    SDL_SetTextureScaleMode(upscaled, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(upscaled, SDL_BLENDMODE_NONE);
}

// Sends the frame texture the rows that differ from what it holds; all of
// them once the DAC changed.
void SdlWindow::State::UploadFrame() {
    int first = 0, last = kHeight - 1;
    if (uploaded && uploadedDac == drawDac) {
        const auto same = [this](int row) {
            return std::memcmp(uploadedVram.data() + row * kWidth, drawVram.data() + row * kWidth,
                               kWidth) == 0;
        };
        while (first < kHeight && same(first)) ++first;
        if (first == kHeight) return;
        while (same(last)) --last;
    }
    const SDL_Rect rows{0, first, kWidth, last - first + 1};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame, &rows, &pixels, &pitch) != 0) return;
    FramePixels(drawVram.data(), drawDac.data(), first, rows.h, static_cast<uint8_t*>(pixels),
                static_cast<size_t>(pitch));
    SDL_UnlockTexture(frame);
    uploaded = true;
    std::memcpy(uploadedVram.data() + first * kWidth, drawVram.data() + first * kWidth,
                static_cast<size_t>(rows.h) * kWidth);
    uploadedDac = drawDac;
}

// The frame enlarged into the render target, which the last copy smooths
// down to the area; without render targets, the frame itself, unsmoothed.
SDL_Texture* SdlWindow::State::ScaleOnRenderer(const PictureArea& to) {
    if (!frame) return nullptr;
    UploadFrame();
    if (SDL_RenderTargetSupported(renderer)) EnsureUpscaled(to.width, to.height);
    if (!upscaled || SDL_SetRenderTarget(renderer, upscaled) != 0) return frame;
    SDL_RenderCopy(renderer, frame, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    return upscaled;
}

// The area's finished picture; null if no texture of its size can be had.
SDL_Texture* SdlWindow::State::ScaleOnProcessor(const PictureArea& to) {
    if (!scaler || scaler->Width() != to.width || scaler->Height() != to.height) {
        if (area) SDL_DestroyTexture(area);
        area = SDL_CreateTexture(renderer, areaFormat, SDL_TEXTUREACCESS_STREAMING, to.width,
                                 to.height);
        if (!area) return nullptr;
        SDL_SetTextureScaleMode(area, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(area, SDL_BLENDMODE_NONE);
        const bool redHigh =
            areaFormat == SDL_PIXELFORMAT_RGB888 || areaFormat == SDL_PIXELFORMAT_ARGB8888;
        scaler.emplace(
            to.width, to.height,
            redHigh ? PictureScaler::Packing::kRedHigh : PictureScaler::Packing::kRedLow);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(area, nullptr, &pixels, &pitch) != 0) return nullptr;
    scaler->Scale(drawVram.data(), drawDac.data(), static_cast<uint32_t*>(pixels),
                  static_cast<size_t>(pitch) / sizeof(uint32_t));
    SDL_UnlockTexture(area);
    return area;
}

void SdlWindow::State::Draw() {
    redraw = false;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const PictureArea to = PictureAreaIn(outW, outH);
    SDL_Texture* source = nullptr;
    if (drawGraphics && to.width > 0 && to.height > 0) {
        if (onProcessor) source = ScaleOnProcessor(to);
        if (!source) source = ScaleOnRenderer(to);
    }
    // Text mode, and the bars beside the picture, are black. On the
    // processor's path only the bars are filled: the copy covers the rest.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (source && source == area) {
        const SDL_Rect bars[] = {{0, 0, outW, to.y},
                                 {0, to.y + to.height, outW, outH - to.y - to.height},
                                 {0, to.y, to.x, to.height},
                                 {to.x + to.width, to.y, outW - to.x - to.width, to.height}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer, &bar);
    } else {
        SDL_RenderClear(renderer);
    }
    const SDL_Rect dst{to.x, to.y, to.width, to.height};
    if (source) SDL_RenderCopy(renderer, source, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

}  // namespace quexal
