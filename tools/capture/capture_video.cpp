#include "capture_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <system_error>

#include "capture_segments.h"

namespace quexal {

namespace {

// Wide enough for a refresh count times 1000 times a rate's numerator.
__extension__ typedef unsigned __int128 Wide;

bool EndsWithMkv(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".mkv";
}

// Beside the asked file, hidden, and unique to this process.
std::string TemporaryNameFor(const std::string& path) {
    const std::filesystem::path asked(path);
    // Appended piece by piece: GCC 12 warns of a false overlap (-Wrestrict)
    // on a one-character literal + std::string&& in optimised builds.
    std::string name(1, '.');
    name += asked.filename().string();
    name += '.';
    name += std::to_string(getpid());
    name += ".part";
    return (asked.parent_path() / name).string();
}

}  // namespace

uint64_t FramesWithin(uint64_t refreshes, VideoRate rate) {
    // Frame k shows at k * den / num seconds; refresh j begins at j / 70.086.
    // Frames before refresh n begins: k * den * 70086 < n * 1000 * num.
    const Wide above = Wide{refreshes} * 1000u * rate.num;
    const Wide below = Wide{rate.den} * 70086u;
    return static_cast<uint64_t>((above + below - 1) / below);
}

uint64_t RefreshOfFrame(uint64_t k, VideoRate rate) {
    return static_cast<uint64_t>(Wide{k} * rate.den * 70086u / (Wide{rate.num} * 1000u));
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

VideoCodec CodecForName(const std::string& path) {
    return EndsWithMkv(path) ? VideoCodec::Ffv1 : VideoCodec::H264;
}

struct VideoWriter::Encoder {
    ~Encoder() {
        segments.reset();  // the workers stop before the file closes
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        if (!temporary.empty()) std::remove(temporary.c_str());
    }

    std::string Fail(const std::string& why) {
        if (failure.empty()) failure = "cannot write the video '" + settings.path + "': " + why;
        return failure;
    }

    std::string Open();
    std::string Write(std::vector<AVPacket*>& packets, int64_t firstFrame);

    VideoSettings settings;
    std::string temporary;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVRational codecTimeBase{1, 1};
    std::unique_ptr<SegmentEncoder> segments;
    std::string failure;
};

std::string VideoWriter::Encoder::Open() {
    av_log_set_level(AV_LOG_ERROR);  // FFmpeg's own chatter stays off the terminal
    const VideoCodec codec = CodecForName(settings.path);
    if (std::error_code ec; std::filesystem::is_directory(settings.path, ec))
        return Fail(std::strerror(EISDIR));
    const std::string name = TemporaryNameFor(settings.path);
    int err = avformat_alloc_output_context2(
        &format, nullptr, codec == VideoCodec::Ffv1 ? "matroska" : "mp4", name.c_str());
    if (err < 0) return Fail(AvErrorText(err));
    stream = avformat_new_stream(format, nullptr);
    if (!stream) return Fail("out of memory");

    const bool globalHeader = format->oformat->flags & AVFMT_GLOBALHEADER;
    segments = std::make_unique<SegmentEncoder>();
    if (std::string why = segments->Open(settings, codec, globalHeader, stream->codecpar);
        !why.empty())
        return Fail(why);
    codecTimeBase =
        av_inv_q({static_cast<int>(settings.rate.num), static_cast<int>(settings.rate.den)});
    stream->time_base = codecTimeBase;
    stream->avg_frame_rate = av_inv_q(codecTimeBase);
    stream->r_frame_rate = stream->avg_frame_rate;

    err = avio_open(&format->pb, name.c_str(), AVIO_FLAG_WRITE);
    if (err < 0) return Fail(AvErrorText(err));
    temporary = name;  // removed from now on unless renamed
    AVDictionary* muxing = nullptr;
    if (codec == VideoCodec::H264) av_dict_set(&muxing, "movflags", "+faststart", 0);
    err = avformat_write_header(format, &muxing);
    av_dict_free(&muxing);
    if (err < 0) return Fail(AvErrorText(err));
    return {};
}

// A finished segment's packets, their times counted from its first frame.
std::string VideoWriter::Encoder::Write(std::vector<AVPacket*>& packets, int64_t firstFrame) {
    for (AVPacket* packet : packets) {
        if (packet->pts != AV_NOPTS_VALUE) packet->pts += firstFrame;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts += firstFrame;
        av_packet_rescale_ts(packet, codecTimeBase, stream->time_base);
        packet->stream_index = stream->index;
        if (const int err = av_interleaved_write_frame(format, packet); err < 0)
            return Fail(AvErrorText(err));
    }
    return {};
}

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

std::string VideoWriter::Open(const VideoSettings& settings) {
    encoder_ = std::make_unique<Encoder>();
    encoder_->settings = settings;
    std::string why = encoder_->Open();
    if (!why.empty()) encoder_.reset();
    return why;
}

const std::string& VideoWriter::TemporaryPath() const {
    static const std::string none;
    return encoder_ ? encoder_->temporary : none;
}

void VideoWriter::WhileWaiting(std::function<void()> tick) { tick_ = std::move(tick); }

uint64_t VideoWriter::FramesEncoded() const {
    return encoder_ ? encoder_->segments->FramesEncoded() : frames_;
}

std::string VideoWriter::Add(const uint8_t* vram, const uint8_t* dac, uint64_t count) {
    if (!encoder_) return "the video is not open";
    Encoder& e = *encoder_;
    if (!e.failure.empty()) return e.failure;
    auto write = [&e](std::vector<AVPacket*>& packets, int64_t first) {
        return e.Write(packets, first);
    };
    if (std::string why = e.segments->Add(vram, dac, count, write, tick_); !why.empty())
        return e.Fail(why);
    frames_ += count;
    return {};
}

std::string VideoWriter::Finish() {
    if (!encoder_) return "the video is not open";
    Encoder& e = *encoder_;
    std::string why = e.failure;
    if (why.empty() && frames_ == 0) why = e.Fail("no frame to write");
    auto write = [&e](std::vector<AVPacket*>& packets, int64_t first) {
        return e.Write(packets, first);
    };
    if (why.empty()) {
        if (std::string failed = e.segments->Finish(write, tick_); !failed.empty())
            why = e.Fail(failed);
    }
    if (why.empty()) {
        if (const int err = av_write_trailer(e.format); err < 0) why = e.Fail(AvErrorText(err));
    }
    if (why.empty()) {
        if (const int err = avio_closep(&e.format->pb); err < 0) why = e.Fail(AvErrorText(err));
    }
    if (why.empty()) {
        std::error_code ec;
        std::filesystem::rename(e.temporary, e.settings.path, ec);
        if (ec)
            why = e.Fail(ec.message());
        else
            e.temporary.clear();
    }
    encoder_.reset();  // on failure removes the temporary file
    return why;
}

}  // namespace quexal
