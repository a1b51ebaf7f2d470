// The SDL window's state, shared by the files that run it: sdl_window.cpp
// (the two threads, events, the show's clock) and sdl_drawing.cpp (the
// renderer and the picture). Only these include it.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_clock.h"
#include "backends/sdl/sdl_drawing.h"
#include "backends/sdl/sdl_keys.h"
#include "backends/sdl/sdl_screenshot.h"
#include "backends/sdl/sdl_window.h"
#include "picture/crt_look.h"
#include "picture/picture_scaler.h"
#include "platform/geometry.h"
#include "platform/key_queue.h"

namespace quexal {

using Clock = std::chrono::steady_clock;

// One of the window's two frames of palette indices, by where it is.
struct FrameAt {
    uint8_t* bytes;
    uint8_t* data() const { return bytes; }
};

struct SdlWindow::State {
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
    Clock::time_point lastMotion;  // of the mouse; the cursor hides kCursorIdle after
    bool cursorShown = true;
    // Scaling on the processor: the area's picture, copied as it is, in the
    // window's own pixel format where the scaler can pack it.
    bool onProcessor = false;
    uint32_t areaFormat = SDL_PIXELFORMAT_ABGR8888;
    SDL_Texture* area = nullptr;
    std::optional<PictureScaler> scaler;
    int areaWidth = 0, areaHeight = 0;  // of area
    // The monitor's look, on from the start with --crt, toggled by C: the
    // reference's layers for the area's size; on the GPU the picture through
    // upscaled (upscaledColumns x multiple), then the overlay multiplied and
    // the glow added.
    bool crt = false;
    std::optional<CrtPicture> crtPicture;
    int upscaledColumns = 0;
    SDL_Texture* overlay = nullptr;
    SDL_Texture* glow = nullptr;
    std::vector<uint32_t> glowPixels;

    std::thread screenshotWriter;  // writes the last one

    // Shared by both threads, under mutex.
    std::mutex mutex;
    std::condition_variable demoWake;    // ends the demo's sleeps when the window closes
    std::condition_variable frameReady;  // wakes the window's thread for a new frame
    bool closed = false;
    bool showOver = false;
    uint64_t generation = 0;  // counts the changes of what the screen shows
    bool graphics = false;
    // The two frames: the last published (shownVram) and the one drawn
    // (drawVram). A picture that changed in every row is taken by swapping
    // them; shownVram then holds an older picture (shownBehind) until the
    // next sample, which compares with drawVram and copies every row.
    std::array<uint8_t, kFrameBytes> frames[2]{};
    uint8_t* shownVram = frames[0].data();
    bool shownBehind = false;
    std::array<uint8_t, kDacBytes> shownDac{};
    // What changed in shownVram and shownDac since the window's thread last
    // took them: rows changedFirst..changedLast (none while first > last).
    int changedFirst = kScreenHeight, changedLast = -1;
    bool dacChanged = false;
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
    bool copyUnsampled = false;  // a frame was copied since the last sample

    // The window's thread only: the picture being drawn.
    uint64_t drawnGeneration = UINT64_MAX;
    bool redraw = true;
    bool drawGraphics = false;
    FrameAt drawVram{frames[1].data()};  // moved under mutex, by this thread
    std::array<uint8_t, kDacBytes> drawDac{};
    bool windowHidden = false;  // what the window last said; hidden mirrors it
    bool viewerPaused = false;  // paused mirrors it
    // What the frame texture lacks of drawVram and drawDac, so that only the
    // rows that changed are converted and sent again: rows
    // staleFirst..staleLast (none while first > last), all of them while
    // !uploaded or once the DAC changed.
    bool uploaded = false;
    int staleFirst = kScreenHeight, staleLast = -1;
    bool staleDac = false;

    ~State() {
        if (screenshotWriter.joinable()) screenshotWriter.join();
        DropLookTextures();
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
    // A frame copied since the last sample is sampled now, at the show's
    // first call after the copy, unless that call is a wait, which samples
    // anyway.
    void PublishCopy() {
        if (copyUnsampled) Publish();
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
    // Samples the screen: what changed since the last sample is copied for
    // the window's thread, row by row, and wakes it. The screen is compared
    // once per sample, in the same pass that copies the rows that differ.
    void Publish() {
        copyUnsampled = false;
        if (!vram) return;
        const bool dacSame = std::memcmp(shownDac.data(), dac, kDacBytes) == 0;
        const uint8_t* published = shownBehind ? drawVram.data() : shownVram;
        int first = kScreenHeight, last = -1;
        for (int row = 0; row < kScreenHeight; ++row) {
            const size_t at = static_cast<size_t>(row) * kScreenWidth;
            const bool same = std::memcmp(published + at, vram + at, kScreenWidth) == 0;
            if (!same || shownBehind) std::memcpy(shownVram + at, vram + at, kScreenWidth);
            if (same) continue;
            first = std::min(first, row);
            last = row;
        }
        shownBehind = false;
        if (dacSame && last < 0) return;
        if (!dacSame) std::memcpy(shownDac.data(), dac, kDacBytes);
        changedFirst = std::min(changedFirst, first);
        changedLast = std::max(changedLast, last);
        dacChanged = dacChanged || !dacSame;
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
    void HideIdleCursor();
    void TogglePause();
    void SendCommand(WindowKey key);
    bool AwaitingPicture();
    void ToggleFullscreen();
    void ToggleCrt();
    void DropLookTextures();
    CrtPicture& LookFor(const PictureArea& to, CrtPicture::Packing packing);
    bool EnsureArea(const PictureArea& to);
    SDL_Texture* LookOnProcessor(const PictureArea& to);
    void DrawLookLayers(const PictureArea& to);
    void SaveScreenshot();
    bool TakeNewPicture();
    void Draw();
    SDL_Texture* ScaleOnRenderer(const PictureArea& to);
    SDL_Texture* ScaleOnProcessor(const PictureArea& to);
    void EnsureUpscaled(int columnMultiple, int rowMultiple);
    void UploadFrame();
    void Loop();
};

}  // namespace quexal
