#include "capture_video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "capture_segments.h"
#include "output_file.h"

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
    std::string temporary;
    std::string target;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVRational codecTimeBase{1, 1};
    std::unique_ptr<SegmentEncoder> segments;
    std::string failure;
};

std::string VideoWriter::Encoder::Open() {
    av_log_set_level(AV_LOG_ERROR);  // FFmpeg's own chatter stays off the terminal
    const VideoCodec codec = CodecForName(settings.path);
    OutputPlan plan;
    if (std::string why = PlanOutput(settings.path, plan); !why.empty()) return Fail(why);
    // A device or a pipe is written in place; anything else as its temporary.
    const std::string name = plan.temporary.empty() ? plan.target : plan.temporary;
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
    temporary = plan.temporary;  // removed from now on unless renamed
    target = plan.target;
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
