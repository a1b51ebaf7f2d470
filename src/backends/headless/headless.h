// A display with no screen: a virtual clock at 70.086 Hz that moves only when
// the demo waits, and keys from a script. The show runs as fast as the machine
// computes it, and every refresh is handed to a sink as it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/key_queue.h"
#include "platform/platform.h"

namespace quexal {

struct ScriptedKey {
    uint64_t refresh;  // the key enters the queue when this refresh begins
    uint8_t code;      // as ReadKey returns it
};

// What the screen showed during one refresh.
struct RefreshRecord {
    uint64_t refresh;
    double timeMs;        // when the refresh began, since the show began
    const uint8_t* vram;  // 64000 indices
    const uint8_t* dac;   // 768 components 0..63
    bool graphics;        // false before mode 13h and after text mode returns
    int step;             // the step in progress, 0 before the first one
    const char* scene;
    int32_t loop;  // Loop when the frame on screen was copied, or -1
    int loopStep;  // the step that copied the frame on screen, 0 for none
};

// Per step of the sequence. The two times are wall time, measured only after
// MeasureComputeTime (0 otherwise).
struct StepStats {
    uint64_t frames = 0;        // copies to video memory
    uint64_t refreshes = 0;     // refreshes that ended during the step
    double computeMs = 0;       // time spent between waits
    double slowestFrameMs = 0;  // the longest from a copy (or the first step's start) to the next
};

class HeadlessDisplay final : public Platform {
public:
    using Sink = std::function<void(const RefreshRecord&)>;

    explicit HeadlessDisplay(std::vector<ScriptedKey> keys = {}, Sink sink = {});

    // Hands over the refresh still in progress at the end of the show.
    void Finish();

    // From now on, the wall time between waits is counted into Stats(). Until
    // then the clock is never read.
    void MeasureComputeTime();

    double ElapsedMs() const;  // virtual time since the show began
    double NowNs() const { return nowNs_; }
    // When refresh n begins on the virtual clock, in ns since the show began.
    static double RefreshBeginNs(uint64_t refresh);

    // A key that enters the queue when its refresh begins: at once if that
    // refresh has begun already, as a scripted key would have.
    void AddKey(ScriptedKey key);
    const std::vector<StepStats>& Stats() const { return stats_; }
    bool InGraphicsMode() const { return graphics_; }

    void Attach(const uint8_t* vram, const uint8_t* dac) override;
    bool MoveVideoMemory(const uint8_t* vram) override;
    void SetGraphicsMode(bool on) override;
    uint64_t RefreshCount() override { return refresh_; }
    void WaitForRefresh() override;
    void StepBegins(int step, const char* scene) override;
    void FrameCopied(int32_t loop) override;
    bool KeyWaiting() override;
    uint8_t TakeKey() override;
    void Wait(uint32_t ms) override;

private:
    void AdvanceTo(double timeNs);
    void EndRefresh();
    void QueueKeysOf(uint64_t refresh);
    void CountCompute();
    void ResumeCompute();
    StepStats& Current();

    std::vector<ScriptedKey> script_;
    size_t nextScripted_ = 0;
    Sink sink_;
    KeyQueue queue_;
    const uint8_t* vram_ = nullptr;
    const uint8_t* dac_ = nullptr;
    bool graphics_ = false;
    bool finished_ = false;
    uint64_t refresh_ = 0;  // the refresh in progress
    double nowNs_ = 0;
    // stats_[step], step 0 before the first scene; grown as steps begin.
    std::vector<StepStats> stats_ = std::vector<StepStats>(1);
    int step_ = 0;
    const char* scene_ = "";
    int32_t loopInVram_ = -1;
    int stepInVram_ = 0;
    bool measuring_ = false;
    std::chrono::steady_clock::time_point computeStart_;
    double frameComputeMs_ = 0;
};

}  // namespace quexal
