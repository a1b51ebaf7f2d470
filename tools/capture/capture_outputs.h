// The files quexal-capture writes as the show plays: the timeline (every
// refresh), the raw frames and the PNGs (the refreshes the options keep), the
// video (every refresh of the span), and the table of --stats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "capture_options.h"
#include "capture_video.h"
#include "picture/output_file.h"

namespace quexal {

class CaptureOutputs {
public:
    CaptureOutputs() = default;
    CaptureOutputs(const CaptureOutputs&) = delete;
    CaptureOutputs& operator=(const CaptureOutputs&) = delete;
    ~CaptureOutputs();

    // Opens every output the options ask for (the PNG folder is made if
    // missing). Returns an empty string, or why one cannot be opened. Every
    // file is an OutputFile: under its name only once written whole.
    std::string Open(const CaptureOptions& options);

    // One refresh as it ends. After a failed write the outputs stop writing
    // and Close reports it.
    void Record(const RefreshRecord& r);

    // True once nothing more is to be written: a write failed, or every
    // refresh the outputs keep has been recorded (the timeline keeps all, the
    // others end at --to).
    bool Complete() const { return !failure_.empty() || (!timeline_.IsOpen() && recordedTo_); }

    // Flushes and closes, and completes the video. Returns an empty string,
    // or the first failure, one line naming the file; then no output that
    // is not whole is left under its name, nor when destroyed without Close.
    std::string Close();

    // The video's temporary file while it is being written, else empty.
    std::string VideoInProgress() const;

    // The refreshes of the span whose video frames are encoded, and a call
    // made about ten times a second while the video waits for its encoders.
    uint64_t VideoRefreshesEncoded() const;
    void WhileVideoWaits(std::function<void()> tick);

private:
    void Fail(std::string why);

    CaptureOptions options_;
    OutputFile timeline_;
    OutputFile raw_;
    VideoFormat videoFormat_;
    std::unique_ptr<VideoOutput> video_;
    bool recordedTo_ = false;
    std::string failure_;
};

// The step a refresh is filed under: the one that copied the frame on screen
// (a step ends right after copying its last frame, which stays up while the
// next step composes its first); before the show's first copy, the step in
// progress.
int FrameStep(const RefreshRecord& r);

// The timeline's line for one refresh, newline included: its step and scene
// are those of FrameStep, its loop the frame's Loop.
std::string TimelineLine(const RefreshRecord& r);
inline constexpr const char* kTimelineHeader = "refresh\ttime_ms\tstep\tscene\tloop\n";

// The table of --stats: a row per step that took any time, the whole show,
// then the simulated against the wall time.
void WriteStats(std::FILE* out, const std::vector<StepStats>& stats, double simulatedMs,
                double wallMs);

}  // namespace quexal
