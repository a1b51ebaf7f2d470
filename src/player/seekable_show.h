// The show as a player plays it: paused, stepped and sought like a video,
// and still the program itself. A position is a refresh number of one show,
// given by its seed and its key history (each key with the refresh at which
// it entered the demo's queue). To go to refresh R the show is unwound and
// played again from refresh 0 on a headless display's virtual clock, with the
// same seed and the keys taken up to R, as fast as the machine computes it;
// at R it is handed back to the live display and its clock. What is then on
// screen is what `quexal-capture --seed S --keys K` shows at R, and the show
// plays on as that capture does.
//
// The demo sees only the headless display, in live play too: the live
// display keeps the pace, shows the frames and hands over the viewer's keys,
// which enter the queue at the refresh that the show's next wait begins, and
// are recorded with it. The window uses this; the web page, whose waits
// sleep through emscripten's Asyncify, implements LiveDisplay the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backends/headless/headless.h"
#include "platform/platform.h"
#include "player/show_time.h"

namespace quexal {

// What one headless play of a show tells before it is shown: its length and
// where each of its steps begins.
struct ShowOutline {
    uint32_t seed = 0;
    bool keys = false;       // played with a key script
    uint64_t refreshes = 0;  // refreshes 0 .. refreshes - 1 show something
    // stepStarts[s] for s = 0..kLastNamedStep: where step s starts for a
    // viewer, the first refresh that shows a frame of its own (the refresh at
    // which it began still shows the step before's last frame, often under
    // the new scene's colours), or the refresh at which it began if it copied
    // no frame; nothing for a step that never began.
    std::vector<std::optional<uint64_t>> stepStarts;

    // The refresh a time names in this show, or nothing for a step it never
    // reaches.
    std::optional<uint64_t> RefreshOf(const ShowTime& time) const;
    // "the show with seed 1 has 7726 refreshes (110.2 s)", "... with seed 1
    // and these keys has ...".
    std::string Length() const;
};
ShowOutline OutlineShow(uint32_t seed, const std::vector<ScriptedKey>& keys);

// What the viewer asks of the player, besides pausing it (which the live
// display does alone: its clock stands, and the show with it).
enum class PlayerCommand {
    kStepForward,   // one refresh on
    kStepBack,      // one refresh back
    kForward,       // 5 s on
    kBack,          // 5 s back
    kNextStep,      // to the start of the next step of the sequence
    kPreviousStep,  // to the start of the step before the one in progress
    kRestart,       // to refresh 0
    kToRefresh,     // to the refresh the live display names (SoughtRefresh)
};

// A Left or Right arrow's span: 5 s of refreshes.
inline constexpr uint64_t kSeekSpanRefreshes = 350;

// The display a player shows the show on. Its Platform methods keep their
// meaning, with these additions; RefreshCount reads its own clock.
class LiveDisplay : public Platform {
public:
    // Nanoseconds of the show's time on the display's clock, which stands
    // while the player is paused (or the window minimised).
    virtual int64_t ShowTime() = 0;
    // From now on the show's clock reads ns (and still stands while paused).
    virtual void SetShowTime(int64_t ns) = 0;
    // Until the show's clock reaches ns, showing the frame at every refresh
    // that begins on the way; returns early with a command of the viewer's.
    // Throws ShowClosed once the viewer has closed the show.
    virtual std::optional<PlayerCommand> WaitUntil(int64_t ns) = 0;
    // Where a kToRefresh goes.
    virtual uint64_t SoughtRefresh() { return 0; }
    // A play from refresh 0 begins, with these keys: the moment between two
    // plays, when nothing of the demo is on the stack.
    virtual void PlayBegins(uint32_t /*seed*/, const std::vector<ScriptedKey>& /*history*/) {}
};

class SeekableShow final : public Platform {
public:
    // The show with this seed on live, from the moment start (refresh 0 by
    // default; a step that never begins, or a refresh past the end, starts at
    // the last refresh the show can stand still in).
    SeekableShow(LiveDisplay& live, uint32_t seed, ShowTime start = {});

    // Plays the show to its end and returns its exit code; ShowClosed from the
    // live display passes through once the show has unwound.
    int Play();

    // The keys taken so far, with the refreshes at which they entered the queue.
    const std::vector<ScriptedKey>& History() const { return history_; }
    // How many times the show has been played from refresh 0.
    int Plays() const { return plays_; }

    void Attach(const uint8_t* vram, const uint8_t* dac) override;
    // Where the live display takes the move; the headless display always does.
    bool MoveVideoMemory(const uint8_t* vram) override;
    void SetGraphicsMode(bool on) override;
    uint64_t RefreshCount() override;
    void WaitForRefresh() override;
    void StepBegins(int step, const char* scene) override;
    void FrameCopied(int32_t loop) override;
    bool KeyWaiting() override;
    uint8_t TakeKey() override;
    void Wait(uint32_t ms) override;

private:
    // Where the next play hands over: a refresh, a step's start, or the start
    // of the first step after a given one.
    struct Target {
        enum class Kind { kRefresh, kStep, kStepAfter };
        Kind kind = Kind::kRefresh;
        uint64_t refresh = 0;
        int step = 0;
    };
    template <typename Advance>
    void WaitTill(double targetNs, Advance advance);
    void HandOver();
    std::optional<Target> Resolve(PlayerCommand command);
    void SeekTo(Target target);
    void TakeLiveKeys();

    LiveDisplay& live_;
    uint32_t seed_;
    Target target_;
    std::optional<HeadlessDisplay> show_;  // the demo's platform in this play
    bool handedOver_ = false;
    bool graphics_ = false;
    int32_t loopOnScreen_ = -1;
    std::vector<ScriptedKey> history_;
    // This play's steps in order, each with where it starts as ShowOutline's
    // stepStarts says: its first refresh until its first frame is copied.
    std::vector<std::pair<int, uint64_t>> stepStarts_;
    bool stepShown_ = false;  // the last step of stepStarts_ has copied a frame
    // A step target's step has begun at this refresh; the hand-over waits for
    // its first frame.
    std::optional<uint64_t> targetStepBegan_;
    uint64_t lastStandable_ = 0;  // the last refresh a wait of this play spanned
    int plays_ = 0;
};

}  // namespace quexal
