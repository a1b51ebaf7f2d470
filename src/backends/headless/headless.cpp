/*
 * Runs the show on a virtual clock that moves only in AdvanceTo, which WaitForRefresh and Wait
 * call. Each refresh boundary it passes goes through EndRefresh, which hands the old refresh to
 * the sink, counts it and queues the keys of the new one. Measured wall time leaves out the waits,
 * because CountCompute closes a span before the clock moves and ResumeCompute opens the next one
 * after it.
 */
#include "backends/headless/headless.h"

#include <algorithm>

namespace quexal {

namespace {
// The virtual clock counts in double nanoseconds: refresh n begins at
// n * (1e9 / 70.086). The window's clock (RefreshBeginsAtNs, whole
// nanoseconds rounded up) can lie up to a nanosecond later; every frame the
// tests and captures hold was timed on this one, so the two stay apart.
constexpr double kRefreshNs = 1e9 / kRefreshHz;
double RefreshStartNs(uint64_t refresh) { return static_cast<double>(refresh) * kRefreshNs; }
}  // namespace

HeadlessDisplay::HeadlessDisplay(std::vector<ScriptedKey> keys, Sink sink)
    : script_(std::move(keys)), sink_(std::move(sink)) {
    // QueueKeysOf walks the script once, front to back, so it must be in refresh order; a stable
    // sort keeps keys of the same refresh in the order given.
    std::stable_sort(
        script_.begin(), script_.end(),
        [](const ScriptedKey& a, const ScriptedKey& b) { return a.refresh < b.refresh; });
    // EndRefresh queues keys only from refresh 1 on, so those of refresh 0 go in here.
    QueueKeysOf(0);
}

void HeadlessDisplay::MeasureComputeTime() {
    measuring_ = true;
    ResumeCompute();
}

void HeadlessDisplay::Attach(const uint8_t* vram, const uint8_t* dac) {
    vram_ = vram;
    dac_ = dac;
}

bool HeadlessDisplay::MoveVideoMemory(const uint8_t* vram) {
    vram_ = vram;
    return true;
}

void HeadlessDisplay::SetGraphicsMode(bool on) { graphics_ = on; }

double HeadlessDisplay::ElapsedMs() const { return nowNs_ / 1e6; }

double HeadlessDisplay::RefreshBeginNs(uint64_t refresh) { return RefreshStartNs(refresh); }

void HeadlessDisplay::AddKey(ScriptedKey key) {
    if (key.refresh <= refresh_) {
        queue_.Push(key.code);
        return;
    }
    // The search starts at the first key not yet queued, and a new key lands after others of its
    // refresh.
    const auto later = std::upper_bound(
        script_.begin() + static_cast<std::ptrdiff_t>(nextScripted_), script_.end(), key,
        [](const ScriptedKey& a, const ScriptedKey& b) { return a.refresh < b.refresh; });
    script_.insert(later, key);
}

StepStats& HeadlessDisplay::Current() { return stats_[static_cast<size_t>(step_)]; }

void HeadlessDisplay::StepBegins(int step, const char* scene) {
    // Charges the time so far to the outgoing step, so it must run before step_ changes.
    CountCompute();
    // What the program does before its first step (its own row, step 0) is
    // no frame's: the first frame's time starts with the first step.
    if (step_ == 0) frameComputeMs_ = 0;
    step_ = std::max(step, 0);
    scene_ = scene;
    if (stats_.size() <= static_cast<size_t>(step_)) stats_.resize(static_cast<size_t>(step_) + 1);
    ResumeCompute();
}

// Leaves computeStart_ alone: a second call without ResumeCompute between would count the same
// span twice.
void HeadlessDisplay::CountCompute() {
    if (!measuring_) return;
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - computeStart_).count();
    Current().computeMs += ms;
    frameComputeMs_ += ms;
}

void HeadlessDisplay::ResumeCompute() {
    if (measuring_) computeStart_ = std::chrono::steady_clock::now();
}

void HeadlessDisplay::QueueKeysOf(uint64_t refresh) {
    while (nextScripted_ < script_.size() && script_[nextScripted_].refresh <= refresh) {
        queue_.Push(script_[nextScripted_].code);
        ++nextScripted_;
    }
}

void HeadlessDisplay::EndRefresh() {
    // The record points at the attached memory itself, not at a copy.
    if (sink_ && vram_) {
        sink_(RefreshRecord{refresh_, RefreshStartNs(refresh_) / 1e6, vram_, dac_, graphics_, step_,
                            scene_, loopInVram_, stepInVram_});
    }
    ++Current().refreshes;
    ++refresh_;
    QueueKeysOf(refresh_);
}

// Wait(20) from time 0 ends refresh 0, as refresh 1 begins at about 14.27 ms, and stops inside
// refresh 1, before 28.54 ms.
void HeadlessDisplay::AdvanceTo(double timeNs) {
    while (RefreshStartNs(refresh_ + 1) <= timeNs) EndRefresh();
    nowNs_ = timeNs;
}

void HeadlessDisplay::WaitForRefresh() {
    CountCompute();
    AdvanceTo(RefreshStartNs(refresh_ + 1));
    ResumeCompute();
}

void HeadlessDisplay::FrameCopied(int32_t loop) {
    loopInVram_ = loop;
    stepInVram_ = step_;
    CountCompute();
    StepStats& s = Current();
    ++s.frames;
    // frameComputeMs_ adds up across waits and steps until a copy resets it.
    s.slowestFrameMs = std::max(s.slowestFrameMs, frameComputeMs_);
    frameComputeMs_ = 0;
    ResumeCompute();
}

bool HeadlessDisplay::KeyWaiting() { return !queue_.Empty(); }

uint8_t HeadlessDisplay::TakeKey() { return queue_.Take(); }

void HeadlessDisplay::Wait(uint32_t ms) {
    CountCompute();
    AdvanceTo(nowNs_ + ms * 1e6);
    ResumeCompute();
}

void HeadlessDisplay::Finish() {
    if (finished_) return;
    finished_ = true;
    CountCompute();
    // A refresh that begins exactly now has lasted no time and is not handed over.
    if (nowNs_ > RefreshStartNs(refresh_)) EndRefresh();
}

}  // namespace quexal
