#include "backends/web/web_page.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/dac_colour.h"

namespace quexal {

namespace {

// The page's script reads the fields at these places.
static_assert(offsetof(PageState, scene) == 28 && offsetof(PageState, computeUs) == 32 &&
              offsetof(PageState, slowestUs) == 40 && offsetof(PageState, seekUs) == 48 &&
              offsetof(PageState, seeks) == 56 && offsetof(PageState, outlines) == 68);

// Commands given faster than the show is played again (a key held down) are
// dropped beyond a few.
constexpr size_t kMostWaiting = 3;
// Paused, the demo looks up this often even with nothing asked of it.
constexpr double kPausedSleepMs = 1000;

}  // namespace

// Sleeps ms, or less if the page wakes the show (a command, a pause or a
// resume): a timer, which the browser fires a little late, never early.
// clang-format off
EM_ASYNC_JS(void, SleepOrWake, (double ms), {
    await new Promise(function(resolve) {
        var timer = setTimeout(done, ms);
        function done() { clearTimeout(timer); Module.wakeShow = null; resolve(); }
        Module.wakeShow = done;
    });
});
// clang-format on

void DrawThroughDac(const uint8_t* vram, const uint8_t* dac, uint8_t* rgba) {
    const std::array<uint8_t, kDacBytes> rgb = WidenedDac(dac);
    uint8_t colours[256][4];
    for (int c = 0; c < 256; ++c) {
        std::memcpy(colours[c], &rgb[c * 3], 3);
        colours[c][3] = 255;
    }
    for (size_t p = 0; p < kFrameBytes; ++p) std::memcpy(rgba + p * 4, colours[vram[p]], 4);
}

WebPage::WebPage(std::vector<uint64_t> grabs) : grabs_(std::move(grabs)) {
    std::sort(grabs_.begin(), grabs_.end());
    grabs_.erase(std::unique(grabs_.begin(), grabs_.end()), grabs_.end());
    if (grabs_.size() > kMostGrabs) grabs_.resize(kMostGrabs);
    grabbed_.reserve(grabs_.size());
}

void WebPage::BeginShow(uint32_t seed) {
    keys_.Clear();
    commands_.clear();
    grabbed_.clear();
    const int32_t shows = state_.shows + 1, outlines = state_.outlines;
    state_ = PageState{};  // a new show plays, whatever the last one was
    state_.shows = shows;
    state_.outlines = outlines;
    if (seed != outlineSeed_) {
        outlineKeys_.reset();
        outline_ = PageOutline{};
    }
    state_.playing = 1;
    state_.seed = seed;
    shown_ = 0;
    startMs_ = wokeMs_ = askedMs_ = emscripten_get_now();
    pausedNs_ = 0;
    Changed();
}

void WebPage::EndShow() {
    state_.playing = 0;
    keys_.Clear();
    commands_.clear();
    Changed();
}

// The page's script draws on the browser's animation frames only after it
// has been told that something may have changed: the screen, or where the
// show stands.
void WebPage::Changed() {
    ++generation_;
    TellPage();
}

void WebPage::TellPage() {
    EM_ASM({
        if (Module.onShowChange) Module.onShowChange();
    });
}

void WebPage::Wake() {
    EM_ASM({
        if (Module.wakeShow) Module.wakeShow();
    });
}

void WebPage::WantOutline() {
    if (wantOutline_) return;
    wantOutline_ = true;
    Wake();
}

void WebPage::PlayBegins(uint32_t seed, const std::vector<ScriptedKey>& history) {
    if (!wantOutline_) return;
    // Only the keys taken since the show's start differ between its plays.
    if (outlineKeys_ && seed == outlineSeed_ && outlineKeys_->size() == history.size() &&
        std::equal(history.begin(), history.end(), outlineKeys_->begin(),
                   [](const ScriptedKey& a, const ScriptedKey& b) {
                       return a.refresh == b.refresh && a.code == b.code;
                   }))
        return;
    const ShowOutline outline = OutlineShow(seed, history);
    outline_.refreshes = static_cast<uint32_t>(outline.refreshes);
    for (int s = 1; s <= kLastNamedStep; ++s) {
        const auto& start = outline.stepStarts[static_cast<size_t>(s)];
        outline_.stepStarts[static_cast<size_t>(s - 1)] =
            start ? static_cast<uint32_t>(*start) : kNoStep;
    }
    outlineKeys_ = history;
    outlineSeed_ = seed;
    ++state_.outlines;
}

void WebPage::Record(uint64_t refresh) {
    if (!std::binary_search(grabs_.begin(), grabs_.end(), refresh)) return;
    if (Grabbed(refresh) || grabbed_.size() == grabbed_.capacity()) return;
    GrabbedRefresh& g = grabbed_.emplace_back();
    g.refresh = refresh;
    std::memcpy(g.raw.data(), Screen(), g.raw.size());
    DrawThroughDac(g.raw.data(), g.raw.data() + kFrameBytes, g.picture.data());
}

const GrabbedRefresh* WebPage::Grabbed(uint64_t refresh) const {
    for (const GrabbedRefresh& g : grabbed_)
        if (g.refresh == refresh) return &g;
    return nullptr;
}

const uint8_t* WebPage::Screen() {
    if (state_.graphics && vram_ && dac_) {
        std::memcpy(screen_.data(), vram_, kFrameBytes);
        std::memcpy(screen_.data() + kFrameBytes, dac_, kDacBytes);
    } else {
        screen_.fill(0);
    }
    return screen_.data();
}

// The screen passes to a later refresh: each one it leaves ended with what
// video memory holds now (the demo has not run since).
void WebPage::ShowRefresh(uint64_t refresh) {
    if (refresh == shown_) return;
    for (uint64_t r = shown_; r < refresh && !grabs_.empty(); ++r) Record(r);
    shown_ = refresh;
    state_.refresh = static_cast<uint32_t>(refresh);
    Changed();  // a palette set since the last copy shows from now on
}

int64_t WebPage::ShowTime() {
    if (state_.paused) return static_cast<int64_t>(pausedNs_);
    return static_cast<int64_t>((emscripten_get_now() - startMs_) * 1e6);
}

void WebPage::SetShowTime(int64_t ns) {
    pausedNs_ = static_cast<double>(ns);
    startMs_ = emscripten_get_now() - static_cast<double>(ns) / 1e6;
    shown_ = RefreshAtNs(static_cast<uint64_t>(std::max<int64_t>(ns, 0)));
    state_.refresh = static_cast<uint32_t>(shown_);
}

uint64_t WebPage::RefreshCount() {
    return RefreshAtNs(static_cast<uint64_t>(std::max<int64_t>(ShowTime(), 0)));
}

// Until the show's clock reaches end, or the viewer asks for something. A
// show that is behind still yields once, so that the page keeps drawing and
// taking keys and commands.
std::optional<PlayerCommand> WebPage::WaitUntil(int64_t end) {
    const double now = emscripten_get_now();
    if (askedMs_ >= 0) {
        // The first wait after a seek (or the show's start): its frame is on screen.
        state_.seekUs = (now - askedMs_) * 1000;
        ++state_.seeks;
        askedMs_ = -1;
    } else {
        const double busyUs = (now - wokeMs_) * 1000;
        state_.computeUs += busyUs;
        state_.slowestUs = std::max(state_.slowestUs, busyUs);
    }
    for (bool yielded = false;;) {
        if (wantOutline_ && !outlineKeys_) {
            // Worked out between two plays, then back to this very refresh.
            commands_.push_front(PlayerCommand::kToRefresh);
            sought_ = shown_;
        }
        if (!commands_.empty()) {
            const PlayerCommand command = commands_.front();
            commands_.pop_front();
            askedMs_ = emscripten_get_now();
            return command;
        }
        const int64_t at = std::min(ShowTime(), end);
        ShowRefresh(RefreshAtNs(static_cast<uint64_t>(std::max<int64_t>(at, 0))));
        if (at >= end && yielded) break;
        const double aheadMs = static_cast<double>(end - at) / 1e6;
        TellPage();  // its state (the refresh, the last seek's time) is new
        SleepOrWake(state_.paused ? kPausedSleepMs : std::ceil(aheadMs));
        yielded = true;
    }
    wokeMs_ = emscripten_get_now();
    return std::nullopt;
}

void WebPage::QueueKey(uint8_t code) {
    if (state_.playing) keys_.Push(code);
}

void WebPage::SetPaused(bool paused) {
    if (!state_.playing || paused == (state_.paused != 0)) return;
    const double ns = static_cast<double>(ShowTime());
    state_.paused = paused ? 1 : 0;
    pausedNs_ = ns;
    startMs_ = emscripten_get_now() - ns / 1e6;
    Wake();
}

void WebPage::Ask(PlayerCommand command) {
    if (!state_.playing || commands_.size() >= kMostWaiting) return;
    const bool step = command == PlayerCommand::kStepForward || command == PlayerCommand::kStepBack;
    if (step && !state_.paused) return;
    commands_.push_back(command);
    Wake();
}

void WebPage::AskFor(uint64_t refresh) {
    if (!state_.playing) return;
    // A drag asks again and again: only where it ends matters.
    if (!commands_.empty() && commands_.back() == PlayerCommand::kToRefresh) {
        sought_ = refresh;
        return;
    }
    const size_t before = commands_.size();
    Ask(PlayerCommand::kToRefresh);
    if (commands_.size() > before) sought_ = refresh;
}

bool WebPage::TakeChange() {
    if (drawnGeneration_ == generation_) return false;
    drawnGeneration_ = generation_;
    return true;
}

const uint8_t* WebPage::NewPicture() {
    if (drawnGeneration_ == generation_) return nullptr;
    drawnGeneration_ = generation_;
    if (state_.graphics && vram_ && dac_)
        DrawThroughDac(vram_, dac_, picture_.data());
    else
        for (size_t p = 0; p < picture_.size(); p += 4) {
            picture_[p] = picture_[p + 1] = picture_[p + 2] = 0;
            picture_[p + 3] = 255;
        }
    return picture_.data();
}

void WebPage::Attach(const uint8_t* vram, const uint8_t* dac) {
    vram_ = vram;
    dac_ = dac;
}

void WebPage::SetGraphicsMode(bool on) {
    state_.graphics = on ? 1 : 0;
    Changed();
}

void WebPage::StepBegins(int step, const char* scene) {
    state_.step = step;
    state_.scene = scene;
}

void WebPage::FrameCopied(int32_t loop) {
    state_.loop = loop;
    ++state_.copies;
    Changed();
}

bool WebPage::KeyWaiting() { return !keys_.Empty(); }

uint8_t WebPage::TakeKey() { return keys_.Take(); }

}  // namespace quexal
