// The video's frames against the show's refreshes, and its settings read
// from the command line and the file's name: nothing here needs FFmpeg.
#include <sys/stat.h>

#include <cctype>
#include <numeric>

#include "capture_video.h"
#include "graphics/int128.h"

namespace quexal {

namespace {

// The name's extension from its last dot, lower case; empty without one.
std::string Extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string end = path.substr(dot);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end;
}

}  // namespace

uint64_t FramesWithin(uint64_t refreshes, VideoRate rate) {
    // Frame k shows at k * den / num seconds; refresh j begins at j / 70.086.
    // Frames before refresh n begins: k * den * 70086 < n * 1000 * num. In
    // 128 bits: a refresh count times 1000 times a rate's numerator.
    const Unsigned128 above = Unsigned128{refreshes} * 1000u * rate.num;
    const Unsigned128 below = Unsigned128{rate.den} * kRefreshesPerKs;
    return static_cast<uint64_t>((above + below - 1) / below);
}

uint64_t RefreshOfFrame(uint64_t k, VideoRate rate) {
    return static_cast<uint64_t>(Unsigned128{k} * rate.den * kRefreshesPerKs /
                                 (Unsigned128{rate.num} * 1000u));
}

ParsedRate ParseVideoRate(const std::string& text) {
    ParsedRate parsed;
    auto fail = [&](const std::string& why) {
        parsed.error = "--fps: '" + text + "' " + why;
        return parsed;
    };
    auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 9 &&
               s.find_first_not_of("0123456789") == std::string::npos;
    };
    const char* notARate = "is not a rate like 60, 59.94 or 30000/1001";
    uint64_t num = 0, den = 1;
    if (const size_t slash = text.find('/'); slash != std::string::npos) {
        const std::string a = text.substr(0, slash), b = text.substr(slash + 1);
        if (!digits(a) || !digits(b)) return fail(notARate);
        num = std::stoull(a);
        den = std::stoull(b);
        if (den == 0) return fail("divides by zero");
    } else {
        const size_t dot = text.find('.');
        const std::string whole = text.substr(0, dot);
        const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
        if (!digits(whole) || (dot != std::string::npos && !digits(fraction)))
            return fail(notARate);
        if (fraction.size() > 6) return fail("has more than six decimals");
        num = std::stoull(whole + fraction);
        for (size_t i = 0; i < fraction.size(); ++i) den *= 10;
    }
    const uint64_t g = std::gcd(num, den);
    if (g > 0) num /= g, den /= g;
    if (num < den || num > 1000 * den) return fail("is not from 1 to 1000 frames a second");
    if (num > kLargestRateTerm || den > kLargestRateTerm)
        return fail("is too fine a fraction (terms up to 1000000)");
    parsed.rate = {static_cast<uint32_t>(num), static_cast<uint32_t>(den)};
    return parsed;
}

std::string ChooseVideoFormat(const std::string& name, bool stream, const VideoChoice& choice,
                              VideoFormat& format) {
    format = {};
    const std::string ext = Extension(name);
    format.stream = stream || name == "-";
    if (ext == ".mp4") {
        format.container = VideoContainer::Mp4;
    } else if (ext == ".mkv") {
        format.container = VideoContainer::Matroska;
        format.codec = VideoCodec::Ffv1;
    } else if (ext == ".webm") {
        format.container = VideoContainer::WebM;
        format.codec = VideoCodec::Vp9;
    } else if (format.stream) {
        format.container = VideoContainer::Matroska;
    } else {
        return "--video '" + name +
               "': " + (ext.empty() ? std::string("a name without an extension") : ext) +
               " is not a video this tool writes: .mp4 (to share), .mkv (exact), .webm (for web "
               "pages), or - for a stream";
    }
    if (choice.lossless) {
        if (format.container == VideoContainer::Mp4)
            return "--lossless: an MP4 is never exact once decoded to RGB; the exact video is "
                   ".mkv (FFV1)";
        if (format.container == VideoContainer::WebM)
            return "--lossless: a WebM is never exact once decoded to RGB; the exact video is "
                   ".mkv (FFV1)";
        format.codec = VideoCodec::Ffv1;
    }
    if (choice.size == VideoSize::Chat) {
        if (format.codec != VideoCodec::H264)
            return "--size chat: the chat's video is H.264, an .mp4 or - (not " +
                   std::string(format.codec == VideoCodec::Ffv1 ? "the exact archive" : "WebM") +
                   ")";
        if (choice.scale > 0)
            return "--size chat and --scale both choose the picture's size: give one";
        // Every VGA pixel a 2 x 2 block, shown 5 wide for 6 tall: 4:3, and
        // each block one 4:2:0 colour sample, so no colour bleeds.
        format.width = 640;
        format.height = 400;
        format.sarNum = 5;
        format.sarDen = 6;
        format.quality = kChatQuality;
    } else if (format.codec == VideoCodec::Ffv1 && choice.scale == 0) {
        // The archive's own size is the frame itself, every pixel once,
        // shown 5 wide for 6 tall.
        format.width = kScreenWidth;
        format.height = kScreenHeight;
        format.sarNum = 5;
        format.sarDen = 6;
    } else {
        const int scale = choice.scale > 0 ? choice.scale : 5;
        format.width = kScreenWidth * scale;
        format.height = 240 * scale;
        // The archive keeps every colour exact at any size, its rows of two
        // heights if it must; the others are smoothed rather than uneven.
        format.exactBlocks = format.codec == VideoCodec::Ffv1 || scale % 5 == 0;
        format.quality = format.codec == VideoCodec::Vp9    ? kWebQuality
                         : format.codec == VideoCodec::H264 ? kShareQuality
                                                            : 0;
    }
    if (choice.crt) {
        if (format.codec == VideoCodec::Ffv1)
            return "--crt: the exact archive keeps the frame's own pixels; the look goes into an "
                   ".mp4 or a .webm";
        // Below 1200 rows the double-scan lines cannot be drawn evenly.
        if (format.height < 1200)
            return "--crt: the monitor's look needs 1600 x 1200 or larger (--scale 5 and up, not "
                   "--size chat)";
        format.crt = true;
        format.exactBlocks = false;
    }
    format.rate = format.codec == VideoCodec::Ffv1 ? kRefreshRate : VideoRate{60, 1};
    if (choice.fps) format.rate = *choice.fps;
    return {};
}

bool IsStreamName(const std::string& name) {
    if (name == "-") return true;
    struct stat s {};
    return stat(name.c_str(), &s) == 0 && !S_ISREG(s.st_mode) && !S_ISDIR(s.st_mode);
}

}  // namespace quexal
