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

// A video being written: what the capture's outputs ask of one. Writes under
// a hidden temporary name beside its path (as an OutputFile does: a device or
// a pipe is written in place), renamed to its path by a successful Finish;
// destroyed unfinished, or when a write failed, it leaves nothing. The frames
// are encoded on every core the process may use, while the caller goes on
// making the next ones.
class VideoOutput {
public:
    virtual ~VideoOutput() = default;

    // Makes the encoder and the temporary file. Returns an empty string, or
    // one line naming the file and why it cannot be written.
    virtual std::string Open(const VideoSettings& settings) = 0;

    // The temporary file's name, while it exists.
    virtual const std::string& TemporaryPath() const = 0;

    // Appends count frames showing vram (64000 indices) through dac (768
    // components 0..63). It may wait for the encoders to catch up. Returns an
    // empty string, or the failure.
    virtual std::string Add(const uint8_t* vram, const uint8_t* dac, uint64_t count) = 0;

    // Waits for the encoders, completes the file and gives it its name.
    // Returns an empty string, or the failure (and the temporary file is
    // gone); a video of no frame is a failure.
    virtual std::string Finish() = 0;

    // Called about ten times a second while Add or Finish waits.
    virtual void WhileWaiting(std::function<void()> tick) = 0;

    virtual uint64_t FramesAdded() const = 0;
    virtual uint64_t FramesEncoded() const = 0;  // safe to call from tick
};

// quexal-capture keeps FFmpeg out of a capture without video: VideoWriter
// lives in a module of its own, quexal-capture-video.so beside the program,
// loaded by the first call of NewVideoWriter. The module exports one name,
// kVideoModuleEntry, a function of C linkage that takes kVideoOutputVersion
// and returns a new VideoWriter, or null when the module was built against
// another form of VideoOutput. Programs that link VideoWriter in (the tests)
// link a NewVideoWriter that makes one directly. The program itself never
// sees VideoWriter's declaration (capture_video_writer.h), so that nothing of
// it is compiled into the program.
inline constexpr int kVideoOutputVersion = 1;
inline constexpr const char* kVideoModuleName = "quexal-capture-video.so";
inline constexpr const char* kVideoModuleEntry = "quexal_new_video_writer";

// A new VideoOutput; null with why set (one line) when none can be made.
std::unique_ptr<VideoOutput> NewVideoWriter(std::string& why);

}  // namespace quexal
