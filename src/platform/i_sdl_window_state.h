// The SDL window's state, shared by the files that run it: i_sdl_window.cpp
// (the two threads, events, the show's clock) and i_sdl_drawing.cpp (the
// renderer and the picture). Only these include it.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/i_sdl_window.h"
#include "platform/key_queue.h"

namespace quexal {

using Clock = std::chrono::steady_clock;

struct SdlWindow::State {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;
    static constexpr size_t kShownBytes = 64000;
    static constexpr size_t kDacBytes = 768;
    static constexpr int kOpenWidth = 960;
    static constexpr int kOpenHeight = 720;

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
    KeyQueue keys;
    // The show's clock: its time is the time since start, less the spans it
    // stood, the window hidden or the player paused; standing, it reads
    // stoppedAt - start.
    Clock::time_point start;
    bool hidden = false;
    bool paused = false;
    Clock::time_point stoppedAt;
    // The player's commands for the demo's thread, oldest first; replaying
    // from when it takes one until the picture it sought is published.
    std::deque<PlayerCommand> commands;
    bool replaying = false;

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
    bool viewerPaused = false;  // paused mirrors it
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
    bool Stopped() const { return hidden || paused; }
    // Nanoseconds of the show's time.
    int64_t ShowNs() const {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   (Stopped() ? stoppedAt : Clock::now()) - start)
            .count();
    }
    uint64_t RefreshNow() const { return RefreshInProgress(ShowNs()); }
    // Until the show's time reaches ns, sleeping right through any span the
    // clock stands; throws ShowClosed as soon as the window closes. With
    // forCommands, returns false as soon as a player's command waits.
    bool SleepUntil(std::unique_lock<std::mutex>& lock, int64_t ns, bool forCommands = false) {
        const auto commanded = [this, forCommands] { return forCommands && !commands.empty(); };
        for (;;) {
            ThrowIfClosed();
            if (commanded()) return false;
            if (Stopped()) {
                demoWake.wait(lock, [&] { return closed || !Stopped() || commanded(); });
                continue;
            }
            if (ShowNs() >= ns) return true;
            demoWake.wait_until(lock, start + std::chrono::nanoseconds(ns),
                                [&] { return closed || Stopped() || commanded(); });
        }
    }
    // Window side too: hidden or paused (flag) set to value, the clock
    // stopped or started again accordingly.
    void SetStop(bool& flag, bool value) {
        const bool before = Stopped();
        flag = value;
        if (!before && Stopped()) stoppedAt = Clock::now();
        if (before && !Stopped()) start += Clock::now() - stoppedAt;
        demoWake.notify_all();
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
    void TogglePause();
    void SendCommand(WindowKey key);
    bool AwaitingPicture();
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

}  // namespace quexal
