/*
 * Checks the capture tool's video output, both in this process and by running the real program.
 * The frame comparisons play the show once through Capture with the raw and the video output open
 * together, decode the video with ReadVideo, and hold each frame against the raw record that
 * RefreshOfFrame names for it. A raw record is kRefreshBytes long and starts with 320x200 colour
 * indices, followed at offset 64000 by the palette those indices look up. Tables of cases pin the
 * rules for rates, formats, span lengths and the progress line without making any video. The file
 * tests compare whole folder listings, so each case has to remove what it made before the next one
 * starts.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture_video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "capture_outputs.h"
#include "capture_progress.h"
#include "picture/crt_look.h"
#include "platform/dac_colour.h"
#include "scratch_dir.h"
#include "sequence/quexal.h"

namespace quexal {
namespace {

namespace fs = std::filesystem;

// directory_iterator gives names in no fixed order, so they are sorted to let a listing be
// compared with a literal vector. Hidden names (a leading dot) are listed too, which is how a
// left-over temporary file would show up.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The stream of a video file and each of its frames as 8-bit RGB, read back
// with FFmpeg's libraries.
struct VideoStream {
    // The defaults are FFmpeg's "none" and "unspecified" values, so a field that was never filled
    // in cannot pass for a real codec, pixel format or colour tag.
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int profile = 0, level = 0;
    int width = 0, height = 0;
    AVRational sar{0, 1};
    AVColorSpace colorspace = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    // averageRate is the frame rate over the whole stream; baseRate is FFmpeg's guess at the
    // lowest rate on which every timestamp falls. The two agree when the frames are evenly spaced.
    AVRational averageRate{0, 1}, baseRate{0, 1};
    uint64_t frames = 0;  // decoded
    // Empty on success. When it is set, ReadVideo returned before decoding and the other fields
    // still hold their defaults, so callers check it first.
    std::string error;
};

// Calls look once for each decoded frame, in output order, with k counting from 0. The rgb vector
// is one buffer that the next frame overwrites, so look must copy whatever it wants to keep. Rows
// are packed without padding: component ch of pixel (x, y) is at (y * width + x) * 3 + ch.
VideoStream ReadVideo(
    const fs::path& path,
    const std::function<void(uint64_t k, const std::vector<uint8_t>& rgb)>& look) {
    VideoStream v;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        v.error = "cannot open";
        return v;
    }
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        v.error = "no video stream";
        avformat_close_input(&format);
        return v;
    }
    const AVStream* stream = format->streams[index];
    v.codec = stream->codecpar->codec_id;
    v.format = static_cast<AVPixelFormat>(stream->codecpar->format);
    v.profile = stream->codecpar->profile;
    v.level = stream->codecpar->level;
    v.sar = stream->codecpar->sample_aspect_ratio;
    v.colorspace = stream->codecpar->color_space;
    v.primaries = stream->codecpar->color_primaries;
    v.transfer = stream->codecpar->color_trc;
    v.range = stream->codecpar->color_range;
    v.width = stream->codecpar->width;
    v.height = stream->codecpar->height;
    v.averageRate = stream->avg_frame_rate;
    v.baseRate = stream->r_frame_rate;

    const AVCodec* decoder = avcodec_find_decoder(v.codec);
    AVCodecContext* c = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(c, stream->codecpar);
    avcodec_open2(c, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* toRgb = nullptr;
    std::vector<uint8_t> rgb(static_cast<size_t>(v.width) * v.height * 3);
    // Takes every frame the decoder has ready. One packet may yield no frame or several, because a
    // codec can hold frames back to reorder them, so this runs after each packet and once more at
    // the end.
    auto drain = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            // The context is made on the first call, when toRgb is null, and handed back unchanged
            // while the frame's size and format stay the same.
            toRgb = sws_getCachedContext(
                toRgb, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                v.width, v.height, AV_PIX_FMT_RGB24,
                SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT, nullptr, nullptr,
                nullptr);
            // swscale would otherwise convert YUV with its default BT.601 matrix and shift every
            // colour of a BT.709 video. The 0 and 1 after the tables mean limited range in and
            // full range out; 1 << 16 is 1.0 in 16.16 fixed point, which leaves contrast and
            // saturation alone. The FFV1 files here hold RGB, so no matrix applies to them.
            if (v.codec != AV_CODEC_ID_FFV1) {
                const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
                sws_setColorspaceDetails(toRgb, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
            }
            uint8_t* const out[1] = {rgb.data()};
            const int stride[1] = {v.width * 3};
            sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, out, stride);
            look(v.frames++, rgb);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        // Packets of other streams are skipped. AVERROR(EAGAIN) means the decoder takes no more
        // input until its output is read, so the same packet is offered again after a drain;
        // dropping it would lose frames.
        if (packet->stream_index == index) {
            while (avcodec_send_packet(c, packet) == AVERROR(EAGAIN)) drain();
            drain();
        }
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, and it then releases the frames it
    // was still holding. Without this the last frames would be missing from the count.
    avcodec_send_packet(c, nullptr);
    drain();
    sws_freeContext(toRgb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&format);
    return v;
}

// The raw capture's picture as the video should show it: every pixel a
// block of its DAC colour widened to 8 bits.
std::vector<uint8_t> Expected(const char* raw, int width, int height) {
    // Integer division maps each output pixel back to its source. At 1600x1200, x = 7 gives 7 *
    // 320 / 1600 = 1, so blocks are 5 wide and 6 high. At 320x240, rows 0 and 1 both give source
    // row 0 and row 2 gives row 1, so one source row in five is shown twice.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // char may be signed, so without the cast a colour index above 127 would turn negative
            // and read before the palette.
            const auto index =
                static_cast<uint8_t>(raw[(y * 200 / height) * 320 + x * 320 / width]);
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    WidenDac(static_cast<uint8_t>(raw[64000 + index * 3 + c]));
        }
    return rgb;
}

// Plays the show from its start through --to with the raw and video outputs,
// cut short there as the capture tool cuts it.
std::string Capture(const CaptureOptions& options) {
    // Returns an empty string or the first error line, from Open or from Close. outputs is
    // declared before display because the display's callback refers to it and must not outlive it.
    CaptureOutputs outputs;
    if (std::string why = outputs.Open(options); !why.empty()) return why;
    // The refresh is recorded before Complete is asked, so the last one of the span is in the
    // files when the exception unwinds the show.
    HeadlessDisplay display({}, [&outputs](const RefreshRecord& r) {
        outputs.Record(r);
        if (outputs.Complete()) throw ShowClosed{};
    });
    // ShowClosed is the normal way out once the span is complete; a show that ends by itself runs
    // on through Finish. Both ways reach Close, which completes the files and reports their
    // errors.
    try {
        Quexal(display, 1);
        display.Finish();
    } catch (const ShowClosed&) {
    }
    return outputs.Close();
}

class VideoFile : public ScratchDir {};

// Whether the file's index (moov) comes before its frames (mdat).
bool IndexAtTheFront(const fs::path& path) {
    // Looks for the first occurrence of each name in the raw bytes. Both must be found: npos is
    // the largest size_t, so a file without mdat would otherwise pass the comparison.
    const std::string bytes = ReadAll(path);
    const size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
    return moov != std::string::npos && mdat != std::string::npos && moov < mdat;
}

// Each case captures a span to raw and video at once, so both come from the same playing of the
// show. Exact codecs must match in every component; lossy ones are held to a mean difference and,
// where the blocks allow it, to a share of visibly wrong blocks.
TEST_F(VideoFile, ReadBackItHasItsCodecSizeRateAndTheRawCapturesFrames) {
    struct Case {
        const char* name;
        VideoChoice choice;
        // Both ends are included, so a span has to - from + 1 refreshes: 100..250 has 151. At 60
        // frames a second that is 151 / 70.086 * 60 = 129.3, hence 130 frames.
        uint64_t from, to;
        AVCodecID codec;
        AVPixelFormat format;
        int width, height;
        // A sample aspect of 5:6 makes pixels taller than wide, which brings the unscaled picture
        // to 4:3: 320 * 5 / 6 = 266.7 across against 200 down.
        AVRational sar;
        AVRational rate;
        uint64_t frames;
        // Exact: every component as the raw capture's. Else the mean
        // difference of a component over the whole span, and the share of
        // the blocks whose inside (a VGA pixel's block but its outer ring of
        // pixels, where 4:2:0 colour and the codec's filters mix neighbours)
        // differs by more than 4 on average: a one-pixel detail that moves
        // (the title's heartbeat trace) is what the rate factor blurs most.
        bool exact;
        double mean, offShare;
    };
    // Each span crosses segments (a key frame every 60, 120 or 14 frames) and
    // the end of the title scene at refresh 400. At 60 frames a second,
    // refreshes 100..450 last 351 / 70.086 s: 300.48 sixtieths, so 301 frames.
    const VideoChoice share{}, exact{true, VideoSize::Share, 0, {}},
        one{false, VideoSize::Share, 1, {}}, chat{false, VideoSize::Chat, 0, {}},
        four{false, VideoSize::Share, 4, VideoRate{35043, 500}};
    constexpr AVCodecID h264 = AV_CODEC_ID_H264, ffv1 = AV_CODEC_ID_FFV1, vp9 = AV_CODEC_ID_VP9;
    constexpr AVPixelFormat bgr0 = AV_PIX_FMT_BGR0, yuv420 = AV_PIX_FMT_YUV420P;
    constexpr AVRational square{1, 1}, sixty{60, 1}, vga{35043, 500};
    // clang-format off
    const Case cases[] = {
        {"show.mkv",  one,   250, 550, ffv1, bgr0,   320,  240,  square, vga,   301, true,  0, 0},
        {"exact.mkv", exact, 0,   20,  ffv1, bgr0,   320,  200,  {5, 6}, vga,   21,  true,  0, 0},
        {"show.MP4",  share, 100, 450, h264, yuv420, 1600, 1200, square, sixty, 301, false, 1.0, 0.05},
        {"chat.mp4",  chat,  100, 450, h264, yuv420, 640,  400,  {5, 6}, sixty, 301, false, 2.5, 0},
        {"web.webm",  share, 100, 250, vp9,  yuv420, 1600, 1200, square, sixty, 130, false, 1.0, 0.03},
        // Not a multiple of 5: smoothed as the window draws it, so only the
        // mean difference is held.
        {"four.mp4",  four,  0,   150, h264, yuv420, 1280, 960,  square, vga,   151, false, 2.0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureOptions o;
        o.video = (dir / c.name).string();
        o.raw = (dir / "show.raw").string();
        o.lossless = c.choice.lossless;
        o.size = c.choice.size;
        o.scale = c.choice.scale;
        o.fps = c.choice.fps;
        o.from = c.from;
        o.to = c.to;
        ASSERT_EQ(Capture(o), "");
        const std::string raw = ReadAll(o.raw);
        // Also guards the comparison below: with this size, every refresh index up to to - from
        // points at a whole record inside raw.
        ASSERT_EQ(raw.size(), (c.to - c.from + 1) * kRefreshBytes);

        const VideoRate rate{static_cast<uint32_t>(c.rate.num), static_cast<uint32_t>(c.rate.den)};
        int worst = 0;
        uint64_t worstFrame = 0;
        double sum = 0, worstBlock = 0;
        int worstSpread = 0;
        uint64_t offBlocks = 0, allBlocks = 0;  // the largest range of a component inside one block
        uint64_t components = 0;
        // These are true block sizes only when the picture is a whole multiple of 320x200. For
        // 1280x960 the division gives 4 and 4 although the rows really come out at 4.8 each, so
        // such sizes are turned away before the block loop.
        const int blockW = c.width / 320, blockH = c.height / 200;
        const VideoStream v = ReadVideo(o.video, [&](uint64_t k, const std::vector<uint8_t>& rgb) {
            // Frame k of the video counts from the start of the span, and so do the raw records,
            // so from is not added here.
            const uint64_t refresh = RefreshOfFrame(k, rate);
            // A frame past the raw capture has nothing to be compared with and is left out. It is
            // still counted in v.frames, so a video with too many frames fails on the count.
            if (refresh > c.to - c.from) return;
            const std::vector<uint8_t> want =
                Expected(raw.data() + refresh * kRefreshBytes, c.width, c.height);
            if (want.size() != rgb.size()) return;
            for (size_t i = 0; i < rgb.size(); ++i) {
                const int d = std::abs(int{rgb[i]} - int{want[i]});
                sum += d;
                // The strict comparison keeps the first frame that reached the largest difference,
                // which the failure message then names.
                if (d > worst) worst = d, worstFrame = k;
            }
            components += rgb.size();
            // A block must be at least 3 by 3 to have an inside once its outer ring is gone;
            // smaller ones would leave n at 0 and divide by it. The chat size has 2x2 blocks and
            // returns here, so its allBlocks stays 0 and its share of bad blocks comes out as 0.
            if (blockW < 3 || blockH < 3 || c.width % 320 != 0 || c.height % 200 != 0) return;
            for (int by = 0; by < 200; ++by)
                for (int bx = 0; bx < 320; ++bx) {
                    double blockSum = 0;
                    int n = 0;
                    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
                    // Starts one pixel in and stops one pixel short on each side. A 5x6 block
                    // keeps 3x4 pixels, so n ends at 36 components, and the block counts as off
                    // once its differences add up to more than 144.
                    for (int y = by * blockH + 1; y < (by + 1) * blockH - 1; ++y)
                        for (int x = bx * blockW + 1; x < (bx + 1) * blockW - 1; ++x)
                            for (int ch = 0; ch < 3; ++ch, ++n) {
                                const size_t i = (static_cast<size_t>(y) * c.width + x) * 3 + ch;
                                blockSum += std::abs(int{rgb[i]} - int{want[i]});
                                low[ch] = std::min<int>(low[ch], rgb[i]);
                                high[ch] = std::max<int>(high[ch], rgb[i]);
                            }
                    if (blockSum / n > 4) ++offBlocks;
                    ++allBlocks;
                    worstBlock = std::max(worstBlock, blockSum / n);
                    // The spread is taken from the decoded picture alone: a block should be one
                    // flat colour, so a large range within it shows ringing or blur even when its
                    // average is right.
                    for (int ch = 0; ch < 3; ++ch)
                        worstSpread = std::max(worstSpread, high[ch] - low[ch]);
                }
        });
        ASSERT_EQ(v.error, "");
        EXPECT_EQ(v.codec, c.codec);
        EXPECT_EQ(v.format, c.format);
        EXPECT_EQ(v.width, c.width);
        EXPECT_EQ(v.height, c.height);
        EXPECT_EQ(v.frames, c.frames);
        EXPECT_EQ(FramesWithin(c.to - c.from + 1, rate), c.frames);
        // With no component compared, 999 stands in for the mean and fails every limit in the
        // table, so a lossy video whose frames were all skipped does not pass.
        const double mean = components ? sum / static_cast<double>(components) : 999;
        if (c.exact) {
            EXPECT_EQ(worst, 0) << "at frame " << worstFrame;
        } else {
            EXPECT_LE(mean, c.mean);
            std::printf("%s: mean difference %.3f, worst block %.2f, spread %d, worst %d\n", c.name,
                        mean, worstBlock, worstSpread, worst);
            const double offShare =
                allBlocks ? static_cast<double>(offBlocks) / static_cast<double>(allBlocks) : 0;
            EXPECT_LE(offShare, c.offShare);
            std::printf("%s: %.2f %% of the blocks off by more than 4 inside\n", c.name,
                        100 * offShare);
        }
        if (c.codec == AV_CODEC_ID_FFV1) {
            // Matroska keeps a frame's duration in whole nanoseconds: 14268327.
            EXPECT_NEAR(av_q2d(v.averageRate), av_q2d(c.rate), 1e-5);
        } else {
            EXPECT_EQ(av_cmp_q(v.averageRate, c.rate), 0)
                << v.averageRate.num << "/" << v.averageRate.den;
            // These tags tell a player to use the same BT.709 matrix and limited range that
            // ReadVideo applied above. Wrong tags would leave the comparison untouched but show
            // wrong colours to viewers.
            EXPECT_EQ(v.colorspace, AVCOL_SPC_BT709);
            EXPECT_EQ(v.primaries, AVCOL_PRI_BT709);
            EXPECT_EQ(v.transfer, AVCOL_TRC_BT709);
            EXPECT_EQ(v.range, AVCOL_RANGE_MPEG);
            // Matroska leaves square pixels unsaid.
            const bool unsaid = v.sar.num == 0 && c.sar.num == c.sar.den;
            EXPECT_TRUE(unsaid || av_cmp_q(v.sar, c.sar) == 0) << v.sar.num << ":" << v.sar.den;
        }
        if (c.codec == AV_CODEC_ID_H264) {
            EXPECT_EQ(v.profile, FF_PROFILE_H264_HIGH);
            // The level is stored as ten times its name, so 42 is level 4.2.
            EXPECT_LE(v.level, 42);
            EXPECT_TRUE(IndexAtTheFront(o.video));
            EXPECT_EQ(av_cmp_q(v.baseRate, v.averageRate), 0);
        }
        // The next case writes show.raw again but its video under another name, so the video goes
        // now. The listing then proves that no temporary file stayed behind.
        fs::remove(o.video);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"show.raw"});
    }
}

// With the monitor's look the video's frames are the look's reference
// (CrtPicture) of the capture's, within what 4:2:0 and the share preset's rate
// factor lose on the fine pattern of its lines and grille.
TEST_F(VideoFile, WithTheMonitorsLookItsFramesAreTheLooksReference) {
    CaptureOptions o;
    o.video = (dir / "crt.mp4").string();
    o.raw = (dir / "show.raw").string();
    o.crt = true;
    o.from = 100;
    o.to = 160;
    ASSERT_EQ(Capture(o), "");
    const std::string raw = ReadAll(o.raw);
    ASSERT_EQ(raw.size(), (o.to - o.from + 1) * kRefreshBytes);
    // One CrtPicture draws all the reference frames into the same want buffer, sized for the
    // default 1600x1200 picture.
    CrtPicture look(1600, 1200);
    std::vector<uint32_t> want(size_t{1600} * 1200);
    double sum = 0;
    uint64_t components = 0;
    const VideoStream v = ReadVideo(o.video, [&](uint64_t k, const std::vector<uint8_t>& rgb) {
        const uint64_t refresh = RefreshOfFrame(k, VideoRate{60, 1});
        // Leaves out frames past the raw capture and frames of another size, either of which would
        // make the indexing below run outside its buffers.
        if (refresh > o.to - o.from || rgb.size() != want.size() * 3) return;
        const auto* frame = reinterpret_cast<const uint8_t*>(raw.data() + refresh * kRefreshBytes);
        look.Draw(frame, frame + 64000, want.data(), 1600);
        // want packs a pixel with red in the lowest byte, while rgb has one byte per component.
        // For i = 4 this reads pixel 1 shifted right by 8, its green.
        for (size_t i = 0; i < rgb.size(); ++i)
            sum += std::abs(int{rgb[i]} - int(want[i / 3] >> (i % 3 * 8) & 255));
        components += rgb.size();
    });
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.width, 1600);
    EXPECT_EQ(v.height, 1200);
    EXPECT_EQ(v.format, AV_PIX_FMT_YUV420P);
    // Without a compared frame the mean would be 0 / 0; the assertion stops the test before that
    // division.
    ASSERT_GT(components, 0u);
    const double mean = sum / static_cast<double>(components);
    std::printf("crt.mp4: mean difference from the look's reference %.3f\n", mean);
    EXPECT_LE(mean, 3.0);
}

TEST_F(VideoFile, ItHasItsNameOnlyOnceCompleteAndNoneWhenAbandoned) {
    const std::vector<uint8_t> vram(64000, 1), dac(768, 33);
    const fs::path asked = dir / "show.mp4";
    // The two rounds differ only in whether Finish is called. The inner block ends the writer's
    // life before the folder is listed, so in the abandoned round it is the destructor that has to
    // remove the temporary file.
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "abandoned");
        {
            VideoWriter video;
            VideoSettings settings{asked.string(), {}};
            // Fills in settings.format from the name, so it has to run before Open, which takes
            // the finished settings.
            ASSERT_EQ(ChooseVideoFormat(settings.path, false, {}, settings.format), "");
            ASSERT_EQ(video.Open(settings), "");
            // Asked for while the writer is open. The temporary file lies in the folder of the
            // final one, and the final name must still be absent after frames have been added.
            const fs::path temporary = video.TemporaryPath();
            EXPECT_EQ(temporary.parent_path(), dir);
            EXPECT_TRUE(fs::exists(temporary));
            ASSERT_EQ(video.Add(vram.data(), dac.data(), 300), "");
            EXPECT_FALSE(fs::exists(asked));
            if (finish) {
                ASSERT_EQ(video.Finish(), "");
                EXPECT_FALSE(fs::exists(temporary));
            }
        }
        EXPECT_EQ(Entries(dir),
                  finish ? std::vector<std::string>{"show.mp4"} : std::vector<std::string>{});
        // In the abandoned round there is nothing to remove; fs::remove then returns false and
        // does not throw.
        fs::remove(asked);
    }
}

// Three system errors are provoked: a missing parent folder, a folder already bearing the video's
// name, and an ordinary file used as a folder. Each must surface at Open, before a show is played,
// and leave the scratch folder as it was.
TEST_F(VideoFile, AFileThatCannotBeWrittenIsNamedAndLeavesNothing) {
    std::ofstream(dir / "plain") << "x";
    fs::create_directories(dir / "folder.mp4");
    struct Case {
        fs::path path;
        const char* why;
    };
    const Case cases[] = {
        {dir / "no" / "such" / "show.mp4", "No such file or directory"},
        {dir / "folder.mp4", "Is a directory"},
        {dir / "plain" / "show.mkv", "Not a directory"},
    };
    for (const Case& c : cases) {
        VideoWriter video;
        VideoSettings settings{c.path.string(), {}};
        ASSERT_EQ(ChooseVideoFormat(settings.path, false, {}, settings.format), "");
        EXPECT_EQ(video.Open(settings),
                  "cannot write the video '" + c.path.string() + "': " + c.why);
    }
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"folder.mp4", "plain"}));

    // A show over before the span begins writes no empty video.
    CaptureOptions o;
    // Only the video is asked for here. That the span starts too late is known only once the show
    // has ended, so this error comes after playing and not from the name.
    o.video = (dir / "late.mkv").string();
    o.from = 100000;
    EXPECT_EQ(Capture(o),
              "cannot write the video '" + o.video + "': the show ended before refresh 100000");
    EXPECT_FALSE(fs::exists(o.video));
}

TEST_F(VideoFile, FfmpegsErrorsComeAsTheToolsLinesAndItsChatterIsDropped) {
    VideoWriter video;
    VideoSettings settings{(dir / "show.mp4").string(), {}};
    ASSERT_EQ(ChooseVideoFormat(settings.path, false, {}, settings.format), "");
    ASSERT_EQ(video.Open(settings), "");  // which routes FFmpeg's log
    // The context is never opened. It is there only so that the log lines carry a codec whose name
    // can be printed.
    AVCodecContext* codec = avcodec_alloc_context3(avcodec_find_encoder_by_name("libx264"));
    ASSERT_NE(codec, nullptr);
    ::testing::internal::CaptureStderr();
    // The first message has no newline, so it is held until the second completes the line, and the
    // prefix appears once. The information and warning messages are dropped, and a message without
    // a context gets the prefix without a codec name.
    av_log(codec, AV_LOG_ERROR, "broken %d, ", 7);
    av_log(codec, AV_LOG_ERROR, "twice\n");
    av_log(codec, AV_LOG_INFO, "chatter\n");
    av_log(codec, AV_LOG_WARNING, "a warning\n");
    av_log(nullptr, AV_LOG_FATAL, "no context\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "quexal-capture: FFmpeg's libx264: broken 7, twice\n"
              "quexal-capture: FFmpeg: no context\n");
    avcodec_free_context(&codec);
}

// Frame k belongs to the moment k / rate, and FramesWithin counts the frames whose moment comes
// before the end of the span. That is refreshes / 70.086 * rate rounded up: 2 refreshes at 60 give
// 1.71, so 2 frames. A frame exactly on the end is outside, so 70086 refreshes give 60000 and not
// 60001.
TEST(VideoRate, FramesFallOnTheRefreshOnScreenAtTheirMoment) {
    struct Case {
        uint64_t refreshes;
        VideoRate rate;
        uint64_t frames;
    };
    const Case cases[] = {
        {0, kRefreshRate, 0},
        {1, kRefreshRate, 1},
        {7726, kRefreshRate, 7726},
        {1, {60, 1}, 1},  // frame 0 at the span's first moment
        {2, {60, 1}, 2},  // frame 1 at 16.7 ms, within refresh 1 (14.3..28.5 ms)
        {7, {60, 1}, 6},  // 7 refreshes last 99.9 ms; frame 6, at 100 ms, is past them
        {70086, {60, 1}, 60000},
        // 35043 refreshes are 500 s: 30000 frames at 60 Hz, the last at 499.98 s.
        {35043, {60, 1}, 30000},
        {35044, {60, 1}, 30001},
        {35043, {30000, 1001}, 14986},
        {3, {140172, 1000}, 6},  // twice the refresh rate: each refresh twice
        {100, {1, 1}, 2},        // 1.43 s: frames at 0 and 1 s
    };
    for (const Case& c : cases)
        EXPECT_EQ(FramesWithin(c.refreshes, c.rate), c.frames)
            << c.refreshes << " refreshes at " << c.rate.num << "/" << c.rate.den;

    // The refresh each frame shows is the one that frame falls in.
    for (const VideoRate rate : {kRefreshRate, VideoRate{60, 1}, VideoRate{2997, 50},
                                 VideoRate{144, 1}, VideoRate{1, 1}}) {
        // The two checks make RefreshOfFrame the inverse of FramesWithin: frame k is not among the
        // frames of the first r refreshes but is among those of r + 1. At 60 a second, frame 5
        // falls in refresh 5 (5.84) and frame 6 in refresh 7 (7.01), so refresh 6 is never shown.
        // The step of 7 covers a long stretch without testing each frame.
        for (uint64_t k = 0; k < 20000; k += 7) {
            const uint64_t r = RefreshOfFrame(k, rate);
            EXPECT_LE(FramesWithin(r, rate), k);
            EXPECT_GT(FramesWithin(r + 1, rate), k);
        }
    }
}

TEST(VideoRate, FpsTakesWholeDecimalAndFractionalRates) {
    struct Case {
        const char* text;
        VideoRate rate;
        const char* error;
    };
    // Accepted rates are expected in lowest terms: 59.94 is 5994/100, which halves to 2997/50. The
    // range, the number of decimals and the size of the terms have messages of their own; text of
    // another shape, a sign, an exponent or a ten-digit number gets the general one.
    const Case cases[] = {
        {"60", {60, 1}, ""},
        {"59.94", {2997, 50}, ""},
        {"30000/1001", {30000, 1001}, ""},
        {"70.086", {35043, 500}, ""},
        {"140172/2000", {35043, 500}, ""},
        {"1", {1, 1}, ""},
        {"1000", {1000, 1}, ""},
        {"23.976000", {2997, 125}, ""},
        {"0", {}, "is not from 1 to 1000 frames a second"},
        {"0.5", {}, "is not from 1 to 1000 frames a second"},
        {"1001", {}, "is not from 1 to 1000 frames a second"},
        {"1/0", {}, "divides by zero"},
        {"29.9700001", {}, "has more than six decimals"},
        {"1000001/1000000", {}, "is too fine a fraction (terms up to 1000000)"},
        {"", {}, "is not a rate like 60, 59.94 or 30000/1001"},
        {"60fps", {}, "is not a rate like 60, 59.94 or 30000/1001"},
        {"-60", {}, "is not a rate like 60, 59.94 or 30000/1001"},
        {"60.", {}, "is not a rate like 60, 59.94 or 30000/1001"},
        {".5", {}, "is not a rate like 60, 59.94 or 30000/1001"},
        {"1/2/3", {}, "is not a rate like 60, 59.94 or 30000/1001"},
        {"1e2", {}, "is not a rate like 60, 59.94 or 30000/1001"},
        {"9999999999", {}, "is not a rate like 60, 59.94 or 30000/1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedRate parsed = ParseVideoRate(c.text);
        // An empty error in the table means the text is accepted. Only then is the rate compared,
        // since the {} of a refused row is just a filler.
        EXPECT_EQ(parsed.error, *c.error ? "--fps: '" + std::string(c.text) + "' " + c.error : "");
        if (!*c.error) {
            EXPECT_EQ(parsed.rate, c.rate);
        }
    }
}

TEST(VideoFormat, TheNameAndTheOptionsChooseCodecSizeAndRate) {
    struct Case {
        const char* name;
        // stream is what the caller says about the name, and streams below is what the format must
        // answer. They differ for "-", which is a stream even when the caller passes false.
        bool stream;
        VideoChoice choice;
        VideoCodec codec;
        VideoContainer container;
        int width, height;
        bool exact;
        VideoRate rate;
        bool streams;
    };
    const VideoChoice share{}, lossless{true, VideoSize::Share, 0, {}},
        chat{false, VideoSize::Chat, 0, {}}, four{false, VideoSize::Share, 4, {}},
        ten{false, VideoSize::Share, 10, VideoRate{30, 1}};
    const VideoRate sixty{60, 1};
    using C = VideoCodec;
    using K = VideoContainer;
    // Only the last extension counts, in either case, so "dir.mkv/Show.MP4" is an MP4. A scale n
    // gives 320n by 240n, and for H.264 the blocks are exact only if 240n divides by 200: 4 gives
    // 960, which does not, and 10 gives 2400, 12 rows to each source row. FFV1 is exact at scale 4
    // too.
    const Case cases[] = {
        {"show.mp4", false, share, C::H264, K::Mp4, 1600, 1200, true, sixty, false},
        {"dir.mkv/Show.MP4", false, share, C::H264, K::Mp4, 1600, 1200, true, sixty, false},
        {"show.mp4", false, four, C::H264, K::Mp4, 1280, 960, false, sixty, false},
        {"show.mp4", false, ten, C::H264, K::Mp4, 3200, 2400, true, {30, 1}, false},
        {"show.mp4", false, chat, C::H264, K::Mp4, 640, 400, true, sixty, false},
        {"/dev/stdout.mp4", true, share, C::H264, K::Mp4, 1600, 1200, true, sixty, true},
        {"show.mkv", false, share, C::Ffv1, K::Matroska, 320, 200, true, kRefreshRate, false},
        {"show.MKV", false, lossless, C::Ffv1, K::Matroska, 320, 200, true, kRefreshRate, false},
        {"show.mkv", false, four, C::Ffv1, K::Matroska, 1280, 960, true, kRefreshRate, false},
        {"show.webm", false, share, C::Vp9, K::WebM, 1600, 1200, true, sixty, false},
        {"-", false, share, C::H264, K::Matroska, 1600, 1200, true, sixty, true},
        {"-", false, lossless, C::Ffv1, K::Matroska, 320, 200, true, kRefreshRate, true},
        {"-", false, chat, C::H264, K::Matroska, 640, 400, true, sixty, true},
        {"/dev/stdout", true, share, C::H264, K::Matroska, 1600, 1200, true, sixty, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFormat f;
        ASSERT_EQ(ChooseVideoFormat(c.name, c.stream, c.choice, f), "");
        EXPECT_EQ(f.codec, c.codec);
        EXPECT_EQ(f.container, c.container);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_EQ(f.exactBlocks, c.exact);
        EXPECT_EQ(f.rate, c.rate);
        EXPECT_EQ(f.stream, c.streams);
    }

    const std::string kinds =
        " is not a video this tool writes: .mp4 (to share), .mkv (exact), .webm (for web pages), "
        "or - for a stream";
    struct Refusal {
        const char* name;
        VideoChoice choice;
        std::string why;
    };
    // Each refusal must give its whole line, since this text is what the user reads. The last row
    // shows that a chat size and a scale conflict even where each alone would be accepted.
    const Refusal refusals[] = {
        {"show.avi", share, "--video 'show.avi': .avi" + kinds},
        {"show", share, "--video 'show': a name without an extension" + kinds},
        {"a.mp4/show", share, "--video 'a.mp4/show': a name without an extension" + kinds},
        {"show.mp4", lossless,
         "--lossless: an MP4 is never exact once decoded to RGB; the exact video is .mkv (FFV1)"},
        {"show.webm", lossless,
         "--lossless: a WebM is never exact once decoded to RGB; the exact video is .mkv (FFV1)"},
        {"show.mkv", chat,
         "--size chat: the chat's video is H.264, an .mp4 or - (not the exact "
         "archive)"},
        {"show.webm", chat, "--size chat: the chat's video is H.264, an .mp4 or - (not WebM)"},
        {"show.mp4",
         {false, VideoSize::Chat, 2, {}},
         "--size chat and --scale both choose the picture's size: give one"},
    };
    for (const Refusal& r : refusals) {
        VideoFormat f;
        EXPECT_EQ(ChooseVideoFormat(r.name, false, r.choice, f), r.why) << r.name;
    }
    // /dev/null exists and is neither an ordinary file nor a folder, so it counts as a stream. A
    // folder does not, and neither does a path that does not exist yet, which is the usual case of
    // a new video.
    EXPECT_TRUE(IsStreamName("-"));
    EXPECT_TRUE(IsStreamName("/dev/null"));
    EXPECT_FALSE(IsStreamName("/"));
    EXPECT_FALSE(IsStreamName("/no/such/file.mp4"));
}

// The real tool, as a person runs it.
class CaptureTool : public ScratchDir {
protected:
    // Starts quexal-capture with args, its standard error into a file.
    pid_t Start(const std::vector<std::string>& args) {
        // argv points into the strings of line, so line must be complete before the pointers are
        // taken; a later insertion could move the strings and leave them dangling. posix_spawn
        // needs the null at the end and gets no shell, so arguments need no quoting.
        std::vector<std::string> line = {QUEXAL_CAPTURE_TOOL};
        line.insert(line.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : line) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC empties the file at each start, so errors holds the messages of the latest run
        // only.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Stays -1 if the spawn fails, which callers can test before they signal or wait for the
        // process.
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Blocks until the process ends and reaps it, so it is called once for each pid. The result is
    // the raw wait status, to be read with WIFEXITED, WIFSIGNALED and their kin, not an exit code.
    int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    void TearDown() override {
        fs::remove(errors);
        ScratchDir::TearDown();
    }
    // Kept outside dir so that it does not appear in the folder listings the tests compare, and
    // removed in TearDown for the same reason. The process id keeps test programs that run side by
    // side from sharing it.
    const fs::path errors = fs::path(::testing::TempDir()) /
                            ("quexal_capture_tool_errors_" + std::to_string(::getpid()) + ".txt");
};

TEST_F(CaptureTool, AnInterruptedEncodeLeavesNoFile) {
    const fs::path videos = dir / "videos";
    fs::create_directories(videos);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        // No --to is given, so the whole show is to be encoded and the tool should still be busy
        // when the signal arrives.
        const pid_t pid = Start({"--video", (videos / "show.mp4").string()});
        ASSERT_GT(pid, 0);
        // Interrupted once the temporary file is there and being written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Entries(videos).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The file may appear before anything is in it; the pause lets frames be written, so that
        // the signal meets an encode under way.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<std::string> during = Entries(videos);
        ASSERT_EQ(during.size(), 1u);
        EXPECT_TRUE(during[0].starts_with(".show.mp4.") && during[0].ends_with(".part"))
            << during[0];
        kill(pid, signal);
        const int status = Wait(pid);
        // The tool must clean up and still end by the signal itself, so that a calling shell sees
        // an interruption and not an ordinary exit code.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(Entries(videos), std::vector<std::string>{});
    }
}

TEST_F(CaptureTool, AnUnwritableVideoExitsOneWithOneLineNamingIt) {
    const std::string path = (dir / "missing" / "show.mp4").string();
    const int status = Wait(Start({"--video", path, "--to", "refresh:10"}));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadAll(errors),
              "quexal-capture: cannot write the video '" + path + "': No such file or directory\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{});
}

TEST_F(CaptureTool, APipeGetsAFormThatStreams) {
    struct Case {
        const char* name;  // under the scratch folder, made a pipe; "-": the standard output
        const char* extra;
        std::string start;  // the stream's first bytes
        AVCodecID codec;
    };
    // The MP4 start needs the explicit length of 8, because a string built from a plain literal
    // would end at its first zero byte. The literal is split before "ftyp" because the f is a hex
    // digit and would be read as part of \x1C.
    const Case cases[] = {
        {"-", "", "\x1A\x45\xDF\xA3", AV_CODEC_ID_H264},            // Matroska
        {"-", "--lossless", "\x1A\x45\xDF\xA3", AV_CODEC_ID_FFV1},  // Matroska
        {"pipe", "", "\x1A\x45\xDF\xA3", AV_CODEC_ID_H264},         // no extension: Matroska
        {"pipe.mp4", "",
         std::string("\0\0\0\x1C"
                     "ftyp",
                     8),
         AV_CODEC_ID_H264},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.extra);
        const std::string name = c.name == std::string("-") ? "-" : (dir / c.name).string();
        if (name != "-") {
            ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
        }
        // From the scratch folder, where no gfx folder replaces the pictures.
        std::string command = "cd " + dir.string() + " && " + QUEXAL_CAPTURE_TOOL +
                              " --to refresh:99 " + c.extra + " --video " + name + " 2>" +
                              errors.string();
        // Opening a named pipe for writing waits for a reader, so the tool runs in the background
        // while cat reads. The stream then arrives through popen in both forms, and the status
        // pclose returns is that of cat here and of the tool for "-".
        if (name != "-") command = "(" + command + ") & cat " + name;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string bytes;
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_EQ(ReadAll(errors), "");
        EXPECT_EQ(bytes.substr(0, c.start.size()), c.start);
        if (name != "-") fs::remove(name);
        const fs::path copy = dir / "copy";
        // The temporary ofstream is destroyed at the end of this statement, which flushes the file
        // before ReadVideo opens it. The name has no extension, so FFmpeg has to recognise the
        // container from its content.
        std::ofstream(copy, std::ios::binary) << bytes;
        const VideoStream v = ReadVideo(copy, [](uint64_t, const std::vector<uint8_t>&) {});
        EXPECT_EQ(v.error, "");
        EXPECT_EQ(v.codec, c.codec);
        // --to refresh:99 includes refresh 0, so 100 refreshes are captured. FFV1 keeps one frame
        // for each; at 60 a second they last 100 / 70.086 s, which is 85.6 frame times and so 86
        // frames.
        EXPECT_EQ(v.frames, c.codec == AV_CODEC_ID_FFV1 ? 100u : FramesWithin(100, {60, 1}));
        fs::remove(copy);
    }
    EXPECT_EQ(Entries(dir), std::vector<std::string>{});
}

TEST(ShowLength, TheChildCountsTheRefreshesOfTheSameShow) {
    // Two key scripts are used, so the child must be playing with the keys it was given. The same
    // show is first played here to its end, and its refresh count is what the child has to report.
    for (const std::vector<ScriptedKey>& keys :
         {std::vector<ScriptedKey>{{0, 27}}, std::vector<ScriptedKey>{{40, 32}, {45, 27}}}) {
        HeadlessDisplay display(keys);
        Quexal(display, 1);
        display.Finish();

        CaptureOptions o;
        o.keys = keys;
        ShowLength length;
        length.Start(o);
        ASSERT_GT(length.Child(), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Poll returns without a value while the child is still counting, so it is asked every 5
        // ms until the deadline. Once there, the result stays: the later calls to Poll must give
        // it again although the child is gone.
        while (!length.Poll() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(length.Poll().has_value());
        EXPECT_EQ(*length.Poll(), display.RefreshCount());
        EXPECT_EQ(length.Child(), -1);  // reaped
    }
}

// The span runs from from to the earlier of to and the last refresh, refreshes - 1, both included.
// 7726 refreshes with 7725..9000 leave 1; starting at 7726 leaves 0 and must not wrap below zero.
// With to at UINT64_MAX, adding 1 to it would wrap as well.
TEST(ShowLength, TheSpanIsWhatTheShowPlaysOfFromTo) {
    struct Case {
        uint64_t refreshes, from, to, span;
    };
    const Case cases[] = {
        {7726, 0, UINT64_MAX, 7726}, {7726, 100, UINT64_MAX, 7626}, {7726, 0, 700, 701},
        {7726, 7725, 9000, 1},       {7726, 7726, 9000, 0},         {0, 0, UINT64_MAX, 0},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        o.from = c.from;
        o.to = c.to;
        EXPECT_EQ(SpanLength(c.refreshes, o), c.span) << c.refreshes << " " << c.from;
    }
}

TEST(ProgressLine, ItShowsTheBarTheCountTheRateAndTheTimeLeft) {
    struct Case {
        uint64_t done, total;
        double seconds;
        int columns;
        bool finished;
        const char* line;
    };
    // The first row follows from its inputs: 1000 in 2 s is 500 a second, the 3000 left take 6 s,
    // and a quarter of the 40 bar cells are filled. With 20 columns the line is cut to 19
    // characters. With no time passed the rate is 0 and the time left is dashes, not a division by
    // zero. In the last row 3599990 / 10 = 359999 s, which is 99:59:59.
    const Case cases[] = {
        {1000, 4000, 2.0, 100, false,
         "[##########..............................] 1000/4000 refreshes, 500 a second, 0:06 "
         "left"},
        {4000, 4000, 8.4, 100, true,
         "[########################################] 4000/4000 refreshes, 476 a second, done in "
         "0:08"},
        // A narrow terminal: a shorter bar, then none, then the line cut.
        {1000, 4000, 2.0, 70, false,
         "[#####.................] 1000/4000 refreshes, 500 a second, 0:06 left"},
        {1000, 4000, 2.0, 55, false, "1000/4000 refreshes, 500 a second, 0:06 left"},
        {1000, 4000, 2.0, 20, false, "1000/4000 refreshes"},
        // The total not known yet; nothing done yet.
        {1000, 0, 2.0, 100, false, "1000 refreshes, 500 a second"},
        {0, 4000, 0.0, 100, false,
         "[........................................] 0/4000 refreshes, 0 a second, -:-- left"},
        {10, 3600000, 1.0, 100, false,
         "[........................................] 10/3600000 refreshes, 10 a second, "
         "99:59:59 left"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgressLine(c.done, c.total, c.seconds, c.columns, c.finished), c.line);
}

}  // namespace
}  // namespace quexal
