// quexal-bench-seek: how long a seek takes, the show played again from
// refresh 0 to its target on the headless display's clock, for a target in
// every step and the show's last refresh (seed 1). Prints one line a target
// and the slowest, the best of RUNS (argument 1, default 5) for each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "player/seekable_show.h"

namespace {

using quexal::PlayerCommand;

// A live display that stands still: the clock is set at the hand-over,
// which ends the measured seek.
class StillDisplay final : public quexal::LiveDisplay {
public:
    struct HandedOver : quexal::ShowClosed {};
    void Attach(const uint8_t*, const uint8_t*) override {}
    void SetGraphicsMode(bool) override {}
    uint64_t RefreshCount() override { return 0; }
    void WaitForRefresh() override {}
    void FrameCopied(int32_t) override {}
    bool KeyWaiting() override { return false; }
    uint8_t TakeKey() override { return 0; }
    void Wait(uint32_t) override {}
    int64_t ShowTime() override { return 0; }
    void SetShowTime(int64_t) override { throw HandedOver{}; }
    std::optional<PlayerCommand> WaitUntil(int64_t) override { return std::nullopt; }
};

double SeekMs(uint64_t refresh) {
    StillDisplay live;
    quexal::SeekableShow show(live, 1, quexal::ShowTime::AtRefresh(refresh));
    const auto start = std::chrono::steady_clock::now();
    try {
        show.Play();
    } catch (const quexal::ShowClosed&) {  // HandedOver, once the show has unwound
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const quexal::ShowOutline outline = quexal::OutlineShow(1, {});
    std::vector<uint64_t> targets;
    for (const auto& start : outline.stepStarts)
        if (start) targets.push_back(*start + 10);
    targets.push_back(outline.refreshes - 2);
    double slowest = 0;
    for (const uint64_t target : targets) {
        double best = 1e9;
        for (int r = 0; r < runs; ++r) best = std::min(best, SeekMs(target));
        std::printf("seek to refresh %5llu: %6.1f ms\n", static_cast<unsigned long long>(target),
                    best);
        slowest = std::max(slowest, best);
    }
    std::printf("slowest seek, one core: %.1f ms\n", slowest);
    return 0;
}
