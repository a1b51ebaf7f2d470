// The seekable show on a live display of the test's own, with a virtual
// clock: every landing of a seek, and every refresh shown after it, must be
// what a capture with the same seed and key history shows at that refresh.
#include "player/seekable_show.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "sequence/quexal.h"

namespace quexal {
namespace {

// An FNV-1a-like hash, a word at a time, over the 64000 indices, the 768
// DAC components and the mode.
uint64_t Hash(const uint8_t* vram, const uint8_t* dac, bool graphics) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            h = (h ^ word) * 1099511628211ull;
        }
    };
    add(vram, 64000);
    add(dac, 768);
    return h ^ (graphics ? 1 : 0);
}

// Per refresh, what a capture with this seed and key script shows, up to last.
std::vector<uint64_t> Capture(uint32_t seed, const std::vector<ScriptedKey>& keys,
                              uint64_t last = UINT64_MAX) {
    std::vector<uint64_t> hashes;
    HeadlessDisplay display(keys, [&](const RefreshRecord& r) {
        hashes.push_back(Hash(r.vram, r.dac, r.graphics));
        if (r.refresh >= last) throw ShowClosed{};
    });
    try {
        Quexal(display, seed);
        display.Finish();
    } catch (const ShowClosed&) {
    }
    return hashes;
}

// Where each step starts for a viewer in a capture, starts[s] for s = 1..19:
// the first refresh that shows a frame the step copied, or else the refresh
// at which it began.
std::vector<uint64_t> StepStarts(uint32_t seed, const std::vector<ScriptedKey>& keys) {
    std::vector<uint64_t> began(kFarewellStep + 1, UINT64_MAX);
    std::vector<uint64_t> shown(kFarewellStep + 1, UINT64_MAX);
    HeadlessDisplay display(keys, [&](const RefreshRecord& r) {
        began[static_cast<size_t>(r.step)] =
            std::min(began[static_cast<size_t>(r.step)], r.refresh);
        if (r.loopStep > 0)
            shown[static_cast<size_t>(r.loopStep)] =
                std::min(shown[static_cast<size_t>(r.loopStep)], r.refresh);
    });
    Quexal(display, seed);
    display.Finish();
    for (size_t s = 0; s < began.size(); ++s)
        if (shown[s] != UINT64_MAX) began[s] = shown[s];
    return began;
}

struct Shown {
    uint64_t refresh;
    uint64_t hash;
};

// A live display on a virtual clock at the window's rate, with the viewer's
// keys and commands scripted by refresh: each is given once the clock is in
// that refresh. It keeps each refresh's frame as it ends, and the frame on
// screen at each hand-over. With takesMoves it shows another block when the
// show moves its video memory, as the window does; else the show copies.
class VirtualLive final : public LiveDisplay {
public:
    struct Command {
        uint64_t refresh;
        PlayerCommand command;
    };
    VirtualLive(std::vector<ScriptedKey> keys, std::vector<Command> commands)
        : keys_(keys.begin(), keys.end()), commands_(commands.begin(), commands.end()) {}

    // After this many refreshes shown since the last hand-over, and the last
    // command, the viewer closes the show.
    size_t closeAfter = SIZE_MAX;
    bool takesMoves = false;
    std::vector<Shown> shown;     // refreshes as they end, after the last hand-over
    std::vector<Shown> landings;  // the frame on screen at each hand-over
    uint64_t codesTaken = 0;

    void Attach(const uint8_t* vram, const uint8_t* dac) override {
        vram_ = vram;
        dac_ = dac;
    }
    bool MoveVideoMemory(const uint8_t* vram) override {
        if (!takesMoves) return false;
        vram_ = vram;
        return true;
    }
    void SetGraphicsMode(bool on) override { graphics_ = on; }
    uint64_t RefreshCount() override { return RefreshAtNs(now_); }
    void WaitForRefresh() override { WaitUntil(RefreshBeginsAtNs(RefreshCount() + 1)); }
    void FrameCopied(int32_t) override {
        if (!landing_) return;
        landing_ = false;
        landings.push_back({RefreshCount(), Hash(vram_, dac_, graphics_)});
    }
    bool KeyWaiting() override { return !keys_.empty() && keys_.front().refresh <= RefreshCount(); }
    uint8_t TakeKey() override {
        ++codesTaken;
        const uint8_t code = keys_.front().code;
        keys_.pop_front();
        return code;
    }
    void Wait(uint32_t ms) override { WaitUntil(static_cast<int64_t>(now_ + ms * 1'000'000ull)); }

    int64_t ShowTime() override { return static_cast<int64_t>(now_); }
    void SetShowTime(int64_t ns) override {
        now_ = static_cast<uint64_t>(ns);
        landing_ = true;
        shown.clear();
    }
    std::optional<PlayerCommand> WaitUntil(int64_t ns) override {
        for (;;) {
            const uint64_t refresh = RefreshCount();
            if (!commands_.empty() && commands_.front().refresh <= refresh) {
                const PlayerCommand c = commands_.front().command;
                commands_.pop_front();
                return c;
            }
            const uint64_t next = RefreshBeginsAtNs(refresh + 1);
            if (next > static_cast<uint64_t>(ns)) break;
            if (commands_.empty() && shown.size() >= closeAfter) throw ShowClosed{};
            shown.push_back({refresh, Hash(vram_, dac_, graphics_)});
            now_ = next;
        }
        now_ = std::max(now_, static_cast<uint64_t>(ns));
        return std::nullopt;
    }

    // The refresh still on screen when the show ended.
    void Finish() {
        if (shown.size() < closeAfter)
            shown.push_back({RefreshCount(), Hash(vram_, dac_, graphics_)});
    }

private:
    std::deque<ScriptedKey> keys_;
    std::deque<Command> commands_;
    const uint8_t* vram_ = nullptr;
    const uint8_t* dac_ = nullptr;
    bool graphics_ = false;
    bool landing_ = false;
    uint64_t now_ = 0;
};

struct Played {
    std::vector<Shown> landings;
    std::vector<Shown> shown;
    std::vector<ScriptedKey> history;
    uint64_t codesTaken;
    int plays;
    size_t closeAfter;
};

// The refreshes compared after a landing, unless the show ends first.
constexpr size_t kComparedRefreshes = 300;

Played PlaySeekable(uint32_t seed, ShowTime start, std::vector<ScriptedKey> keys = {},
                    std::vector<VirtualLive::Command> commands = {},
                    size_t closeAfter = kComparedRefreshes, bool takesMoves = false) {
    VirtualLive live(std::move(keys), std::move(commands));
    live.closeAfter = closeAfter;
    live.takesMoves = takesMoves;
    SeekableShow show(live, seed, start);
    try {
        EXPECT_EQ(show.Play(), 0);
        live.Finish();
    } catch (const ShowClosed&) {
    }
    return {live.landings, live.shown, show.History(), live.codesTaken, show.Plays(), closeAfter};
}

// The last landing is the capture's frame at its refresh, and every refresh
// shown from there is the capture's, up to the end of the show or the
// viewer's closing it.
void ExpectCaptureFrom(const Played& p, const std::vector<uint64_t>& capture, uint64_t landing) {
    ASSERT_FALSE(p.landings.empty());
    EXPECT_EQ(p.landings.back().refresh, landing);
    ASSERT_LT(landing, capture.size());
    EXPECT_EQ(p.landings.back().hash, capture[landing]) << "landing at " << landing;
    ASSERT_EQ(p.shown.size(), std::min<size_t>(capture.size() - landing, p.closeAfter));
    for (size_t i = 0; i < p.shown.size(); ++i) {
        ASSERT_EQ(p.shown[i].refresh, landing + i);
        ASSERT_EQ(p.shown[i].hash, capture[landing + i]) << "refresh " << landing + i;
    }
}

void ExpectCaptureFrom(const Played& p, uint32_t seed, uint64_t landing) {
    ExpectCaptureFrom(p, Capture(seed, p.history), landing);
}

// On a live display that shows the blocks the show moves to as on one that
// gets copies.
constexpr bool kBothDisplays[] = {false, true};

std::string Display(bool takesMoves) {
    return takesMoves ? "a display that takes moves" : "a display that gets copies";
}

TEST(SeekableShow, NeverSoughtPlaysAsTheCapture) {
    for (const bool moves : kBothDisplays) {
        SCOPED_TRACE(Display(moves));
        const Played p = PlaySeekable(1, {}, {}, {}, SIZE_MAX, moves);
        EXPECT_EQ(p.plays, 1);
        ExpectCaptureFrom(p, 1, 0);
    }
}

// Started at a refresh in every step, at the first refresh and at the very
// last ones: the landing and all that follows are the capture's.
TEST(SeekableShow, StartsAnywhereOnTheCapturesFrame) {
    for (const uint32_t seed : {1u, 7u}) {
        const std::vector<uint64_t> starts = StepStarts(seed, {});
        const std::vector<uint64_t> capture = Capture(seed, {});
        const uint64_t length = capture.size();
        std::vector<uint64_t> targets = {0, 1, length - 30};
        for (int s = 1; s <= kFarewellStep; ++s)
            targets.push_back(starts[static_cast<size_t>(s)] + 7);
        for (const uint64_t target : targets)
            for (const bool moves : kBothDisplays) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", refresh " +
                             std::to_string(target) + ", " + Display(moves));
                ExpectCaptureFrom(PlaySeekable(seed, ShowTime::AtRefresh(target), {}, {},
                                               kComparedRefreshes, moves),
                                  capture, target);
            }
    }
}

TEST(SeekableShow, StartsAtAStepsFirstRefresh) {
    const std::vector<uint64_t> starts = StepStarts(1, {});
    const std::vector<uint64_t> capture = Capture(1, {});
    for (const int step : {1, 2, 8, 15, 16, 18, kFarewellStep}) {
        SCOPED_TRACE("step " + std::to_string(step));
        ExpectCaptureFrom(PlaySeekable(1, ShowTime::AtStep(step)), capture,
                          starts[static_cast<size_t>(step)]);
    }
}

// Past the end the show stands at its last refresh in which it waits.
TEST(SeekableShow, StartPastTheEndStandsAtTheEnd) {
    const Played p = PlaySeekable(1, ShowTime::AtRefresh(1'000'000));
    ASSERT_FALSE(p.landings.empty());
    const uint64_t length = Capture(1, {}).size();
    EXPECT_LT(p.landings.back().refresh, length);
    EXPECT_GT(p.landings.back().refresh, length - 3);
    ExpectCaptureFrom(p, 1, p.landings.back().refresh);
}

// The viewer's keys and commands as the window gives them. Keys are taken
// into the history at the refresh that the show's next wait begins; a
// seek back drops the keys after its target.
TEST(SeekableShow, SeeksWithAKeyHistory) {
    using C = PlayerCommand;
    const std::vector<uint64_t> starts = StepStarts(1, {});
    struct Case {
        const char* name;
        std::vector<ScriptedKey> keys;
        std::vector<VirtualLive::Command> commands;
        uint64_t landing;
        size_t keysKept;
    };
    const std::vector<Case> cases = {
        {"back past a Space", {{300, ' '}}, {{1000, C::kBack}}, 650, 1},
        {"back before a Space", {{300, ' '}}, {{500, C::kBack}}, 150, 0},
        {"forward past a Space", {{300, ' '}}, {{320, C::kForward}}, 670, 1},
        {"back in the farewell after an Escape", {{1200, 27}}, {{1230, C::kStepBack}}, 1229, 1},
        {"forward past the end after an Escape", {{1200, 27}}, {{1210, C::kForward}}, 0, 1},
        {"step forward, then back",
         {{40, 'x'}},
         {{900, C::kStepForward}, {902, C::kStepBack}},
         901,
         1},
        {"home drops every key", {{40, ' '}, {700, 'q'}}, {{800, C::kRestart}}, 0, 0},
        {"next step from step 3", {}, {{starts[3] + 20, C::kNextStep}}, starts[4], 0},
        {"previous step from step 3", {}, {{starts[3] + 20, C::kPreviousStep}}, starts[2], 0},
        {"previous step in step 1", {}, {{200, C::kPreviousStep}}, 0, 0},
        {"next step in the bonus track's drawing",
         {},
         {{starts[18] + 600, C::kNextStep}},
         starts[kFarewellStep],
         0},
        {"forward in the bonus track's drawing",
         {},
         {{starts[18] + 600, C::kForward}},
         starts[18] + 950,
         0},
    };
    for (const Case& c : cases)
        for (const bool moves : kBothDisplays) {
            SCOPED_TRACE(std::string(c.name) + ", " + Display(moves));
            const Played p = PlaySeekable(1, {}, c.keys, c.commands, kComparedRefreshes, moves);
            EXPECT_EQ(p.codesTaken, c.keys.size());
            EXPECT_EQ(p.history.size(), c.keysKept);
            EXPECT_EQ(p.plays, static_cast<int>(c.commands.size()) + 1 +
                                   (std::string(c.name).find("past the end") != std::string::npos));
            if (std::string(c.name).find("past the end") != std::string::npos) {
                ExpectCaptureFrom(p, 1, p.landings.back().refresh);
                continue;
            }
            ExpectCaptureFrom(p, 1, c.landing);
        }
}

// The keys go into the history at the refresh the show took them in, and a
// show played on from a seek takes its later keys as an unbroken one does.
TEST(SeekableShow, RecordsKeysAtTheRefreshTheyEnter) {
    const std::vector<ScriptedKey> keys = {{120, 'a'}, {300, ' '}, {301, 0xBB}, {2500, ' '}};
    const Played p = PlaySeekable(1, {}, keys, {}, SIZE_MAX);
    ASSERT_EQ(p.history.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(p.history[i].code, keys[i].code);
        EXPECT_GE(p.history[i].refresh, keys[i].refresh);
        EXPECT_LE(p.history[i].refresh, keys[i].refresh + 1);
    }
    ExpectCaptureFrom(p, 1, 0);
}

}  // namespace
}  // namespace quexal
