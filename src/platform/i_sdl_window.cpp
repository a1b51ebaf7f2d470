// The SDL window's life: the demo's thread and the window's, the show's clock
// that stops while the window is hidden, the events, the keys and screenshots.
#include "platform/i_sdl_window.h"

#include <SDL.h>

#if defined(__linux__)
#include <pthread.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/i_sdl_window_state.h"

namespace quexal {

namespace {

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
// Paused, the show cannot end by itself, and what wakes the window comes as
// an event (a key, a close) or while a seek is awaited, which polls as play
// does: the event wait can be long.
constexpr int kPausedPollMs = 1000;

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
    s->window = SDL_CreateWindow("QUEXAL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 State::kOpenWidth, State::kOpenHeight,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (s->window) {
        SDL_SetWindowMinimumSize(s->window, State::kWidth, State::kHeight * 6 / 5);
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
    s_->replaying = false;  // a seek's picture comes with its mode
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
    return !s_->keys.Empty();
}

uint8_t SdlWindow::TakeKey() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    return s_->keys.Take();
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

int64_t SdlWindow::ShowTime() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    return s_->ShowNs();
}

void SdlWindow::SetShowTime(int64_t ns) {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->start = (s_->Stopped() ? s_->stoppedAt : Clock::now()) - std::chrono::nanoseconds(ns);
}

std::optional<PlayerCommand> SdlWindow::WaitUntil(int64_t end) {
    std::unique_lock lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->replaying = false;
    const auto take = [this] {
        const PlayerCommand command = s_->commands.front();
        s_->commands.pop_front();
        s_->replaying = true;
        return command;
    };
    for (;;) {
        const int64_t next = RefreshStartNs(s_->RefreshNow() + 1);
        if (next > end) break;
        if (!s_->SleepUntil(lock, next, true)) return take();
        s_->Publish();
    }
    if (!s_->SleepUntil(lock, end, true)) return take();
    return std::nullopt;
}

void SdlWindow::State::Loop() {
    for (;;) {
        SDL_Event e;
        // Hidden, or paused with no picture to come, the thread sleeps in
        // SDL's event wait.
        const bool idle = windowHidden || (viewerPaused && !AwaitingPicture());
        if (idle && SDL_WaitEventTimeout(&e, windowHidden ? kHiddenPollMs : kPausedPollMs) &&
            !HandleEvent(e))
            return;
        while (SDL_PollEvent(&e))
            if (!HandleEvent(e)) return;
        const bool over = [this, idle] {
            std::unique_lock lock(mutex);
            if (!idle && !redraw && !showOver && generation == drawnGeneration)
                frameReady.wait_for(lock, kEventPoll,
                                    [this] { return showOver || generation != drawnGeneration; });
            return showOver;
        }();
        // Vsync makes this wait for the monitor, which holds up only this thread.
        if (!windowHidden && (TakeNewPicture() || redraw)) Draw();
        if (over) return;
    }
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
            const WindowKey own = WindowKeyFor(k.sym, k.mod);
            switch (own) {
                case WindowKey::kToggleFullscreen:
                    if (!e.key.repeat) ToggleFullscreen();
                    return true;
                case WindowKey::kScreenshot:
                    if (!e.key.repeat) SaveScreenshot();
                    return true;
                case WindowKey::kTogglePause:
                    if (!e.key.repeat) TogglePause();
                    return true;
                case WindowKey::kNone: break;
                default: SendCommand(own); return true;
            }
            const auto code = BiosKeyCode(k.sym, k.mod);
            if (!code) return true;
            std::lock_guard lock(mutex);
            keys.Push(*code);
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
    SetStop(hidden, now);
}

// Paused, the show's clock stands as when the window is minimised, and both
// threads sleep; the window's title says so.
void SdlWindow::State::TogglePause() {
    viewerPaused = !viewerPaused;
    SDL_SetWindowTitle(window, viewerPaused ? "QUEXAL (paused)" : "QUEXAL");
    std::lock_guard lock(mutex);
    SetStop(paused, viewerPaused);
}

// Stepping is for a paused show. Commands given faster than the show is
// replayed (a key held down) are dropped beyond a few.
void SdlWindow::State::SendCommand(WindowKey key) {
    constexpr size_t kMostWaiting = 3;
    const auto command = PlayerCommandFor(key);
    if (!command) return;
    if ((key == WindowKey::kStepForward || key == WindowKey::kStepBack) && !viewerPaused) return;
    std::lock_guard lock(mutex);
    if (commands.size() >= kMostWaiting) return;
    commands.push_back(*command);
    demoWake.notify_all();
}

bool SdlWindow::State::AwaitingPicture() {
    std::lock_guard lock(mutex);
    return replaying || !commands.empty();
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

}  // namespace quexal
