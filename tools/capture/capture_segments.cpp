#include "capture_segments.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}
#include <sched.h>

#include <array>
#include <chrono>
#include <cstring>

#include "platform/dac_colour.h"

namespace quexal {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr size_t kPictureBytes = 64000 + 768;  // indices, then the DAC

size_t UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// An encoder for one segment (or, unused, for the shared header). Each codes
// on one thread: the segments are what runs in parallel.
std::string OpenCodec(const VideoSettings& settings, VideoCodec codec, bool globalHeader,
                      AVCodecContext** opened) {
    const bool ffv1 = codec == VideoCodec::Ffv1;
    const AVCodec* encoder = avcodec_find_encoder_by_name(ffv1 ? "ffv1" : "libx264");
    if (!encoder) return ffv1 ? "no FFV1 encoder" : "no H.264 encoder (libx264)";
    AVCodecContext* c = avcodec_alloc_context3(encoder);
    if (!c) return "out of memory";
    c->width = kWidth * settings.scale;
    c->height = 240 * settings.scale;
    c->framerate = {static_cast<int>(settings.rate.num), static_cast<int>(settings.rate.den)};
    c->time_base = av_inv_q(c->framerate);
    c->gop_size = SegmentFrames(codec);
    c->thread_count = 1;
    AVDictionary* options = nullptr;
    if (ffv1) {
        // Lossless RGB: every DAC colour comes back exactly.
        c->pix_fmt = AV_PIX_FMT_BGR0;
        c->colorspace = AVCOL_SPC_RGB;
        c->color_range = AVCOL_RANGE_JPEG;
        c->level = 3;  // the version with slices and their checksums
        c->slices = 4;
    } else {
        // 4:4:4 so that a one-pixel detail keeps its colour; quantiser 0 is
        // H.264's lossless mode. BT.709 at limited range is what players
        // assume of a picture this size.
        c->pix_fmt = AV_PIX_FMT_YUV444P;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_IEC61966_2_1;
        c->color_range = AVCOL_RANGE_MPEG;
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "qp", "0", 0);
    }
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int err = avcodec_open2(c, encoder, &options);
    av_dict_free(&options);
    if (err < 0) {
        avcodec_free_context(&c);
        return "the encoder refuses: " + AvErrorText(err);
    }
    *opened = c;
    return {};
}

// The frame of one picture: every pixel an N x 1.2N block (source row sy
// covers the output rows y with y * 200 / height == sy, as the PNGs have it).
// FFV1 takes packed B, G, R, 0; H.264 takes Y, Cb and Cr planes, the 256 DAC
// colours converted once by palette.
void FillFrame(AVFrame* frame, VideoCodec codec, int scale, const uint8_t* picture,
               SwsContext* palette) {
    const uint8_t* vram = picture;
    const uint8_t* dac = picture + 64000;
    uint8_t rgb[768];
    for (int c = 0; c < 768; ++c) rgb[c] = WidenDac(dac[c]);
    const int height = frame->height;

    if (codec == VideoCodec::Ffv1) {
        std::array<uint32_t, 256> bgr0;
        for (int c = 0; c < 256; ++c)
            bgr0[c] = uint32_t{rgb[3 * c + 2]} | uint32_t{rgb[3 * c + 1]} << 8 |
                      uint32_t{rgb[3 * c]} << 16;
        uint8_t* const base = frame->data[0];
        const ptrdiff_t stride = frame->linesize[0];
        std::vector<uint32_t> row(static_cast<size_t>(frame->width));
        for (int sy = 0; sy < kHeight; ++sy) {
            const uint8_t* src = vram + sy * kWidth;
            for (int x = 0; x < kWidth; ++x)
                std::fill_n(row.begin() + x * scale, scale, bgr0[src[x]]);
            const int first = (sy * height + kHeight - 1) / kHeight;
            const int end = ((sy + 1) * height + kHeight - 1) / kHeight;
            for (int y = first; y < end; ++y)
                std::memcpy(base + y * stride, row.data(), row.size() * 4);
        }
        return;
    }

    uint8_t yuv[3][256];
    const uint8_t* const in[1] = {rgb};
    const int inStride[1] = {768};
    uint8_t* const out[3] = {yuv[0], yuv[1], yuv[2]};
    const int outStride[3] = {256, 256, 256};
    sws_scale(palette, in, inStride, 0, 1, out, outStride);
    for (int p = 0; p < 3; ++p) {
        uint8_t* const base = frame->data[p];
        const ptrdiff_t stride = frame->linesize[p];
        for (int sy = 0; sy < kHeight; ++sy) {
            const int first = (sy * height + kHeight - 1) / kHeight;
            const int end = ((sy + 1) * height + kHeight - 1) / kHeight;
            uint8_t* row = base + first * stride;
            const uint8_t* src = vram + sy * kWidth;
            for (int x = 0; x < kWidth; ++x) std::fill_n(row + x * scale, scale, yuv[p][src[x]]);
            for (int y = first + 1; y < end; ++y)
                std::memcpy(base + y * stride, row, static_cast<size_t>(frame->width));
        }
    }
}

}  // namespace

int SegmentFrames(VideoCodec codec) { return codec == VideoCodec::Ffv1 ? 14 : 70; }

std::string AvErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct SegmentEncoder::Segment {
    ~Segment() {
        for (AVPacket*& p : packets) av_packet_free(&p);
    }
    int64_t firstFrame = 0;
    std::vector<std::vector<uint8_t>> pictures;  // each held picture once
    std::vector<uint32_t> frames;                // a picture per frame
    std::vector<AVPacket*> packets;              // in decode order
    std::string failure;
    bool done = false;
};

std::string SegmentEncoder::Open(const VideoSettings& settings, VideoCodec codec, bool globalHeader,
                                 AVCodecParameters* stream) {
    settings_ = settings;
    codec_ = codec;
    globalHeader_ = globalHeader;
    AVCodecContext* probe = nullptr;
    if (std::string why = OpenCodec(settings, codec, globalHeader, &probe); !why.empty())
        return why;
    const int err = avcodec_parameters_from_context(stream, probe);
    header_.assign(probe->extradata, probe->extradata + probe->extradata_size);
    avcodec_free_context(&probe);
    if (err < 0) return AvErrorText(err);

    workers_ = UsableCores();
    for (size_t w = 0; w < workers_; ++w) threads_.emplace_back([this] { Work(); });
    return {};
}

SegmentEncoder::SegmentEncoder() = default;

SegmentEncoder::~SegmentEncoder() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void SegmentEncoder::Work() {
    for (;;) {
        Segment* segment = nullptr;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            segment = queue_.front();
            queue_.pop_front();
        }
        std::string failure = Encode(*segment);
        {
            std::lock_guard lock(mutex_);
            segment->failure = std::move(failure);
            segment->done = true;
        }
        finished_.notify_all();
    }
}

std::string SegmentEncoder::Encode(Segment& segment) {
    AVCodecContext* c = nullptr;
    if (std::string why = OpenCodec(settings_, codec_, globalHeader_, &c); !why.empty()) return why;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* palette = nullptr;
    if (codec_ == VideoCodec::H264) {
        palette =
            sws_getContext(256, 1, AV_PIX_FMT_RGB24, 256, 1, AV_PIX_FMT_YUV444P,
                           SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        if (palette) {
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(palette, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        }
    }
    std::string failure;
    auto fail = [&failure](const std::string& why) {
        if (failure.empty()) failure = why;
    };
    if (!frame || !packet || (codec_ == VideoCodec::H264 && !palette)) fail("out of memory");
    if (c->extradata_size != static_cast<int>(header_.size()) ||
        (!header_.empty() && std::memcmp(c->extradata, header_.data(), header_.size()) != 0))
        fail("the encoder's headers differ from one segment to the next");
    if (failure.empty()) {
        frame->format = c->pix_fmt;
        frame->width = c->width;
        frame->height = c->height;
        if (const int err = av_frame_get_buffer(frame, 0); err < 0) fail(AvErrorText(err));
    }

    // Sends one frame, or the end (null), and keeps what comes out.
    auto send = [&](const AVFrame* f) {
        int err = avcodec_send_frame(c, f);
        while (err >= 0) {
            err = avcodec_receive_packet(c, packet);
            if (err < 0) break;
            segment.packets.push_back(av_packet_alloc());
            av_packet_move_ref(segment.packets.back(), packet);
        }
        if (err != AVERROR(EAGAIN) && err != AVERROR_EOF)
            fail("the encoder fails: " + AvErrorText(err));
    };
    uint32_t filled = UINT32_MAX;
    for (size_t f = 0; f < segment.frames.size() && failure.empty(); ++f) {
        // A held picture is filled once; should the encoder still hold the
        // frame, making it writable copies it first.
        if (const int err = av_frame_make_writable(frame); err < 0) {
            fail(AvErrorText(err));
            break;
        }
        if (segment.frames[f] != filled) {
            filled = segment.frames[f];
            FillFrame(frame, codec_, settings_.scale, segment.pictures[filled].data(), palette);
        }
        frame->pts = static_cast<int64_t>(f);
        send(frame);
        encoded_.fetch_add(1);
    }
    if (failure.empty()) send(nullptr);

    sws_freeContext(palette);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return failure;
}

std::string SegmentEncoder::WriteDone(const WritePackets& write) {
    for (;;) {
        std::unique_ptr<Segment> segment;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty() || !pending_.front()->done) return {};
            segment = std::move(pending_.front());
            pending_.pop_front();
        }
        if (!segment->failure.empty()) return segment->failure;
        if (std::string why = write(segment->packets, segment->firstFrame); !why.empty())
            return why;
    }
}

// Queues the current segment, writes what is finished, then waits until no
// more than inFlight segments are left in progress.
std::string SegmentEncoder::Submit(const WritePackets& write, const std::function<void()>& tick,
                                   size_t inFlight) {
    if (current_ && !current_->frames.empty()) {
        std::lock_guard lock(mutex_);
        queue_.push_back(current_.get());
        pending_.push_back(std::move(current_));
        work_.notify_one();
    }
    current_.reset();
    for (;;) {
        if (std::string why = WriteDone(write); !why.empty()) return why;
        std::unique_lock lock(mutex_);
        if (pending_.size() <= inFlight) return {};
        finished_.wait_for(lock, std::chrono::milliseconds(100),
                           [this] { return pending_.front()->done; });
        lock.unlock();
        if (tick) tick();
    }
}

std::string SegmentEncoder::Add(const uint8_t* vram, const uint8_t* dac, uint64_t count,
                                const WritePackets& write, const std::function<void()>& tick) {
    for (uint64_t n = 0; n < count; ++n) {
        if (!current_) {
            current_ = std::make_unique<Segment>();
            current_->firstFrame = nextFrame_;
        }
        std::vector<std::vector<uint8_t>>& pictures = current_->pictures;
        if (pictures.empty() ||
            (n == 0 && (std::memcmp(pictures.back().data(), vram, 64000) ||
                        std::memcmp(pictures.back().data() + 64000, dac, 768)))) {
            pictures.emplace_back(kPictureBytes);
            std::memcpy(pictures.back().data(), vram, 64000);
            std::memcpy(pictures.back().data() + 64000, dac, 768);
        }
        current_->frames.push_back(static_cast<uint32_t>(pictures.size() - 1));
        ++nextFrame_;
        if (current_->frames.size() == static_cast<size_t>(SegmentFrames(codec_))) {
            if (std::string why = Submit(write, tick, workers_ + 2); !why.empty()) return why;
        }
    }
    return WriteDone(write);
}

std::string SegmentEncoder::Finish(const WritePackets& write, const std::function<void()>& tick) {
    return Submit(write, tick, 0);
}

}  // namespace quexal
