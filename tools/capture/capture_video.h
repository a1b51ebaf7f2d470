// The show as a video file, through FFmpeg's libraries: H.264 in MP4, or FFV1
// in Matroska for a name ending in .mkv. Every pixel of the 320 x 200 frame
// becomes an N x 1.2N block, as the PNGs draw it, and the flat palette keeps
// its colours: full-resolution chroma, lossless where the codec allows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quexal {

// Frames a second as the fraction num / den, both 1..kLargestRateTerm.
struct VideoRate {
    uint32_t num = 0;
    uint32_t den = 1;
    bool operator==(const VideoRate&) const = default;
};
inline constexpr uint32_t kLargestRateTerm = 1000000;
// One video frame per refresh: 70.086 Hz exactly.
inline constexpr VideoRate kRefreshRate{35043, 500};

// How many frames a video at rate shows during the first refreshes of its
// span, the first frame at the moment the span begins: a monitor at that rate
// shows, at each of its refreshes, the frame on screen at that moment, and a
// moment on a boundary belongs to the refresh that begins there.
// At kRefreshRate this is refreshes itself.
uint64_t FramesWithin(uint64_t refreshes, VideoRate rate);

// The refresh of the span, counted from its first, on screen when frame k of
// a video at rate shows.
uint64_t RefreshOfFrame(uint64_t k, VideoRate rate);

// The frames a second that --fps names: "60", "59.94" (at most six decimals)
// or "30000/1001", reduced; from 1 to 1000 frames a second. Empty on error.
struct ParsedRate {
    VideoRate rate;
    std::string error;  // empty when good
};
ParsedRate ParseVideoRate(const std::string& text);

enum class VideoCodec { H264, Ffv1 };

// FFV1 for a name ending in .mkv (any case), H.264 otherwise.
VideoCodec CodecForName(const std::string& path);

struct VideoSettings {
    std::string path;
    int scale = 4;  // 320N x 240N
    VideoRate rate = kRefreshRate;
};

// Writes under a temporary name beside path, renamed to path by a successful
// Finish; destroyed unfinished, or when a write failed, it leaves nothing.
// The frames are encoded on every core the process may use, while the caller
// goes on making the next ones.
class VideoWriter {
public:
    VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;
    ~VideoWriter();

    // Makes the encoder and the temporary file. Returns an empty string, or
    // one line naming the file and why it cannot be written.
    std::string Open(const VideoSettings& settings);

    // The temporary file's name, while it exists.
    const std::string& TemporaryPath() const;

    // Appends count frames showing vram (64000 indices) through dac (768
    // components 0..63). It may wait for the encoders to catch up. Returns an
    // empty string, or the failure.
    std::string Add(const uint8_t* vram, const uint8_t* dac, uint64_t count);

    // Waits for the encoders, completes the file and gives it its name.
    // Returns an empty string, or the failure (and the temporary file is
    // gone); a video of no frame is a failure.
    std::string Finish();

    // Called about ten times a second while Add or Finish waits.
    void WhileWaiting(std::function<void()> tick);

    uint64_t FramesAdded() const { return frames_; }
    uint64_t FramesEncoded() const;  // safe to call from tick

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    std::function<void()> tick_;
    uint64_t frames_ = 0;
};

}  // namespace quexal
