#include "capture_video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <malloc.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "capture_segments.h"
#include "picture/output_file.h"

namespace quexal {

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
    OutputPlan temporaryPlan;
    std::string temporary;
    std::string target;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVRational codecTimeBase{1, 1};
    std::unique_ptr<SegmentEncoder> segments;
    std::string failure;
};

namespace {

// FFmpeg's own lines go through the tool's reporting: errors and worse, as
// one line each beginning as every message of the tool does; the rest is
// dropped. Lines may come in pieces and from any encoder's thread.
void ReportFfmpegLine(void* context, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    static std::mutex mutex;
    static std::string pending;
    char piece[1024];
    std::lock_guard lock(mutex);
    int printPrefix = 0;  // no "[name @ address]": the line names its part itself
    av_log_format_line2(context, level, format, args, piece, sizeof piece, &printPrefix);
    if (pending.empty()) {
        const AVClass* part = context ? *static_cast<const AVClass* const*>(context) : nullptr;
        pending = part ? "FFmpeg's " + std::string(part->item_name(context)) + ": " : "FFmpeg: ";
    }
    pending += piece;
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::fprintf(stderr, "quexal-capture: %s\n", pending.substr(0, end).c_str());
        pending.erase(0, end + 1);
    }
}

const char* MuxerName(const VideoFormat& f) {
    switch (f.container) {
        case VideoContainer::Mp4: return "mp4";
        case VideoContainer::WebM: return "webm";
        case VideoContainer::Matroska: break;
    }
    return "matroska";
}

}  // namespace

std::string VideoWriter::Encoder::Open() {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(ReportFfmpegLine);
    const VideoFormat& f = settings.format;
    // Each segment's x264 encoder takes its pictures anew: above this size
    // they are mapped and given back when freed, instead of kept in the heap
    // of whichever thread freed them (which held some 40 % more at the peak).
    // FFV1's packets, allocated at their largest and kept until written, are
    // better left to the heap.
    if (f.codec == VideoCodec::H264) mallopt(M_MMAP_THRESHOLD, 256 << 10);
    // "-" is the standard output; a device or a pipe is written in place;
    // anything else as its temporary.
    std::string name;
    if (settings.path == "-") {
        name = "pipe:1";
    } else {
        OutputPlan plan;
        if (std::string why = PlanOutput(settings.path, plan); !why.empty()) return Fail(why);
        name = plan.temporary.empty() ? plan.target : plan.temporary;
        temporaryPlan = plan;
    }
    int err = avformat_alloc_output_context2(&format, nullptr, MuxerName(f), name.c_str());
    if (err < 0) return Fail(AvErrorText(err));
    stream = avformat_new_stream(format, nullptr);
    if (!stream) return Fail("out of memory");

    const bool globalHeader = format->oformat->flags & AVFMT_GLOBALHEADER;
    segments = std::make_unique<SegmentEncoder>();
    if (std::string why = segments->Open(settings, globalHeader, stream->codecpar); !why.empty())
        return Fail(why);
    codecTimeBase = av_inv_q({static_cast<int>(f.rate.num), static_cast<int>(f.rate.den)});
    stream->time_base = codecTimeBase;
    stream->avg_frame_rate = av_inv_q(codecTimeBase);
    stream->r_frame_rate = stream->avg_frame_rate;
    stream->sample_aspect_ratio = {f.sarNum, f.sarDen};

    err = avio_open(&format->pb, name.c_str(), AVIO_FLAG_WRITE);
    if (err < 0) return Fail(AvErrorText(err));
    temporary = temporaryPlan.temporary;  // removed from now on unless renamed
    target = temporaryPlan.target;
    AVDictionary* muxing = nullptr;
    if (f.container == VideoContainer::Mp4) {
        // The index at the front for a file; through a pipe, fragments that
        // a player can start on as they come.
        av_dict_set(&muxing, "movflags",
                    f.stream ? "+frag_keyframe+empty_moov+default_base_moof" : "+faststart", 0);
    }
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
    if (why.empty() && !e.temporary.empty()) {
        if (std::rename(e.temporary.c_str(), e.target.c_str()) != 0) {
            std::string failed = std::strerror(errno);
            if (std::remove(e.temporary.c_str()) != 0 && errno != ENOENT)
                failed += LeftBehind(e.temporary, errno);
            why = e.Fail(failed);
        }
        e.temporary.clear();
    }
    encoder_.reset();  // on failure removes the temporary file
    return why;
}

std::unique_ptr<VideoOutput> NewVideoWriter(std::string&) {
    return std::make_unique<VideoWriter>();
}

}  // namespace quexal

// The entry point of the video module, the one name it exports.
extern "C" __attribute__((visibility("default"))) quexal::VideoOutput* quexal_new_video_writer(
    int interfaceVersion) {
    if (interfaceVersion != quexal::kVideoOutputVersion) return nullptr;
    return new (std::nothrow) quexal::VideoWriter;
}
