// The SDL window's life: the demo's thread and the window's, the show's clock
// that stops while the window is hidden, the events, the keys and screenshots.
#include "backends/sdl/sdl_window.h"

#include <SDL.h>

#if defined(__linux__)
#include <pthread.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "backends/sdl/sdl_window_icon.h"
#include "backends/sdl/sdl_window_state.h"
#include "picture/output_file.h"
#include "player/show_time.h"

namespace quexal {

namespace {

// The window's thread looks at SDL's events at least this often while no
// new frame arrives: about a refresh, since the demo takes a key only at its
// next frame anyway. A new frame wakes it at once.
constexpr auto kEventPoll = std::chrono::milliseconds(14);
// While the window is hidden nothing is drawn and the show stands still: the
// thread sleeps in SDL's event wait, looking up this often in case the show
// ended just as the window went.
constexpr int kHiddenPollMs = 250;
// How long a closed window waits for the demo's thread to end: it takes one
// frame at most, unless it is held in a call to the system that does not
// return (a file on a hung network share, say).
constexpr auto kDemoEndLimit = std::chrono::seconds(2);
// Paused, the show cannot end by itself, and what wakes the window comes as
// an event (a key, a close) or while a seek is awaited, which polls as play
// does: the event wait can be long.
constexpr int kPausedPollMs = 1000;

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// Wayland's client library prints a line of its own when it cannot even look
// for a compositor (no XDG_RUNTIME_DIR, as under su or over ssh); SDL is then
// left to try its other drivers, unless the viewer named drivers themselves.
void SkipUnreachableWayland() {
    if (Set("SDL_VIDEODRIVER") || Set("XDG_RUNTIME_DIR") ||
        (Set("WAYLAND_DISPLAY") && std::getenv("WAYLAND_DISPLAY")[0] == '/'))
        return;
    std::string drivers;
    for (int d = 0; d < SDL_GetNumVideoDrivers(); ++d) {
        const char* name = SDL_GetVideoDriver(d);
        if (!name || std::strcmp(name, "wayland") == 0) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    // Over an empty SDL_VIDEODRIVER too, which SDL takes for "any driver".
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
}

void SetIcon(SDL_Window* window) {
    const int side = kWindowIcon.size;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(kWindowIcon.rgba), side, side, 32, side * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;  // the window manager's own icon then
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

int64_t RefreshStartNs(uint64_t refresh) {
    return static_cast<int64_t>(RefreshBeginsAtNs(refresh));
}

uint64_t RefreshInProgress(int64_t ns) {
    return ns <= 0 ? 0 : RefreshAtNs(static_cast<uint64_t>(ns));
}

SdlWindow::SdlWindow(std::unique_ptr<State> state) : s_(std::move(state)) {}
SdlWindow::~SdlWindow() = default;

std::unique_ptr<SdlWindow> SdlWindow::Open(std::string& error, Scaling scaling) {
    SkipUnreachableWayland();
    // With no display SDL fails, or falls back on drivers that draw nowhere.
    const bool noDisplayNamed = !Set("DISPLAY") && !Set("WAYLAND_DISPLAY");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = noDisplayNamed ? kNoDisplay : SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    // SDL makes SIGINT and SIGTERM a quit, which ends the show in order; the
    // other ending signals take a screenshot's unfinished files with them.
    RemoveUnfinishedOutputsOn({SIGHUP, SIGQUIT, SIGPIPE});
    auto s = std::make_unique<State>();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = noDisplayNamed ? std::string(kNoDisplay)
                               : std::string("no display to show it on (SDL offers only its ") +
                                     driver + " driver)";
        return nullptr;
    }
    s->window = SDL_CreateWindow("QUEXAL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 State::kOpenWidth, State::kOpenHeight,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (s->window) {
        SDL_SetWindowMinimumSize(s->window, kScreenWidth, kScreenHeight * 6 / 5);
        SetIcon(s->window);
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
    s->lastMotion = Clock::now();
    return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(s)));
}

void SdlWindow::EnterFullscreen() {
    if (!s_->fullscreen) s_->ToggleFullscreen();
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
            std::unique_lock lock(s.mutex);
            s.closed = true;
            s.demoWake.notify_all();
            // A thread held in the system cannot be joined, nor its show
            // unwound: the program ends without it, as the viewer asked.
            if (!s.frameReady.wait_for(lock, kDemoEndLimit, [this] { return s.showOver; })) {
                std::fputs(
                    "quexal: the show is held up in a call to the system; ending without it\n",
                    stderr);
                RemoveUnfinishedOutputs();
                std::_Exit(0);
            }
            lock.unlock();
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

void SdlWindow::ShowCrt(bool on) {
    if (s_->crt != on) s_->ToggleCrt();
}

void SdlWindow::Attach(const uint8_t* vram, const uint8_t* dac) {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->vram = vram;
    s_->dac = dac;
}

// Never throws: a scene's frames give the block back as they unwind.
bool SdlWindow::MoveVideoMemory(const uint8_t* vram) {
    std::lock_guard lock(s_->mutex);
    s_->vram = vram;
    return true;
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
    s_->PublishCopy();
    return s_->RefreshNow();
}

// The screen is sampled as a wait begins: nothing changes it while the demo
// sleeps, so that is what every refresh the wait spans shows, and the frame
// copied before the wait is compared once, there.
void SdlWindow::WaitForRefresh() {
    std::unique_lock lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->Publish();
    s_->SleepUntil(lock, RefreshStartNs(s_->RefreshNow() + 1));
}

// A copy is sampled at the show's next call, usually the wait for the next
// refresh, once the demo has composed the frame after it.
void SdlWindow::FrameCopied(int32_t) {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->copyUnsampled = true;
}

bool SdlWindow::KeyWaiting() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->PublishCopy();
    return !s_->keys.Empty();
}

uint8_t SdlWindow::TakeKey() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->PublishCopy();
    return s_->keys.Take();
}

void SdlWindow::Wait(uint32_t ms) {
    std::unique_lock lock(s_->mutex);
    s_->ThrowIfClosed();
    const int64_t end = s_->ShowNs() + int64_t{ms} * 1'000'000;
    s_->Publish();
    s_->SleepUntil(lock, end);
}

int64_t SdlWindow::ShowTime() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->PublishCopy();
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
    s_->Publish();  // sampled as the wait begins, as in WaitForRefresh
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
        HideIdleCursor();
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
            DropLookTextures();
            if (upscaled) SDL_DestroyTexture(upscaled);
            upscaled = nullptr;
            if (area) SDL_DestroyTexture(area);
            area = nullptr;
            if (frame) SDL_DestroyTexture(frame);
            MakeFrameTexture();
            redraw = true;
            return true;
        case SDL_MOUSEMOTION:
            lastMotion = Clock::now();
            if (!cursorShown) SDL_ShowCursor(SDL_ENABLE);
            cursorShown = true;
            return true;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT && e.button.clicks == 2) ToggleFullscreen();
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
                case WindowKey::kToggleCrt:
                    if (!e.key.repeat) ToggleCrt();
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
    redraw = true;
}

// In a window or on the full screen alike, a cursor over the picture is in
// the way once the viewer has stopped moving the mouse.
void SdlWindow::State::HideIdleCursor() {
    if (cursorShown && Clock::now() - lastMotion >= kCursorIdle) {
        SDL_ShowCursor(SDL_DISABLE);
        cursorShown = false;
    }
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
        std::array<uint8_t, kFrameBytes> vram{};
        std::array<uint8_t, kDacBytes> dac{};
        std::optional<CrtLook> look;
    };
    auto shot = std::make_unique<Shot>();
    if (drawGraphics) {
        std::memcpy(shot->vram.data(), drawVram.data(), kFrameBytes);
        shot->dac = drawDac;
    }
    if (crt) shot->look.emplace();
    screenshotWriter = std::thread([shot = std::move(shot), folder = std::move(folder)] {
        const std::string line = quexal::SaveScreenshot(folder, shot->vram.data(), shot->dac.data(),
                                                        shot->look ? &*shot->look : nullptr);
        std::fprintf(stderr, "%s\n", line.c_str());
    });
}

// Copies what the demo published since the last draw: the rows that changed.
bool SdlWindow::State::TakeNewPicture() {
    std::lock_guard lock(mutex);
    if (generation == drawnGeneration) return false;
    drawnGeneration = generation;
    drawGraphics = graphics;
    if (changedFirst == 0 && changedLast == kScreenHeight - 1) {
        std::swap(drawVram.bytes, shownVram);
        shownBehind = true;
    } else if (changedFirst <= changedLast) {
        const size_t at = static_cast<size_t>(changedFirst) * kScreenWidth;
        std::memcpy(drawVram.data() + at, shownVram + at,
                    static_cast<size_t>(changedLast - changedFirst + 1) * kScreenWidth);
    }
    if (changedFirst <= changedLast) {
        staleFirst = std::min(staleFirst, changedFirst);
        staleLast = std::max(staleLast, changedLast);
    }
    if (dacChanged) drawDac = shownDac;
    staleDac = staleDac || dacChanged;
    changedFirst = kScreenHeight;
    changedLast = -1;
    dacChanged = false;
    return true;
}

}  // namespace quexal
