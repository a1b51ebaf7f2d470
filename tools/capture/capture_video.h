// The show as a video file, through FFmpeg's libraries: H.264 in MP4 to share
// (4:2:0, 60 frames a second, what every browser and phone plays), FFV1 in
// Matroska as the exact archive (the refresh rate, every colour as the DAC
// gave it), VP9 in WebM for web pages; to a pipe, a form that streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/geometry.h"

namespace quexal {

// Frames a second as the fraction num / den, both 1..kLargestRateTerm.
struct VideoRate {
    uint32_t num = 0;
    uint32_t den = 1;
    bool operator==(const VideoRate&) const = default;
};
inline constexpr uint32_t kLargestRateTerm = 1000000;
// One video frame per refresh: 70.086 Hz exactly, kRefreshesPerKs / 1000 in
// lowest terms.
inline constexpr VideoRate kRefreshRate{kRefreshesPerKs / 2, 500};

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

enum class VideoCodec { H264, Ffv1, Vp9 };
enum class VideoContainer { Mp4, Matroska, WebM };

// What --size names: the picture to share (1600 x 1200, or --scale's), or a
// small one for a chat's upload limit.
enum class VideoSize { Share, Chat };

// Everything the name, --lossless, --size, --scale and --fps decide of a
// video. The picture is width x height, shown with pixels of aspect
// sarNum:sarDen; every VGA pixel is a flat block of source pixels when
// exactBlocks (the column of x is x * 320 / width, the row of y is
// y * 200 / height), else the window's picture: enlarged crisp by a whole
// multiple, then smoothed down once, so that no row or column is drawn
// thicker than its neighbours.
struct VideoFormat {
    VideoCodec codec = VideoCodec::H264;
    VideoContainer container = VideoContainer::Mp4;
    bool stream = false;  // to a pipe: fragmented MP4, or Matroska as it goes
    int width = 1600, height = 1200;
    int sarNum = 1, sarDen = 1;
    bool exactBlocks = true;
    bool crt = false;  // drawn with the VGA monitor's look (CrtPicture)
    VideoRate rate{60, 1};
    int quality = 0;  // the rate factor of H.264 or VP9; 0 for FFV1
};

// The rate factors, each measured on the whole show (scripts/bench-video.sh):
// the share preset keeps the title's one-pixel text without ringing at 100 %
// zoom; the chat preset keeps any 20 s of the show under 8 MB.
inline constexpr int kShareQuality = 25;
inline constexpr int kChatQuality = 30;
inline constexpr int kWebQuality = 30;

// The video for name ("-" is the standard output; stream: the name is a pipe
// or a device, written as it goes). Empty, or the one line refusing it.
struct VideoChoice {
    bool lossless = false;
    VideoSize size = VideoSize::Share;
    int scale = 0;                 // 0: the preset's own size
    std::optional<VideoRate> fps;  // none: the preset's own rate
    bool crt = false;              // the monitor's look
};
std::string ChooseVideoFormat(const std::string& name, bool stream, const VideoChoice& choice,
                              VideoFormat& format);

// Whether name is "-" or names a pipe, a socket or a device (links followed).
bool IsStreamName(const std::string& name);

struct VideoSettings {
    std::string path;
    VideoFormat format;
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
inline constexpr int kVideoOutputVersion = 2;
inline constexpr const char* kVideoModuleName = "quexal-capture-video.so";
inline constexpr const char* kVideoModuleEntry = "quexal_new_video_writer";

// A new VideoOutput; null with why set (one line) when none can be made.
std::unique_ptr<VideoOutput> NewVideoWriter(std::string& why);

}  // namespace quexal
