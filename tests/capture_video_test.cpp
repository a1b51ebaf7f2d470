#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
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
#include "main/quexal.h"
#include "platform/dac_colour.h"
#include "scratch_dir.h"

namespace quexal {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The stream of a video file and each of its frames as 8-bit RGB, read back
// with FFmpeg's libraries.
struct VideoStream {
    AVCodecID codec = AV_CODEC_ID_NONE;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int profile = 0;
    int width = 0, height = 0;
    AVRational averageRate{0, 1}, baseRate{0, 1};
    uint64_t frames = 0;  // decoded
    std::string error;
};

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
    auto drain = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            toRgb = sws_getCachedContext(
                toRgb, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                v.width, v.height, AV_PIX_FMT_RGB24,
                SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT, nullptr, nullptr,
                nullptr);
            if (v.codec == AV_CODEC_ID_H264) {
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
        if (packet->stream_index == index && avcodec_send_packet(c, packet) == 0) drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(c, nullptr);
    drain();
    sws_freeContext(toRgb);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    avformat_close_input(&format);
    return v;
}

// The raw capture's picture as the video should show it: every pixel an
// N x 1.2N block of its DAC colour widened to 8 bits.
std::vector<uint8_t> Expected(const char* raw, int scale) {
    const int width = 320 * scale, height = 240 * scale;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto index = static_cast<uint8_t>(raw[(y * 200 / height) * 320 + x / scale]);
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    WidenDac(static_cast<uint8_t>(raw[64000 + index * 3 + c]));
        }
    return rgb;
}

// Plays the show from its start through --to with the raw and video outputs,
// cut short there as the capture tool cuts it.
std::string Capture(const CaptureOptions& options) {
    CaptureOutputs outputs;
    if (std::string why = outputs.Open(options); !why.empty()) return why;
    HeadlessDisplay display({}, [&outputs](const RefreshRecord& r) {
        outputs.Record(r);
        if (outputs.Complete()) throw ShowClosed{};
    });
    try {
        Quexal(display, 1);
        display.Finish();
    } catch (const ShowClosed&) {
    }
    return outputs.Close();
}

class VideoFile : public ScratchDir {};

TEST_F(VideoFile, ReadBackItHasItsCodecSizeRateAndTheRawCapturesFrames) {
    struct Case {
        const char* name;
        int scale;
        VideoRate fps;
        uint64_t from, to;
        AVCodecID codec;
        AVPixelFormat format;
        uint64_t frames;
        // The largest difference of a component from the raw capture: H.264's
        // 1 is the rounding of RGB to Y'CbCr and back.
        int tolerance;
    };
    // Each span crosses segments (a key frame every 70 or 14 frames) and the end
    // of the title scene at refresh 400. At 60 frames a second, refreshes
    // 100..450 last 351 / 70.086 s: 300.48 sixtieths, so 301 frames.
    const Case cases[] = {
        {"show.mkv", 1, kRefreshRate, 250, 550, AV_CODEC_ID_FFV1, AV_PIX_FMT_BGR0, 301, 0},
        {"show.mp4", 2, kRefreshRate, 0, 300, AV_CODEC_ID_H264, AV_PIX_FMT_YUV444P, 301, 1},
        {"sixty.MP4", 1, {60, 1}, 100, 450, AV_CODEC_ID_H264, AV_PIX_FMT_YUV444P, 301, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureOptions o;
        o.video = (dir / c.name).string();
        o.raw = (dir / "show.raw").string();
        o.scale = c.scale;
        o.fps = c.fps;
        o.from = c.from;
        o.to = c.to;
        ASSERT_EQ(Capture(o), "");
        const std::string raw = ReadAll(o.raw);
        ASSERT_EQ(raw.size(), (c.to - c.from + 1) * kRawRefreshBytes);

        int worst = 0;
        uint64_t worstFrame = 0;
        const VideoStream v = ReadVideo(o.video, [&](uint64_t k, const std::vector<uint8_t>& rgb) {
            const uint64_t refresh = RefreshOfFrame(k, c.fps);
            if (refresh > c.to - c.from) return;
            const std::vector<uint8_t> want =
                Expected(raw.data() + refresh * kRawRefreshBytes, c.scale);
            if (want.size() != rgb.size()) return;
            for (size_t i = 0; i < rgb.size(); ++i) {
                const int d = std::abs(int{rgb[i]} - int{want[i]});
                if (d > worst) worst = d, worstFrame = k;
            }
        });
        ASSERT_EQ(v.error, "");
        EXPECT_EQ(v.codec, c.codec);
        EXPECT_EQ(v.format, c.format);
        EXPECT_EQ(v.width, 320 * c.scale);
        EXPECT_EQ(v.height, 240 * c.scale);
        EXPECT_EQ(v.frames, c.frames);
        EXPECT_LE(worst, c.tolerance) << "at frame " << worstFrame;
        if (c.codec == AV_CODEC_ID_H264) {
            EXPECT_EQ(v.profile, FF_PROFILE_H264_HIGH_444_PREDICTIVE);  // the lossless one
            // MP4 keeps the rate as it is: 70086 / 1000 is 35043 / 500.
            EXPECT_EQ(
                av_cmp_q(v.averageRate, {static_cast<int>(c.fps.num), static_cast<int>(c.fps.den)}),
                0)
                << v.averageRate.num << "/" << v.averageRate.den;
            EXPECT_EQ(av_cmp_q(v.baseRate, v.averageRate), 0);
        } else {
            // Matroska keeps a frame's duration in whole nanoseconds: 14268327.
            EXPECT_NEAR(av_q2d(v.averageRate), 70.086, 1e-5);
        }
        fs::remove(o.video);
        EXPECT_EQ(Entries(dir), std::vector<std::string>{"show.raw"});
    }
}

TEST_F(VideoFile, ItHasItsNameOnlyOnceCompleteAndNoneWhenAbandoned) {
    const std::vector<uint8_t> vram(64000, 1), dac(768, 33);
    const fs::path asked = dir / "show.mp4";
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "abandoned");
        {
            VideoWriter video;
            ASSERT_EQ(video.Open({asked.string(), 1, kRefreshRate}), "");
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
        fs::remove(asked);
    }
}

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
        EXPECT_EQ(video.Open({c.path.string(), 1, kRefreshRate}),
                  "cannot write the video '" + c.path.string() + "': " + c.why);
    }
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"folder.mp4", "plain"}));

    // A show over before the span begins writes no empty video.
    CaptureOptions o;
    o.video = (dir / "late.mkv").string();
    o.from = 100000;
    EXPECT_EQ(Capture(o),
              "cannot write the video '" + o.video + "': the show ended before refresh 100000");
    EXPECT_FALSE(fs::exists(o.video));
}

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
        EXPECT_EQ(parsed.error, *c.error ? "--fps: '" + std::string(c.text) + "' " + c.error : "");
        if (!*c.error) {
            EXPECT_EQ(parsed.rate, c.rate);
        }
    }
    for (const char* name : {"a.mkv", "dir.mp4/A.MKV", "x.Mkv"})
        EXPECT_EQ(CodecForName(name), VideoCodec::Ffv1) << name;
    for (const char* name : {"a.mp4", "a.mov", "mkv", "a.mkv.mp4", ".mkvx", "a"})
        EXPECT_EQ(CodecForName(name), VideoCodec::H264) << name;
}

// The real tool, as a person runs it.
class CaptureTool : public ScratchDir {
protected:
    // Starts quexal-capture with args, its standard error into a file.
    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> line = {QUEXAL_CAPTURE_TOOL};
        line.insert(line.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : line) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    void TearDown() override {
        fs::remove(errors);
        ScratchDir::TearDown();
    }
    const fs::path errors = fs::path(::testing::TempDir()) /
                            ("quexal_capture_tool_errors_" + std::to_string(::getpid()) + ".txt");
};

TEST_F(CaptureTool, AnInterruptedEncodeLeavesNoFile) {
    const fs::path videos = dir / "videos";
    fs::create_directories(videos);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = Start({"--video", (videos / "show.mp4").string()});
        ASSERT_GT(pid, 0);
        // Interrupted once the temporary file is there and being written.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Entries(videos).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<std::string> during = Entries(videos);
        ASSERT_EQ(during.size(), 1u);
        EXPECT_TRUE(during[0].starts_with(".show.mp4.") && during[0].ends_with(".part"))
            << during[0];
        kill(pid, signal);
        const int status = Wait(pid);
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

TEST(ShowLength, TheChildCountsTheRefreshesOfTheSameShow) {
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
        while (!length.Poll() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(length.Poll().has_value());
        EXPECT_EQ(*length.Poll(), display.RefreshCount());
        EXPECT_EQ(length.Child(), -1);  // reaped
    }
}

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
