/*
 * Turns the refreshes of a playing show into a timeline, raw frames, PNGs and a video, and formats
 * the statistics table. Open comes first, since it copies the options that Record and Close
 * consult; Record then takes one refresh at a time, and Close commits what was written. The first
 * failure is kept in one string these methods share: once it is set, Record returns at once and
 * Close commits nothing more. The functions for the timeline's line and the table keep no state
 * and look scene names up by step number.
 */
#include "capture_outputs.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>

#include "picture/png_frame.h"
#include "sequence/quexal.h"

namespace quexal {

namespace {

// Enough for a few refreshes, so that writing costs few calls; little next to
// the whole show's memory.
constexpr size_t kTimelineBufferBytes = size_t{64} << 10;
constexpr size_t kRawBufferBytes = size_t{256} << 10;

// In text mode nothing of the demo is on screen: such a refresh is written as
// a black frame under a black DAC.
const uint8_t kBlack[kRefreshBytes] = {};

std::string Failure(const char* doing, const char* what, const std::string& path,
                    const std::string& why) {
    return std::string("cannot ") + doing + " the " + what + " '" + path + "': " + why;
}

}  // namespace

// The video goes first, then the files: none is committed.
CaptureOutputs::~CaptureOutputs() = default;

std::string CaptureOutputs::Open(const CaptureOptions& options) {
    options_ = options;
    if (!options.timeline.empty()) {
        if (std::string why = timeline_.Open(options.timeline, kTimelineBufferBytes); !why.empty())
            return Failure("open", "timeline file", options.timeline, why);
        if (std::string why = timeline_.Write(kTimelineHeader, std::strlen(kTimelineHeader));
            !why.empty())
            return Failure("write", "timeline file", options.timeline, why);
    }
    if (!options.raw.empty()) {
        if (std::string why = raw_.Open(options.raw, kRawBufferBytes); !why.empty())
            return Failure("open", "raw file", options.raw, why);
    }
    if (!options.pngDir.empty()) {
        std::error_code ec;
        // A folder that already exists is no error, so the outcome is judged by whether a folder
        // stands at the path. ec may be clear even when none does, hence the fallback on ENOTDIR.
        std::filesystem::create_directories(options.pngDir, ec);
        if (!std::filesystem::is_directory(options.pngDir))
            return Failure("make", "PNG folder", options.pngDir,
                           ec ? ec.message() : std::strerror(ENOTDIR));
    }
    if (!options.video.empty()) {
        std::string why = ChooseVideoFormat(options.video, IsStreamName(options.video),
                                            options.Video(), videoFormat_);
        if (!why.empty()) return why;
        video_ = NewVideoWriter(why);
        if (!video_) return Failure("write", "video", options.video, why);
        const VideoSettings settings{options.video, videoFormat_};
        if (why = video_->Open(settings); !why.empty()) {
            // Later methods take a set video_ to mean a video being written.
            video_.reset();
            return why;
        }
    }
    return {};
}

void CaptureOutputs::Fail(std::string why) {
    if (failure_.empty()) failure_ = std::move(why);  // an empty why changes nothing
}

void CaptureOutputs::Record(const RefreshRecord& r) {
    if (!failure_.empty()) return;
    if (timeline_.IsOpen()) {
        const std::string line = TimelineLine(r);
        if (std::string why = timeline_.Write(line.data(), line.size()); !why.empty())
            return Fail(Failure("write", "timeline file", options_.timeline, why));
    }
    // Set at to or past it even if Keeps skips that refresh: with from 0, to 10 and every 7,
    // refreshes 0 and 7 are kept and 10 sets the flag.
    if (r.refresh >= options_.to) recordedTo_ = true;
    const uint8_t* vram = r.graphics ? r.vram : kBlack;
    const uint8_t* dac = r.graphics ? r.dac : kBlack;
    if (video_ && r.refresh >= options_.from && r.refresh <= options_.to) {
        const uint64_t span = r.refresh - options_.from;
        // The frames due for this refresh are the difference of two running totals, so rounding
        // does not add up over a long show. If the totals for 3 and 4 refreshes were both 2, the
        // refresh at span 3 would add 0 frames.
        const uint64_t frames =
            FramesWithin(span + 1, videoFormat_.rate) - FramesWithin(span, videoFormat_.rate);
        if (std::string why = video_->Add(vram, dac, frames); !why.empty()) return Fail(why);
    }
    if (!options_.Keeps(r.refresh)) return;
    if (raw_.IsOpen()) {
        // Records follow each other without a separator, pixels before DAC, so the n-th refresh
        // kept, counted from 0, starts at n * (kFrameBytes + kDacBytes).
        std::string why = raw_.Write(vram, kFrameBytes);
        if (why.empty()) why = raw_.Write(dac, kDacBytes);
        if (!why.empty()) return Fail(Failure("write", "raw file", options_.raw, why));
    }
    if (!options_.pngDir.empty()) {
        char name[32];
        // Six digits make the names sort in playing order up to 999999: refresh 42 becomes
        // /000042.png.
        std::snprintf(name, sizeof name, "/%06" PRIu64 ".png", r.refresh);
        const std::string path = options_.pngDir + name;
        if (std::string why = WriteFramePng(path, vram, dac, options_.scale); !why.empty())
            return Fail(Failure("write", "PNG", path, why));
    }
}

std::string CaptureOutputs::Close() {
    // After a failure nothing more is committed: every output is left out.
    auto close = [this](OutputFile& file, const char* what, const std::string& path) {
        if (!file.IsOpen()) return;
        if (failure_.empty()) {
            if (std::string why = file.Commit(); !why.empty())
                Fail(Failure("write", what, path, why));
        }
        // Appended directly, because Fail would drop the text when a failure is already held.
        failure_ += file.Abandon();  // where it could not be removed
    };
    close(timeline_, "timeline file", options_.timeline);
    close(raw_, "raw file", options_.raw);
    if (video_) {
        // A show that ends before from never reaches Add, for instance one of 7726 refreshes with
        // from at 9000. Checked before Finish, so that a video without frames is not completed.
        if (failure_.empty() && video_->FramesAdded() == 0)
            Fail("cannot write the video '" + options_.video + "': the show ended before refresh " +
                 std::to_string(options_.from));
        if (failure_.empty()) Fail(video_->Finish());
        video_.reset();
    }
    return failure_;
}

uint64_t CaptureOutputs::VideoRefreshesEncoded() const {
    if (!video_) return 0;
    const uint64_t frames = video_->FramesEncoded();
    // The last encoded frame has index frames - 1; the refresh it belongs to, counted from 0, plus
    // one gives the number covered. With no frame yet the subtraction would wrap around.
    return frames == 0 ? 0 : RefreshOfFrame(frames - 1, videoFormat_.rate) + 1;
}

void CaptureOutputs::WhileVideoWaits(std::function<void()> tick) {
    if (video_) video_->WhileWaiting(std::move(tick));
}

std::string CaptureOutputs::VideoInProgress() const {
    return video_ ? video_->TemporaryPath() : std::string();
}

int FrameStep(const RefreshRecord& r) { return r.loopStep > 0 ? r.loopStep : r.step; }

std::string TimelineLine(const RefreshRecord& r) {
    const int frameStep = FrameStep(r);
    char step[16];
    const char* scene = r.scene ? r.scene : "";
    if (frameStep == kFarewellStep) {
        std::snprintf(step, sizeof step, "farewell");
        scene = "Farewell";
    } else {
        std::snprintf(step, sizeof step, "%d", frameStep);
        // Steps count from 1 and the table from 0, so step 1 reads kSequence[0]. A step outside
        // the range keeps the record's own scene, or an empty one if that is null.
        if (frameStep >= 1 && frameStep <= kStepCount) scene = kSequence[frameStep - 1].scene;
    }
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%" PRIu64 "\t%.3f\t%s\t%s\t%" PRId32 "\n",
                                r.refresh, r.timeMs, step, scene, r.loop);
    // snprintf returns the length it wanted, which can exceed the buffer, or a negative number on
    // an error. The clamp to 0..127 copies only what was stored: 140 becomes 127, -1 becomes 0.
    return std::string(line, static_cast<size_t>(std::clamp(n, 0, int{sizeof line} - 1)));
}

void WriteStats(std::FILE* out, const std::vector<StepStats>& stats, double simulatedMs,
                double wallMs) {
    std::fprintf(out, "%-8s  %-12s  %7s  %9s  %11s  %11s\n", "step", "scene", "frames", "refreshes",
                 "compute ms", "slowest ms");
    StepStats total;
    for (size_t s = 0; s < stats.size(); ++s) {
        const StepStats& st = stats[s];
        if (s == 0 && st.frames == 0 && st.refreshes == 0 && st.computeMs == 0) continue;
        char step[24];
        const char* scene = "";
        if (s == 0) {
            std::snprintf(step, sizeof step, "start");
        } else if (static_cast<int>(s) == kFarewellStep) {
            std::snprintf(step, sizeof step, "farewell");
            scene = "Farewell";
        } else {
            std::snprintf(step, sizeof step, "%zu", s);
            if (s <= static_cast<size_t>(kStepCount)) scene = kSequence[s - 1].scene;
        }
        std::fprintf(out, "%-8s  %-12s  %7" PRIu64 "  %9" PRIu64 "  %11.1f  %11.2f\n", step, scene,
                     st.frames, st.refreshes, st.computeMs, st.slowestFrameMs);
        total.frames += st.frames;
        total.refreshes += st.refreshes;
        total.computeMs += st.computeMs;
        // The show's row sums the other columns but takes the largest here: 3.0 and 5.5 ms give
        // 5.5.
        total.slowestFrameMs = std::max(total.slowestFrameMs, st.slowestFrameMs);
    }
    std::fprintf(out, "%-8s  %-12s  %7" PRIu64 "  %9" PRIu64 "  %11.1f  %11.2f\n", "show", "",
                 total.frames, total.refreshes, total.computeMs, total.slowestFrameMs);
    std::fprintf(out, "simulated %.1f ms, wall %.1f ms: %.1f times real time\n", simulatedMs,
                 wallMs, wallMs > 0 ? simulatedMs / wallMs : 0.0);
}

}  // namespace quexal
