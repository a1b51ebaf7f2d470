/*
 * Seeks by replay: Play runs the show from refresh 0 with the same seed and recorded keys on a
 * headless display, whose clock is virtual, until the target refresh is about to end. HandOver
 * then brings the live display to that point, and from there WaitTill waits on the live clock
 * before it advances the headless one. A player's command during such a wait sets a new target and
 * throws SeekRestart, which unwinds the demo back to Play. OutlineShow runs a whole show headless
 * to find its length and where its steps start.
 */
#include "player/seekable_show.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sequence/quexal.h"

namespace quexal {

namespace {

// Unwinds the show as a closed window does, to play it again from refresh 0.
struct SeekRestart : ShowClosed {};

// A live display that fell further behind than this (a stopped process, a
// machine too slow for a while) leaves that time out instead of racing
// through it.
constexpr int64_t kLongestLagNs = 250'000'000;

// Rounded up, so that a live wait does not end before the show's own fractional time.
int64_t WallNs(double ns) { return static_cast<int64_t>(std::ceil(ns)); }

}  // namespace

ShowOutline OutlineShow(uint32_t seed, const std::vector<ScriptedKey>& keys) {
    ShowOutline outline;
    outline.seed = seed;
    outline.keys = !keys.empty();
    const auto steps = static_cast<size_t>(kLastNamedStep + 1);
    std::vector<std::optional<uint64_t>> began(steps), shown(steps);
    HeadlessDisplay display(keys, [&](const RefreshRecord& r) {
        // Refreshes count from 0, so the latest one recorded, plus 1, is the length so far.
        outline.refreshes = r.refresh + 1;
        const auto first = [&](std::vector<std::optional<uint64_t>>& at, int step) {
            if (step >= 0 && step <= kLastNamedStep && !at[static_cast<size_t>(step)])
                at[static_cast<size_t>(step)] = r.refresh;
        };
        first(began, r.step);
        if (r.loopStep > 0) first(shown, r.loopStep);
    });
    Quexal(display, seed);
    display.Finish();
    outline.stepStarts.resize(steps);
    // A step that began at refresh 300 and first showed a frame of its own at 304 starts at 304;
    // one without a frame keeps 300, and one that never began stays empty.
    for (size_t s = 0; s < steps; ++s)
        if (began[s]) outline.stepStarts[s] = shown[s] ? shown[s] : began[s];
    return outline;
}

// A refresh is passed through without a check against the show's length; a step out of range or
// never begun gives nothing.
std::optional<uint64_t> ShowOutline::RefreshOf(const ShowTime& time) const {
    if (time.kind == ShowTime::Kind::kRefresh) return time.refresh;
    if (time.step < 0 || static_cast<size_t>(time.step) >= stepStarts.size()) return std::nullopt;
    return stepStarts[static_cast<size_t>(time.step)];
}

std::string ShowOutline::Length() const {
    char line[160];
    std::snprintf(line, sizeof line, "the show with seed %u%s has %llu refreshes (%.1f s)", seed,
                  keys ? " and these keys" : "", static_cast<unsigned long long>(refreshes),
                  static_cast<double>(refreshes) / kRefreshHz);
    return line;
}

SeekableShow::SeekableShow(LiveDisplay& live, uint32_t seed, ShowTime start)
    : live_(live), seed_(seed) {
    if (start.kind == ShowTime::Kind::kStep)
        target_ = {Target::Kind::kStep, 0, start.step};
    else
        target_ = {Target::Kind::kRefresh, start.refresh, 0};
}

int SeekableShow::Play() {
    bool clamped = false;
    for (;;) {
        // The new display gets the recorded keys, while target_ and history_ outlast the replay.
        show_.emplace(history_);
        handedOver_ = false;
        graphics_ = false;
        loopOnScreen_ = -1;
        stepStarts_.clear();
        stepShown_ = false;
        targetStepBegan_.reset();
        lastStandable_ = 0;
        ++plays_;
        live_.PlayBegins(seed_, history_);
        try {
            const int code = Quexal(*this, seed_);
            if (handedOver_) return code;
            if (clamped) {
                // The show ended without one more wait: nothing is left to show.
                live_.SetShowTime(WallNs(show_->NowNs()));
                live_.SetGraphicsMode(graphics_);
                return code;
            }
            // The show ended before the target: it stands at its last refresh.
            clamped = true;
            // If the last wait to cross a refresh went from 4000 to 4001, a target of 5000 becomes
            // 4000, which the next replay can reach.
            target_ = {Target::Kind::kRefresh, lastStandable_, 0};
        } catch (const SeekRestart&) {
            // The seek chose a new target, which may again lie past the end. A plain ShowClosed is
            // not caught here and leaves Play.
            clamped = false;
        }
    }
}

void SeekableShow::HandOver() {
    handedOver_ = true;
    const auto begins = static_cast<int64_t>(RefreshBeginsAtNs(target_.refresh));
    // One long wait may span the target: with the show standing in refresh 10 and 15 sought, the
    // live clock starts at 15 and waits out the rest.
    live_.SetShowTime(std::max(WallNs(show_->NowNs()), begins));
    live_.SetGraphicsMode(graphics_);
    live_.StepBegins(Progress.step, Progress.scene);  // the step on screen
    live_.FrameCopied(loopOnScreen_);
}

template <typename Advance>
void SeekableShow::WaitTill(double targetNs, Advance advance) {
    if (!handedOver_) {
        // The target counts as reached when a wait would leave it, so that everything drawn during
        // that refresh is already in place.
        const bool reached = target_.kind == Target::Kind::kRefresh &&
                             targetNs >= HeadlessDisplay::RefreshBeginNs(target_.refresh + 1);
        if (!reached) {
            const uint64_t before = show_->RefreshCount();
            advance();
            if (show_->RefreshCount() > before) lastStandable_ = show_->RefreshCount() - 1;
            return;
        }
        HandOver();
    }
    const int64_t wallNs = WallNs(targetNs);
    // A command that resolves to nothing, such as a step back at refresh 0, just resumes the wait.
    while (const auto command = live_.WaitUntil(wallNs)) {
        if (const auto target = Resolve(*command)) {
            SeekTo(*target);
            throw SeekRestart{};
        }
    }
    if (live_.ShowTime() - wallNs > kLongestLagNs) live_.SetShowTime(wallNs);
    const uint64_t before = show_->RefreshCount();
    advance();
    // Keys enter at the start of a refresh, as in a key script.
    if (show_->RefreshCount() > before) TakeLiveKeys();
}

void SeekableShow::TakeLiveKeys() {
    const uint64_t refresh = show_->RefreshCount();
    while (live_.KeyWaiting()) {
        // The refresh is stored with the key, so that a replay delivers it at the same point.
        const ScriptedKey key{refresh, live_.TakeKey()};
        history_.push_back(key);
        show_->AddKey(key);
    }
}

std::optional<SeekableShow::Target> SeekableShow::Resolve(PlayerCommand command) {
    using Kind = Target::Kind;
    // The live count, since the headless clock stays at the start of a long wait until that wait
    // is over.
    const uint64_t at = live_.RefreshCount();
    // The step in progress, and the index of its start in stepStarts_.
    size_t current = stepStarts_.size();
    for (size_t i = 0; i < stepStarts_.size(); ++i)
        if (stepStarts_[i].second <= at) current = i;
    const int step = current < stepStarts_.size() ? stepStarts_[current].first : 0;
    switch (command) {
        case PlayerCommand::kStepForward: return Target{Kind::kRefresh, at + 1, 0};
        case PlayerCommand::kStepBack:
            if (at == 0) return std::nullopt;
            return Target{Kind::kRefresh, at - 1, 0};
        case PlayerCommand::kForward: return Target{Kind::kRefresh, at + kSeekSpanRefreshes, 0};
        case PlayerCommand::kBack:
            return Target{Kind::kRefresh, at > kSeekSpanRefreshes ? at - kSeekSpanRefreshes : 0, 0};
        case PlayerCommand::kNextStep:
            if (step >= kFarewellStep) return std::nullopt;
            // The target is a step number above this one, not a refresh, as the next step's start
            // may not be known yet.
            return Target{Kind::kStepAfter, 0, step};
        case PlayerCommand::kPreviousStep:
            if (current == 0 || current == stepStarts_.size()) return Target{Kind::kRefresh, 0, 0};
            // With starts at 0, 300 and 900, a command at 950 goes to 300, not to 900.
            return Target{Kind::kRefresh, stepStarts_[current - 1].second, 0};
        case PlayerCommand::kRestart: return Target{Kind::kRefresh, 0, 0};
        case PlayerCommand::kToRefresh: return Target{Kind::kRefresh, live_.SoughtRefresh(), 0};
    }
    return std::nullopt;
}

void SeekableShow::SeekTo(Target target) {
    target_ = target;
    // Going back forgets the keys taken after the target; a step ahead keeps all.
    if (target.kind == Target::Kind::kRefresh)
        std::erase_if(history_, [&](const ScriptedKey& k) { return k.refresh > target.refresh; });
}

void SeekableShow::Attach(const uint8_t* vram, const uint8_t* dac) {
    show_->Attach(vram, dac);
    live_.Attach(vram, dac);
}

bool SeekableShow::MoveVideoMemory(const uint8_t* vram) {
    // The live display is asked first: if it refuses, the headless one keeps the attached block
    // too, and the demo copies its frames there.
    return live_.MoveVideoMemory(vram) && show_->MoveVideoMemory(vram);
}

void SeekableShow::SetGraphicsMode(bool on) {
    show_->SetGraphicsMode(on);
    graphics_ = on;
    if (handedOver_) live_.SetGraphicsMode(on);
}

uint64_t SeekableShow::RefreshCount() { return show_->RefreshCount(); }

void SeekableShow::WaitForRefresh() {
    WaitTill(HeadlessDisplay::RefreshBeginNs(show_->RefreshCount() + 1),
             [this] { show_->WaitForRefresh(); });
}

void SeekableShow::Wait(uint32_t ms) {
    // Milliseconds to nanoseconds, counted from the headless clock, which may stand in the middle
    // of a refresh.
    WaitTill(show_->NowNs() + ms * 1e6, [this, ms] { show_->Wait(ms); });
}

void SeekableShow::StepBegins(int step, const char* scene) {
    show_->StepBegins(step, scene);
    const uint64_t refresh = show_->RefreshCount();
    // The start is provisional: the step's first copied frame moves it to that frame's refresh.
    stepStarts_.emplace_back(step, refresh);
    stepShown_ = false;
    if (handedOver_) {
        live_.StepBegins(step, scene);
        return;
    }
    // The target step ended without a frame of its own: it starts where it began.
    if (targetStepBegan_) target_ = {Target::Kind::kRefresh, *targetStepBegan_, 0};
    targetStepBegan_.reset();
    // The target stays a step until its first frame is copied, or the next step begins, and then
    // becomes a refresh that WaitTill can compare.
    if ((target_.kind == Target::Kind::kStep && step == target_.step) ||
        (target_.kind == Target::Kind::kStepAfter && step > target_.step))
        targetStepBegan_ = refresh;
}

void SeekableShow::FrameCopied(int32_t loop) {
    show_->FrameCopied(loop);
    loopOnScreen_ = loop;
    const uint64_t refresh = show_->RefreshCount();
    if (!stepShown_ && !stepStarts_.empty()) stepStarts_.back().second = refresh;
    stepShown_ = true;
    if (handedOver_) {
        live_.FrameCopied(loop);
        return;
    }
    // The sought step now has its picture, so the next wait that would leave this refresh hands
    // over.
    if (targetStepBegan_) target_ = {Target::Kind::kRefresh, refresh, 0};
    targetStepBegan_.reset();
}

// Asks the headless display, not the live one, so the demo sees live keys after TakeLiveKeys has
// recorded them.
bool SeekableShow::KeyWaiting() { return show_->KeyWaiting(); }

uint8_t SeekableShow::TakeKey() { return show_->TakeKey(); }

}  // namespace quexal
