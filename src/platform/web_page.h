// The show on a web page. The demo keeps its blocking frame loop: each wait
// for a refresh sleeps through Asyncify, which hands the browser its turn
// (drawing, keys) until the demo's clock is due. That clock is the headless
// display's, 70.086 refreshes a second counted from the show's start, so a
// refresh number means the same here as in a capture; it is held to the
// browser's clock, and a show that fell behind (a busy machine) plays its
// frames without sleeping until it is on time again. The page draws what the
// screen shows on its own animation frames, dropping or repeating frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/headless.h"
#include "platform/key_queue.h"
#include "platform/platform.h"

namespace quexal {

// Where the show stands, for the page's script and its tests; read from the
// module's memory, 32-bit fields in this order.
struct PageState {
    int32_t step = 0;      // 0 before the first scene, 1..18, then the farewell's
    int32_t loop = -1;     // Loop when the frame on screen was copied, -1 for none
    uint32_t refresh = 0;  // the refresh in progress, 0 when the show begins
    uint32_t copies = 0;   // frames copied to video memory since the show began
    int32_t graphics = 0;  // 1 in mode 13h
    int32_t playing = 0;   // 1 from the show's start to its return
    int32_t shows = 0;     // shows begun since the page loaded
    const char* scene = "";
    // The demo's own time between its sleeps, in microseconds: in all since
    // the show began, and the longest stretch.
    double computeUs = 0;
    double slowestUs = 0;
};

// A refresh kept for the tests: what the screen showed when it ended, as the
// capture tool writes it raw (black before mode 13h and after text mode).
struct GrabbedRefresh {
    uint64_t refresh = 0;
    std::array<uint8_t, 64000 + 768> raw{};        // indices, then DAC components 0..63
    std::array<uint8_t, 320 * 200 * 4> picture{};  // the same as the canvas draws it, RGBA
};

// The most refreshes a page keeps: each takes 320 KB of the module's memory,
// which never grows.
constexpr size_t kMostGrabs = 8;

class WebPage final : public Platform {
public:
    // grabs: the refreshes to keep (none outside tests); the first kMostGrabs
    // distinct ones are kept, their memory taken at once.
    explicit WebPage(std::vector<uint64_t> grabs = {});

    // A new show's clock starts now at refresh 0; then the show's end.
    void BeginShow();
    void EndShow();

    // A key from the page, as ReadKey gives it; dropped when no show plays
    // or the queue is full.
    void QueueKey(uint8_t code);

    // What the screen shows, 320 x 200 RGBA through the DAC (black in text
    // mode); null when nothing changed since the last call.
    const uint8_t* NewPicture();

    const PageState& State() const { return state_; }
    const GrabbedRefresh* Grabbed(uint64_t refresh) const;

    void Attach(const uint8_t* vram, const uint8_t* dac) override;
    void SetGraphicsMode(bool on) override;
    uint64_t RefreshCount() override;
    void WaitForRefresh() override;
    void StepBegins(int step, const char* scene) override;
    void FrameCopied(int32_t loop) override;
    bool KeyWaiting() override;
    uint8_t TakeKey() override;
    void Wait(uint32_t ms) override;

private:
    void Record(const RefreshRecord& r);
    void KeepPace();
    void Changed();

    std::optional<HeadlessDisplay> clock_;
    double startMs_ = 0;  // the browser's time when refresh 0 began
    double wokeMs_ = 0;   // the browser's time when the demo last woke
    KeyQueue keys_;
    const uint8_t* vram_ = nullptr;
    const uint8_t* dac_ = nullptr;
    PageState state_;
    uint64_t generation_ = 0;  // counts the moments the screen may have changed
    uint64_t drawnGeneration_ = UINT64_MAX;
    std::vector<uint8_t> picture_ = std::vector<uint8_t>(320 * 200 * 4);
    std::vector<uint64_t> grabs_;
    std::vector<GrabbedRefresh> grabbed_;
};

// 320 x 200 indices through a DAC of 6-bit components into RGBA, opaque, as
// a canvas's ImageData holds it.
void DrawThroughDac(const uint8_t* vram, const uint8_t* dac, uint8_t* rgba);

}  // namespace quexal
