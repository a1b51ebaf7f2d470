// Whole shows under storms of keys: hundreds at every refresh, every code the
// keyboard gives (extended keys are the codes with bit 7 set), Space now and
// then to move the show on and Escape at chosen moments. Seen from the
// platform, the keyboard queue holds kKeyQueueSize keys and loses the rest,
// every step keeps the frame protocol, the bonus track its own key rules,
// every refresh shows a whole frame, and the show exits 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "graphics/mode13h.h"
#include "sequence/quexal.h"

namespace quexal {
namespace {

constexpr uint8_t kEscape = 27, kSpace = 32;
constexpr int kKeysPerRefresh = 300;
constexpr uint64_t kSpaceEvery = 40;        // refreshes: each step lasts about as long
constexpr uint64_t kStormRefreshes = 2500;  // longer than any show here

// The storm: at every refresh, first Space (every kSpaceEvery-th refresh) or
// Escape (at escapeAt), then kKeysPerRefresh keys going round and round every
// code but those two (the 8-bit code wraps from 255 to 0).
std::vector<ScriptedKey> Storm(uint64_t escapeAt) {
    std::vector<ScriptedKey> keys;
    keys.reserve(kStormRefreshes * (kKeysPerRefresh + 1));
    uint8_t code = 0;
    for (uint64_t r = 0; r < kStormRefreshes; ++r) {
        if (r == escapeAt) keys.push_back({r, kEscape});
        if (r > 0 && r % kSpaceEvery == 0) keys.push_back({r, kSpace});
        for (int n = 0; n < kKeysPerRefresh; ++n) {
            do ++code;
            while (code == kEscape || code == kSpace);
            keys.push_back({r, code});
        }
    }
    return keys;
}

// What the demo did, as its platform saw it.
struct Event {
    enum Kind : uint8_t { Step, Copy, Take } kind;
    int32_t value;                  // the step, the frame's Loop, or the key taken
    uint64_t refresh;               // in progress
    uint64_t entered = UINT64_MAX;  // for a key, the refresh it entered the queue at
};

// The headless display, watched: every call is passed on and noted, the keys
// taken are checked against a queue of kKeyQueueSize fed by the same script,
// and every refresh's screen against the last frame copied.
class Watched final : public Platform {
public:
    explicit Watched(const std::vector<ScriptedKey>& keys)
        : script_(keys), display_(keys, [this](const RefreshRecord& r) { Refreshed(r); }) {
        Enqueue(0);
    }

    void Attach(const uint8_t* vram, const uint8_t* dac) override {
        vram_ = vram;
        display_.Attach(vram, dac);
    }
    void SetGraphicsMode(bool on) override { display_.SetGraphicsMode(on); }
    uint64_t RefreshCount() override { return display_.RefreshCount(); }
    void WaitForRefresh() override { display_.WaitForRefresh(); }
    void StepBegins(int step, const char* scene) override {
        events.push_back({Event::Step, step, display_.RefreshCount()});
        display_.StepBegins(step, scene);
    }
    void FrameCopied(int32_t loop) override {
        events.push_back({Event::Copy, loop, display_.RefreshCount()});
        lastCopy_.assign(vram_, vram_ + kFrameBytes);
        display_.FrameCopied(loop);
    }
    bool KeyWaiting() override {
        const bool waiting = display_.KeyWaiting();
        if (waiting != !queue_.empty()) ++queueMismatches;
        return waiting;
    }
    uint8_t TakeKey() override {
        const uint8_t code = display_.TakeKey();
        Event taken{Event::Take, code, display_.RefreshCount()};
        if (queue_.empty() || queue_.front().code != code)
            ++queueMismatches;
        else
            taken.entered = queue_.front().refresh;
        if (!queue_.empty()) queue_.pop_front();
        events.push_back(taken);
        return code;
    }
    void Wait(uint32_t ms) override { display_.Wait(ms); }

    void Finish() { display_.Finish(); }
    bool InGraphicsMode() const { return display_.InGraphicsMode(); }

    std::vector<Event> events;
    int queueMismatches = 0;  // keys or answers the 15-key queue would not give
    size_t longestQueue = 0;
    int tornRefreshes = 0;  // refreshes whose screen was not the last frame copied
    uint64_t refreshes = 0;

private:
    // Keys enter as their refresh begins, while there is room.
    void Enqueue(uint64_t refresh) {
        for (; next_ < script_.size() && script_[next_].refresh <= refresh; ++next_)
            if (queue_.size() < kKeyQueueSize) queue_.push_back(script_[next_]);
        longestQueue = std::max(longestQueue, queue_.size());
    }
    void Refreshed(const RefreshRecord& r) {
        if (r.graphics && !lastCopy_.empty() &&
            std::memcmp(r.vram, lastCopy_.data(), kFrameBytes) != 0)
            ++tornRefreshes;
        refreshes = r.refresh + 1;
        Enqueue(r.refresh + 1);
    }

    std::vector<ScriptedKey> script_;
    size_t next_ = 0;
    std::deque<ScriptedKey> queue_;
    HeadlessDisplay display_;
    const uint8_t* vram_ = nullptr;
    std::vector<uint8_t> lastCopy_;
};

// Where a key was taken: the step, and in the bonus track its phase (1, 2, 5
// or 7; 0 elsewhere).
struct Where {
    int step = 0;
    int phase = 0;
    bool operator==(const Where&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Where& w) {
        return out << "step " << w.step << " phase " << w.phase;
    }
};

struct Show {
    std::vector<Event> events;
    std::vector<Where> takenAt;  // for each Take event, in order
    Where escapedAt;             // step 0: no Escape was taken
    int lastScene = 0;           // the last step before the farewell
    int exitCode = -1;
};

// Walks a show's events and checks each step against its rules.
class Rules {
public:
    explicit Rules(Show& show) : show_(show), ev_(show.events) {}

    void Check() {
        int expected = 1;
        while (at_ < ev_.size()) {
            ASSERT_EQ(ev_[at_].kind, Event::Step) << "event " << at_;
            const int step = ev_[at_++].value;
            SCOPED_TRACE("step " + std::to_string(step));
            if (show_.escapedAt.step != 0 || expected > kStepCount)
                ASSERT_EQ(step, kFarewellStep) << "after Escape or the last step";
            else
                ASSERT_EQ(step, expected);
            size_t end = at_;
            while (end < ev_.size() && ev_[end].kind != Event::Step) ++end;
            if (step == kFarewellStep) {
                Farewell(end);
            } else {
                show_.lastScene = step;
                step == kStepCount ? BonusTrack(end)
                                   : TimedStep(step, kSequence[step - 1].duree, end);
            }
            EXPECT_EQ(at_, end) << "events left over";
            at_ = end;
            ++expected;
        }
    }

private:
    bool Next(Event::Kind kind, size_t end) { return at_ < end && ev_[at_].kind == kind; }

    // The key taken after a frame, noted as taken here. The storm never lets
    // the queue run dry, so every frame takes one.
    uint8_t TakenKey(Where where, size_t end) {
        if (!Next(Event::Take, end)) {
            ADD_FAILURE() << "no key taken after the frame, event " << at_;
            return 0;
        }
        show_.takenAt.push_back(where);
        const auto code = static_cast<uint8_t>(ev_[at_++].value);
        if (code == kEscape) show_.escapedAt = where;
        return code;
    }

    // The frame of this Loop comes next; if not, a failure and false.
    bool Frame(int32_t loop, size_t end) {
        if (!Next(Event::Copy, end) || ev_[at_].value != loop) {
            ADD_FAILURE() << "expected the frame of Loop " << loop << " at event " << at_;
            return false;
        }
        ++at_;
        return true;
    }

    // Frames 0, 1, ... each followed by a key: Escape or Space ends the step
    // there, any other key is dropped, and Loop = Duree ends it too.
    void TimedStep(int step, uint16_t duree, size_t end) {
        for (int32_t loop = 0; loop < duree; ++loop) {
            if (!Frame(loop, end)) return;
            const uint8_t key = TakenKey({step, 0}, end);
            if (key == kEscape || key == kSpace) return;
        }
    }

    // With a key always waiting: the words slide in and blink (Loop 0..339),
    // the pencil draws nothing and the finished drawing is skipped, the fuse
    // burns (Loop 1..164), the flash shows, and the fade takes a key at each
    // of its 64 retraces. Only Escape ends a phase, and every later phase but
    // the flash.
    void BonusTrack(size_t end) {
        auto frames = [&](int32_t from, int32_t to, auto phaseOf) {
            for (int32_t loop = from; loop <= to; ++loop) {
                if (!Frame(loop, end)) return true;
                if (TakenKey({kStepCount, phaseOf(loop)}, end) == kEscape) return true;
            }
            return false;
        };
        bool escaped = frames(0, 339, [](int32_t loop) { return loop <= 130 ? 1 : 2; });
        if (!escaped) escaped = frames(1, 164, [](int32_t) { return 5; });
        EXPECT_TRUE(Next(Event::Copy, end)) << "no flash";
        ++at_;
        if (escaped) return;
        int fade = 0;
        while (Next(Event::Take, end) && TakenKey({kStepCount, 7}, end) != kEscape) ++fade;
        if (show_.escapedAt.step == 0) {
            EXPECT_EQ(fade, 64);
        }
    }

    // One frame no scene counts, and no key taken.
    void Farewell(size_t end) {
        EXPECT_TRUE(Next(Event::Copy, end) && ev_[at_].value == -1);
        ++at_;
    }

    Show& show_;
    std::span<const Event> ev_;
    size_t at_ = 0;
};

Show Play(uint64_t escapeAt) {
    Watched platform(Storm(escapeAt));
    Show show;
    show.exitCode = Quexal(platform, 1);
    platform.Finish();
    EXPECT_FALSE(platform.InGraphicsMode());
    EXPECT_EQ(platform.queueMismatches, 0);
    EXPECT_EQ(platform.longestQueue, Platform::kKeyQueueSize);
    EXPECT_EQ(platform.tornRefreshes, 0);
    EXPECT_LT(platform.refreshes, kStormRefreshes) << "the storm ended before the show";
    show.events = std::move(platform.events);
    Rules(show).Check();
    return show;
}

// The show with Space alone, played once for every case: where its steps and
// the bonus track's phases fall, and where each key that entered the queue
// was taken.
const Show& Calm() {
    static const Show show = Play(UINT64_MAX);
    return show;
}

// The first refresh at which the show of Calm() was in this step and phase.
uint64_t Begins(Where where) {
    const Show& calm = Calm();
    size_t take = 0;
    for (const Event& e : calm.events) {
        if (e.kind == Event::Step && e.value == where.step && where.phase == 0) return e.refresh;
        if (e.kind != Event::Take) continue;
        if (calm.takenAt[take++] == where) return e.refresh;
    }
    ADD_FAILURE() << "the show never reached step " << where.step << " phase " << where.phase;
    return 0;
}

// Where the first key that entered the queue at this refresh was taken.
Where TakenAt(uint64_t entered) {
    const Show& calm = Calm();
    size_t take = 0;
    for (const Event& e : calm.events) {
        if (e.kind != Event::Take) continue;
        if (e.entered == entered) return calm.takenAt[take];
        ++take;
    }
    return {};
}

TEST(KeyStorm, WithSpaceAloneEveryStepPlaysAndTheShowEndsWithTheFarewell) {
    const Show& calm = Calm();
    EXPECT_EQ(calm.exitCode, 0);
    EXPECT_EQ(calm.lastScene, kStepCount);
    EXPECT_EQ(calm.escapedAt, Where{});
}

struct EscapeCase {
    const char* name;
    Where where;  // the step and phase Escape is to be taken in
};

class EscapeInAStorm : public ::testing::TestWithParam<EscapeCase> {};

// Escape enters the queue at the first refresh after the step or phase begins
// that lets a key in, and is taken there, behind the 14 keys ahead of it;
// nothing of the show after it plays but what the rules keep (the bonus
// track's flash, the farewell).
TEST_P(EscapeInAStorm, EndsTheShowWhereItIsTaken) {
    const Where want = GetParam().where;
    uint64_t at = Begins(want) + 1;
    while (at % kSpaceEvery == 0 || TakenAt(at) == Where{}) ++at;
    ASSERT_EQ(TakenAt(at), want) << "Escape at refresh " << at << " would be taken elsewhere";
    const Show show = Play(at);
    EXPECT_EQ(show.exitCode, 0);
    EXPECT_EQ(show.escapedAt, want);
    EXPECT_EQ(show.lastScene, want.step);
}

INSTANTIATE_TEST_SUITE_P(
    KeyStorm, EscapeInAStorm,
    ::testing::Values(EscapeCase{"TheTitle", {1, 0}}, EscapeCase{"TheDrops", {7, 0}},
                      EscapeCase{"TheParticleWords", {15, 0}}, EscapeCase{"TheCredits", {17, 0}},
                      EscapeCase{"TheWordsSlidingIn", {18, 1}}, EscapeCase{"TheBlinking", {18, 2}},
                      EscapeCase{"TheFuse", {18, 5}}, EscapeCase{"TheFade", {18, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quexal
