// The show on a web page, as the live display of a seekable show. The demo
// keeps its blocking frame loop: each wait sleeps through Asyncify, which
// hands the browser its turn (drawing, keys, the player's controls) until the
// show's clock is due or the viewer asks for something. The show's clock is
// the browser's, counted from refresh 0 at 70.086 refreshes a second, and it
// stands while the viewer pauses; a refresh number means the same here as in
// a capture. The page draws what the screen shows on its own animation
// frames, dropping or repeating frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/geometry.h"
#include "platform/key_queue.h"
#include "player/seekable_show.h"

namespace quexal {

// Where the show stands, for the page's script and its tests; read from the
// module's memory, fields in this order (32-bit, then the doubles).
struct PageState {
    int32_t step = 0;      // 0 before the first scene, 1..18, then the farewell's
    int32_t loop = -1;     // Loop when the frame on screen was copied, -1 for none
    uint32_t refresh = 0;  // the refresh on screen, 0 when the show begins
    uint32_t copies = 0;   // frames copied to video memory and shown since the show began
    int32_t graphics = 0;  // 1 in mode 13h
    int32_t playing = 0;   // 1 from the show's start to its return
    int32_t shows = 0;     // shows begun since the page loaded
    const char* scene = "";
    // The demo's own time between its sleeps, in microseconds: in all since
    // the show began, and the longest stretch.
    double computeUs = 0;
    double slowestUs = 0;
    // The last seek, from the viewer's asking (or the show's start) to its
    // frame on screen, in microseconds; seeks done since the show began.
    double seekUs = 0;
    int32_t seeks = 0;
    int32_t paused = 0;  // 1 while the viewer pauses
    uint32_t seed = 0;
    int32_t outlines = 0;  // outlines worked out since the page loaded
};

// The show's length and chapters for the timeline, in the module's memory:
// refreshes, then the first refresh of each step 1..19 (kNoStep for a step
// the show never reaches).
struct PageOutline {
    uint32_t refreshes = 0;
    std::array<uint32_t, kLastNamedStep> stepStarts{};
};
inline constexpr uint32_t kNoStep = UINT32_MAX;

// A refresh kept for the tests: what the screen showed when it ended, as the
// capture tool writes it raw (black before mode 13h and after text mode).
struct GrabbedRefresh {
    uint64_t refresh = 0;
    std::array<uint8_t, kRefreshBytes> raw{};        // indices, then DAC components 0..63
    std::array<uint8_t, kFrameBytes * 4> picture{};  // the same as the canvas draws it, RGBA
};

// The most refreshes a page keeps: each takes 320 KB of the module's memory.
constexpr size_t kMostGrabs = 8;

class WebPage final : public LiveDisplay {
public:
    // grabs: the refreshes to keep (none outside tests); the first kMostGrabs
    // distinct ones are kept, their memory taken at once.
    explicit WebPage(std::vector<uint64_t> grabs = {});

    // A new show with this seed begins, its clock at refresh 0; then its end.
    void BeginShow(uint32_t seed);
    void EndShow();

    // A key from the page, as ReadKey gives it; dropped when no show plays
    // or the queue is full.
    void QueueKey(uint8_t code);
    // The viewer's pause, and what the player is asked besides: dropped when
    // no show plays, beyond a few waiting, and a step while playing on.
    void SetPaused(bool paused);
    void Ask(PlayerCommand command);
    // To refresh r of the show (the timeline).
    void AskFor(uint64_t refresh);

    // The outline of the show as it stood when it was last played from
    // refresh 0 (at a seek): its seed and its keys, all zero until asked for.
    // Worked out once asked for (a whole play of the show, which stops it for
    // a moment), and again at a seek after the keys have changed.
    const PageOutline& Outline() const { return outline_; }
    void WantOutline();

    // What the screen shows, 320 x 200 RGBA through the DAC (black in text
    // mode); null when nothing changed since the last call.
    const uint8_t* NewPicture();
    // Whether the screen may have changed since the last call to this or to
    // NewPicture: the page draws Screen() only then.
    bool TakeChange();
    // What the screen shows as the capture tool writes a refresh raw.
    const uint8_t* Screen();

    const PageState& State() const { return state_; }
    const GrabbedRefresh* Grabbed(uint64_t refresh) const;

    void Attach(const uint8_t* vram, const uint8_t* dac) override;
    void SetGraphicsMode(bool on) override;
    uint64_t RefreshCount() override;
    void WaitForRefresh() override {}  // the seekable show waits through WaitUntil
    void StepBegins(int step, const char* scene) override;
    void FrameCopied(int32_t loop) override;
    bool KeyWaiting() override;
    uint8_t TakeKey() override;
    void Wait(uint32_t) override {}

    int64_t ShowTime() override;
    void SetShowTime(int64_t ns) override;
    std::optional<PlayerCommand> WaitUntil(int64_t ns) override;
    uint64_t SoughtRefresh() override { return sought_; }
    void PlayBegins(uint32_t seed, const std::vector<ScriptedKey>& history) override;

private:
    void Record(uint64_t refresh);
    void ShowRefresh(uint64_t refresh);
    void Changed();
    void TellPage();
    void Wake();

    double startMs_ = 0;   // the browser's time when refresh 0 began
    double pausedNs_ = 0;  // the show's time where the pause holds it
    double wokeMs_ = 0;    // the browser's time when the demo last woke
    double askedMs_ = -1;  // the browser's time of a seek not yet on screen
    uint64_t shown_ = 0;   // the refresh on screen
    uint64_t sought_ = 0;  // where kToRefresh goes
    KeyQueue keys_;
    std::deque<PlayerCommand> commands_;
    const uint8_t* vram_ = nullptr;
    const uint8_t* dac_ = nullptr;
    PageState state_;
    uint64_t generation_ = 0;  // counts the moments the screen may have changed
    uint64_t drawnGeneration_ = UINT64_MAX;
    std::vector<uint8_t> picture_ = std::vector<uint8_t>(kFrameBytes * 4);
    std::array<uint8_t, kRefreshBytes> screen_{};
    std::vector<uint64_t> grabs_;
    std::vector<GrabbedRefresh> grabbed_;
    PageOutline outline_;
    bool wantOutline_ = false;
    uint32_t outlineSeed_ = 0;
    std::optional<std::vector<ScriptedKey>> outlineKeys_;  // the history outline_ is of
};

// 320 x 200 indices through a DAC of 6-bit components into RGBA, opaque, as
// a canvas's ImageData holds it.
void DrawThroughDac(const uint8_t* vram, const uint8_t* dac, uint8_t* rgba);

}  // namespace quexal
