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
#include <optional>

#include "picture/crt_look.h"
#include "picture/picture_scaler.h"
#include "platform/dac_colour.h"
#include "platform/geometry.h"

namespace quexal {

namespace {

size_t UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// The macroblocks of a width x height picture, and whether H.264's level 4.2
// (what phones, browsers and chat apps decode) holds it at rate.
bool FitsLevel42(int width, int height, VideoRate rate) {
    const int64_t blocks = int64_t{(width + 15) / 16} * ((height + 15) / 16);
    return blocks <= 8704 && blocks * rate.num <= int64_t{522240} * rate.den;
}

// An encoder for one segment (or, unused, for the shared header), coding on
// threads threads.
std::string OpenCodec(const VideoSettings& settings, bool globalHeader, int threads,
                      AVCodecContext** opened) {
    const VideoFormat& f = settings.format;
    const char* name = f.codec == VideoCodec::Ffv1  ? "ffv1"
                       : f.codec == VideoCodec::Vp9 ? "libvpx-vp9"
                                                    : "libx264";
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    if (!encoder) return std::string("no ") + name + " encoder";
    AVCodecContext* c = avcodec_alloc_context3(encoder);
    if (!c) return "out of memory";
    c->width = f.width;
    c->height = f.height;
    c->sample_aspect_ratio = {f.sarNum, f.sarDen};
    c->framerate = {static_cast<int>(f.rate.num), static_cast<int>(f.rate.den)};
    c->time_base = av_inv_q(c->framerate);
    c->gop_size = SegmentFrames(f.codec);
    c->thread_count = threads;
    AVDictionary* options = nullptr;
    if (f.codec == VideoCodec::Ffv1) {
        // Lossless RGB: every DAC colour comes back exactly.
        c->pix_fmt = AV_PIX_FMT_BGR0;
        c->colorspace = AVCOL_SPC_RGB;
        c->color_range = AVCOL_RANGE_JPEG;
        c->level = 3;  // the version with slices and their checksums
        c->slices = 4;
    } else {
        // 4:2:0 at BT.709's limited range, tagged so: what every player and
        // browser decodes, and takes for a picture this size untagged too.
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
        av_dict_set_int(&options, "crf", f.quality, 0);
        if (f.codec == VideoCodec::H264) {
            // No B-frames: each encoder then holds few pictures, and a
            // segment's packets come out in display order.
            av_dict_set(&options, "preset", "superfast", 0);
            av_dict_set(&options, "profile", "high", 0);
            av_dict_set(&options, "x264-params", "bframes=0", 0);
            if (FitsLevel42(f.width, f.height, f.rate)) c->level = 42;
        } else {
            c->bit_rate = 0;  // the rate factor alone
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", "8", 0);
            av_dict_set(&options, "row-mt", "1", 0);
            av_dict_set(&options, "tile-columns", "2", 0);
            av_dict_set(&options, "lag-in-frames", "0", 0);
        }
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

// The source column and row of each output pixel, for a picture of exact
// blocks: column x * 320 / width, row y * 200 / height.
struct BlockMap {
    BlockMap(int width, int height)
        : columns(static_cast<size_t>(width)), rows(static_cast<size_t>(height)) {
        for (int x = 0; x < width; ++x)
            columns[static_cast<size_t>(x)] = static_cast<uint16_t>(x * kScreenWidth / width);
        for (int y = 0; y < height; ++y)
            rows[static_cast<size_t>(y)] = static_cast<uint16_t>(y * kScreenHeight / height);
    }
    std::vector<uint16_t> columns, rows;
};

// What a segment's encoder fills its frames with.
struct FrameMaker {
    FrameMaker(const VideoFormat& f) : format(f), blocks(f.width, f.height) {
        if (f.codec == VideoCodec::Ffv1) return;
        // The 256 DAC colours through BT.709 at limited range, once a picture.
        palette =
            sws_getContext(256, 1, AV_PIX_FMT_RGB24, 256, 1, AV_PIX_FMT_YUV444P,
                           SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        if (f.crt)
            look.emplace(f.width, f.height);
        else if (!f.exactBlocks)
            scaler.emplace(f.width, f.height);
        if (!f.exactBlocks) {
            smooth.resize(static_cast<size_t>(f.width) * f.height);
            toYuv = sws_getContext(f.width, f.height, AV_PIX_FMT_RGBA, f.width, f.height,
                                   AV_PIX_FMT_YUV420P, SWS_AREA | SWS_ACCURATE_RND | SWS_BITEXACT,
                                   nullptr, nullptr, nullptr);
        }
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        for (SwsContext* s : {palette, toYuv})
            if (s) sws_setColorspaceDetails(s, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    ~FrameMaker() {
        sws_freeContext(palette);
        sws_freeContext(toYuv);
    }
    bool Ready() const {
        return format.codec == VideoCodec::Ffv1 || (palette && (format.exactBlocks || toYuv));
    }
    void Fill(AVFrame* frame, const uint8_t* picture);

    VideoFormat format;
    BlockMap blocks;
    SwsContext* palette = nullptr;
    SwsContext* toYuv = nullptr;
    std::optional<PictureScaler> scaler;
    std::optional<CrtPicture> look;
    std::vector<uint32_t> smooth;  // the window's picture, or the look, 0xAABBGGRR
};

// FFV1 takes packed B, G, R, 0; H.264 and VP9 Y, Cb and Cr planes, the colour
// planes at half size each way: there a sample is the rounded mean of the
// four pixels it covers.
void FrameMaker::Fill(AVFrame* frame, const uint8_t* picture) {
    const uint8_t* vram = picture;
    const uint8_t* dac = picture + kFrameBytes;
    const int width = frame->width, height = frame->height;

    if (format.codec == VideoCodec::Ffv1) {
        // Red high: B, G, R and a last byte the format leaves unused.
        const std::array<uint32_t, 256> bgr0 = PackedDac(dac, true);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(frame->data[0] + y * frame->linesize[0]);
            if (y > 0 && blocks.rows[y] == blocks.rows[y - 1]) {
                std::memcpy(row, frame->data[0] + (y - 1) * frame->linesize[0], size_t(width) * 4);
                continue;
            }
            const uint8_t* src = vram + blocks.rows[y] * kScreenWidth;
            for (int x = 0; x < width; ++x) row[x] = bgr0[src[blocks.columns[x]]];
        }
        return;
    }

    if (!format.exactBlocks) {
        if (look)
            look->Draw(vram, dac, smooth.data(), static_cast<size_t>(width));
        else
            scaler->Scale(vram, dac, smooth.data(), static_cast<size_t>(width));
        const uint8_t* const in[1] = {reinterpret_cast<const uint8_t*>(smooth.data())};
        const int inStride[1] = {width * 4};
        sws_scale(toYuv, in, inStride, 0, height, frame->data, frame->linesize);
        return;
    }

    const std::array<uint8_t, kDacBytes> rgb = WidenedDac(dac);
    uint8_t yuv[3][256];
    const uint8_t* const in[1] = {rgb.data()};
    const int inStride[1] = {kDacBytes};
    uint8_t* const out[3] = {yuv[0], yuv[1], yuv[2]};
    const int outStride[3] = {256, 256, 256};
    sws_scale(palette, in, inStride, 0, 1, out, outStride);

    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->data[0] + y * frame->linesize[0];
        if (y > 0 && blocks.rows[y] == blocks.rows[y - 1]) {
            std::memcpy(row, row - frame->linesize[0], static_cast<size_t>(width));
            continue;
        }
        const uint8_t* src = vram + blocks.rows[y] * kScreenWidth;
        for (int x = 0; x < width; ++x) row[x] = yuv[0][src[blocks.columns[x]]];
    }
    for (int p = 1; p < 3; ++p) {
        const uint8_t* lut = yuv[p];
        for (int cy = 0; cy < height / 2; ++cy) {
            uint8_t* row = frame->data[p] + cy * frame->linesize[p];
            const int top = blocks.rows[2 * cy], bottom = blocks.rows[2 * cy + 1];
            if (cy > 0 && top == blocks.rows[2 * cy - 2] && bottom == blocks.rows[2 * cy - 1]) {
                std::memcpy(row, row - frame->linesize[p], static_cast<size_t>(width / 2));
                continue;
            }
            const uint8_t* a = vram + top * kScreenWidth;
            const uint8_t* b = vram + bottom * kScreenWidth;
            for (int cx = 0; cx < width / 2; ++cx) {
                const int left = blocks.columns[2 * cx], right = blocks.columns[2 * cx + 1];
                row[cx] = static_cast<uint8_t>(
                    (lut[a[left]] + lut[a[right]] + lut[b[left]] + lut[b[right]] + 2) >> 2);
            }
        }
    }
}

}  // namespace

int SegmentFrames(VideoCodec codec) {
    return codec == VideoCodec::Ffv1 ? 14 : codec == VideoCodec::Vp9 ? 120 : 60;
}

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

std::string SegmentEncoder::Open(const VideoSettings& settings, bool globalHeader,
                                 AVCodecParameters* stream) {
    settings_ = settings;
    globalHeader_ = globalHeader;
    const VideoFormat& f = settings.format;
    const size_t cores = UsableCores();
    // H.264 and FFV1 code a segment on one thread, a segment a core. An x264
    // encoder of the share preset holds about 32 bytes a pixel (60 MB at
    // 1600 x 1200, measured): as many run at once as fit kEncoderMemory. VP9
    // holds far more, so one encoder works at a time, on its own threads.
    const size_t pixels = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    threadsPerEncoder_ = 1;
    if (f.codec == VideoCodec::H264) {
        workers_ = std::clamp<size_t>(kEncoderMemory / (pixels * 32), 1, cores);
    } else if (f.codec == VideoCodec::Vp9) {
        workers_ = 1;
        threadsPerEncoder_ = static_cast<int>(std::min<size_t>(cores, 8));
    } else {
        // FFV1 holds about 24 MB and 180 bytes a pixel (380 MB at
        // 1600 x 1200, 27 MB at 320 x 200, measured).
        workers_ =
            std::clamp<size_t>(kEncoderMemory / ((size_t{24} << 20) + pixels * 180), 1, cores);
    }
    AVCodecContext* probe = nullptr;
    if (std::string why = OpenCodec(settings, globalHeader, threadsPerEncoder_, &probe);
        !why.empty())
        return why;
    const int err = avcodec_parameters_from_context(stream, probe);
    header_.assign(probe->extradata, probe->extradata + probe->extradata_size);
    avcodec_free_context(&probe);
    if (err < 0) return AvErrorText(err);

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
    if (std::string why = OpenCodec(settings_, globalHeader_, threadsPerEncoder_, &c); !why.empty())
        return why;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    FrameMaker maker(settings_.format);
    std::string failure;
    auto fail = [&failure](const std::string& why) {
        if (failure.empty()) failure = why;
    };
    if (!frame || !packet || !maker.Ready()) fail("out of memory");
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
            maker.Fill(frame, segment.pictures[filled].data());
        }
        frame->pts = static_cast<int64_t>(f);
        send(frame);
        encoded_.fetch_add(1);
    }
    if (failure.empty()) send(nullptr);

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
            (n == 0 && (std::memcmp(pictures.back().data(), vram, kFrameBytes) ||
                        std::memcmp(pictures.back().data() + kFrameBytes, dac, kDacBytes)))) {
            pictures.emplace_back(kRefreshBytes);
            std::memcpy(pictures.back().data(), vram, kFrameBytes);
            std::memcpy(pictures.back().data() + kFrameBytes, dac, kDacBytes);
        }
        current_->frames.push_back(static_cast<uint32_t>(pictures.size() - 1));
        ++nextFrame_;
        if (current_->frames.size() == static_cast<size_t>(SegmentFrames(settings_.format.codec))) {
            // One segment waiting for each encoder, besides those at work.
            if (std::string why = Submit(write, tick, 2 * workers_); !why.empty()) return why;
        }
    }
    return WriteDone(write);
}

std::string SegmentEncoder::Finish(const WritePackets& write, const std::function<void()>& tick) {
    return Submit(write, tick, 0);
}

}  // namespace quexal
