// The encoding behind VideoWriter: the video cut into segments, each opening
// on a key frame and coded by an encoder of its own, one thread a core, so
// that a codec that scales poorly over threads still uses them all. The
// segments' packets come back in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_video.h"

struct AVCodecParameters;
struct AVPacket;

namespace quexal {

// The frames of a segment, the distance between key frames: a second of
// H.264 at 60 frames a second, the seek step players and video sites like
// (two of VP9, whose encoder starts slower); FFV1, whose frames
// are all intra-coded, starts its adaptive contexts afresh at each key frame
// and loses little by short segments, which keep every core busy on a short
// span too.
int SegmentFrames(VideoCodec codec);

std::string AvErrorText(int code);

// What the encoders at work at once may hold, about: with the show, the
// segments waiting and FFmpeg's own, a whole-show encode of the share preset
// stays within 400 MB on any number of cores.
inline constexpr size_t kEncoderMemory = size_t{300} << 20;

class SegmentEncoder {
public:
    // Takes a finished segment's packets in decode order, their times in
    // frames counted from the segment's first frame, firstFrame.
    using WritePackets = std::function<std::string(std::vector<AVPacket*>&, int64_t firstFrame)>;

    SegmentEncoder();
    SegmentEncoder(const SegmentEncoder&) = delete;
    SegmentEncoder& operator=(const SegmentEncoder&) = delete;
    ~SegmentEncoder();  // the segments not yet written are dropped

    // Checks that the encoder opens with these settings, fills the stream's
    // parameters (with the headers every segment shares when globalHeader),
    // and starts the workers.
    std::string Open(const VideoSettings& settings, bool globalHeader, AVCodecParameters* stream);

    // Appends count frames of one picture; hands every segment finished so far
    // to write, and waits (calling tick) while too many are in progress.
    std::string Add(const uint8_t* vram, const uint8_t* dac, uint64_t count,
                    const WritePackets& write, const std::function<void()>& tick);

    // Encodes what is left and hands over every remaining segment.
    std::string Finish(const WritePackets& write, const std::function<void()>& tick);

    uint64_t FramesEncoded() const { return encoded_.load(); }

private:
    struct Segment;
    void Work();
    std::string Encode(Segment& segment);
    std::string Submit(const WritePackets& write, const std::function<void()>& tick,
                       size_t inFlight);
    std::string WriteDone(const WritePackets& write);

    VideoSettings settings_;
    bool globalHeader_ = false;
    std::vector<uint8_t> header_;  // the codec's global header, the same for every segment
    size_t workers_ = 1;           // encoders at work at once
    int threadsPerEncoder_ = 1;
    int64_t nextFrame_ = 0;
    std::unique_ptr<Segment> current_;

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable finished_;
    std::deque<Segment*> queue_;                    // waiting for a worker
    std::deque<std::unique_ptr<Segment>> pending_;  // in order, until written
    bool stopping_ = false;
    std::atomic<uint64_t> encoded_{0};
    std::vector<std::thread> threads_;
};

}  // namespace quexal
