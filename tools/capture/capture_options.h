// The command line of quexal-capture, read by a pure function so that every
// case can be checked without playing a show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless.h"
#include "capture_video.h"
#include "player/seekable_show.h"
#include "player/show_time.h"

namespace quexal {

inline constexpr uint32_t kDefaultSeed = 1;
inline constexpr int kLargestScale = 16;  // 5120 x 3840 pixels a picture

struct CaptureOptions {
    uint32_t seed = kDefaultSeed;
    std::vector<ScriptedKey> keys;  // in the order given
    std::string timeline;           // empty: not written
    std::string raw;
    std::string pngDir;
    std::string video;
    std::optional<VideoRate> fps;  // none: the video's own rate
    bool lossless = false;
    bool crt = false;  // the video with the VGA monitor's look
    VideoSize size = VideoSize::Share;
    int scale = 0;  // 0: the bare 320 x 200 PNGs and the video's own size; N: 320N x 240N
    // The refreshes kept by --raw and --png: from..to inclusive, every every-th
    // counted from from. The video shows every refresh from..to.
    uint64_t from = 0;
    uint64_t to = UINT64_MAX;
    uint64_t every = 1;
    // --from and --to as given; a step is resolved into from and to by
    // ResolveShowTimes once the show is known.
    std::optional<ShowTime> fromTime, toTime;
    std::string fromText, toText;
    bool stats = false;
    bool help = false;
    bool version = false;

    VideoChoice Video() const { return {lossless, size, scale, fps, crt}; }
    bool Keeps(uint64_t refresh) const {
        return refresh >= from && refresh <= to && (refresh - from) % every == 0;
    }
};

struct ParsedOptions {
    CaptureOptions options;
    std::string error;      // empty when the command line is good; else one line
    bool noOutput = false;  // the error is that nothing is to be written
};

// args: the command line without the program's name.
ParsedOptions ParseCaptureOptions(const std::vector<std::string>& args);

// Sets from and to for the show outlined (the options' seed and keys): a
// step's first refresh for --from, the refresh before it begins for --to.
// Returns the one line that refuses them, or nothing: a time past the end
// of the show (saying how long it is), or --from after --to.
std::string ResolveShowTimes(CaptureOptions& options, const ShowOutline& show);

// The refreshes of every show played without keys, whatever its seed: only a
// key ends a scene or a wait sooner, and no draw changes how long one runs.
inline constexpr uint64_t kRefreshesWithoutKeys = 7726;

// An outline that resolves the options' --from and --to as the show played
// would, when one is known without playing it: no step is named, and every
// refresh named is one the show reaches (it plays as the show without keys
// until the first key enters the queue, at a refresh it thus reaches) or, with
// no keys, lies past its known end. Its stepStarts are empty. Nothing when
// the show must be played to know.
std::optional<ShowOutline> OutlineWithoutPlaying(const CaptureOptions& options);

// The code ReadKey gives for a key named as --keys names it: esc, space,
// enter, f1..f12, up, down, left, right (any case), one printable character
// (its ASCII code) or 0xNN (that byte).
std::optional<uint8_t> ParseKeyName(std::string_view name);

// What --help prints; its first paragraph is what a call without an output
// prints before its error.
std::string UsageText();
std::string UsageStart();

}  // namespace quexal
