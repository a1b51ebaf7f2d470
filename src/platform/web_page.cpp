#include "platform/web_page.h"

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
              offsetof(PageState, slowestUs) == 40);

constexpr size_t kShownBytes = 64000;
constexpr size_t kDacBytes = 768;

// A show further behind the browser's clock than this (a hidden tab, whose
// timers the browser slows to one a second) takes up from where it stands
// instead of racing through what it missed.
constexpr double kMostBehindMs = 250;

}  // namespace

void DrawThroughDac(const uint8_t* vram, const uint8_t* dac, uint8_t* rgba) {
    uint8_t colours[256][4];
    for (int c = 0; c < 256; ++c) {
        colours[c][0] = WidenDac(dac[c * 3]);
        colours[c][1] = WidenDac(dac[c * 3 + 1]);
        colours[c][2] = WidenDac(dac[c * 3 + 2]);
        colours[c][3] = 255;
    }
    for (size_t p = 0; p < kShownBytes; ++p) std::memcpy(rgba + p * 4, colours[vram[p]], 4);
}

WebPage::WebPage(std::vector<uint64_t> grabs) : grabs_(std::move(grabs)) {
    std::sort(grabs_.begin(), grabs_.end());
    grabs_.erase(std::unique(grabs_.begin(), grabs_.end()), grabs_.end());
    if (grabs_.size() > kMostGrabs) grabs_.resize(kMostGrabs);
    grabbed_.reserve(grabs_.size());
}

void WebPage::BeginShow() {
    clock_.emplace(std::vector<ScriptedKey>{}, [this](const RefreshRecord& r) { Record(r); });
    keys_.Clear();
    grabbed_.clear();
    const int32_t shows = state_.shows + 1;
    state_ = PageState{};
    state_.shows = shows;
    state_.playing = 1;
    startMs_ = wokeMs_ = emscripten_get_now();
    Changed();
}

void WebPage::EndShow() {
    clock_->Finish();
    state_.playing = 0;
    keys_.Clear();
    Changed();
}

void WebPage::Changed() { ++generation_; }

void WebPage::Record(const RefreshRecord& r) {
    if (!std::binary_search(grabs_.begin(), grabs_.end(), r.refresh)) return;
    if (grabbed_.size() == grabbed_.capacity()) return;  // never more than reserved
    GrabbedRefresh& g = grabbed_.emplace_back();
    g.refresh = r.refresh;
    if (r.graphics) {
        std::memcpy(g.raw.data(), r.vram, kShownBytes);
        std::memcpy(g.raw.data() + kShownBytes, r.dac, kDacBytes);
    }
    DrawThroughDac(g.raw.data(), g.raw.data() + kShownBytes, g.picture.data());
}

const GrabbedRefresh* WebPage::Grabbed(uint64_t refresh) const {
    for (const GrabbedRefresh& g : grabbed_)
        if (g.refresh == refresh) return &g;
    return nullptr;
}

// Sleeps until the browser's clock reaches the demo's. The sleep is a timer,
// which the browser fires a little late, never early; a show that is behind
// still yields once, so that the page keeps drawing and taking keys.
void WebPage::KeepPace() {
    state_.refresh = static_cast<uint32_t>(clock_->RefreshCount());
    Changed();
    const double now = emscripten_get_now();
    const double busyUs = (now - wokeMs_) * 1000;
    state_.computeUs += busyUs;
    state_.slowestUs = std::max(state_.slowestUs, busyUs);
    double ahead = startMs_ + clock_->ElapsedMs() - now;
    if (ahead < -kMostBehindMs) {
        startMs_ -= ahead;
        ahead = 0;
    }
    emscripten_sleep(ahead > 0 ? static_cast<unsigned>(std::ceil(ahead)) : 0);
    wokeMs_ = emscripten_get_now();
}

void WebPage::QueueKey(uint8_t code) {
    if (state_.playing) keys_.Push(code);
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
    clock_->Attach(vram, dac);
}

void WebPage::SetGraphicsMode(bool on) {
    clock_->SetGraphicsMode(on);
    state_.graphics = on ? 1 : 0;
    Changed();
}

uint64_t WebPage::RefreshCount() { return clock_->RefreshCount(); }

void WebPage::WaitForRefresh() {
    clock_->WaitForRefresh();
    KeepPace();
}

void WebPage::StepBegins(int step, const char* scene) {
    clock_->StepBegins(step, scene);
    state_.step = step;
    state_.scene = scene;
}

void WebPage::FrameCopied(int32_t loop) {
    clock_->FrameCopied(loop);
    state_.loop = loop;
    ++state_.copies;
    Changed();
}

bool WebPage::KeyWaiting() { return !keys_.Empty(); }

uint8_t WebPage::TakeKey() { return keys_.Take(); }

// In steps of about a refresh, so that the page's refresh count moves on
// during a long pause; whole milliseconds add up to the same end as one wait.
void WebPage::Wait(uint32_t ms) {
    constexpr uint32_t kStepMs = 14;
    for (; ms > kStepMs; ms -= kStepMs) {
        clock_->Wait(kStepMs);
        KeepPace();
    }
    clock_->Wait(ms);
    KeepPace();
}

}  // namespace quexal
