/*
 * Feeds made-up refreshes to CaptureOutputs with Record, between Open and Close, then reads the
 * timeline, raw file and PNGs back from a scratch folder and compares them. Play in the fixture
 * puts a refresh's number into its pixels and palette, so a refresh wrongly kept or dropped shows
 * in the bytes. Open and Close answer with an empty string on success, and the tests that read
 * files back assert both first. Two tests need no capture: one hands records straight to
 * TimelineLine, the other has WriteStats print its table into memory.
 */
#include "capture_outputs.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "graphics/mode13h.h"
#include "scratch_dir.h"
#include "sequence/quexal.h"

namespace quexal {
namespace {

namespace fs = std::filesystem;

// Pixels are three bytes each, row after row without padding. A width of 0 means that the PNG
// could not be read.
struct PngInfo {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// The size is filled in last, so a PNG that fails halfway through decoding still reports 0 by 0,
// though rgb may already have its full length.
PngInfo ReadPng(const fs::path& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    PngInfo info;
    if (!png_image_begin_read_from_file(&image, path.string().c_str())) return info;
    // Must come between the two read calls and before PNG_IMAGE_SIZE, which counts bytes from the
    // format. libpng converts to it, so a palette PNG also arrives as plain RGB.
    image.format = PNG_FORMAT_RGB;
    info.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, info.rgb.data(), 0, nullptr)) return info;
    info.width = image.width;
    info.height = image.height;
    return info;
}

class Outputs : public ScratchDir {
protected:
    // Refreshes 0..count-1: refresh n shows index n everywhere and DAC entry
    // 0 = (n, 2n, 3n) mod 64; the last one is in text mode.
    void Play(CaptureOutputs& out, uint64_t count, int step = 3) {
        // The step is 1-based, hence step - 1 into kSequence. Refresh 0 stands for a screen before
        // any copied frame: loop -1 and copied step 0. From refresh 1 on, the loop is n - 1 and
        // the frame belongs to the step itself. At 70.086 refreshes a second, refresh 1 falls at
        // 14.268 ms and refresh 9 at 128.414 ms.
        for (uint64_t n = 0; n < count; ++n) {
            std::vector<uint8_t> vram(kFrameBytes, static_cast<uint8_t>(n));
            std::vector<uint8_t> dac(768, 0);
            dac[0] = n % 64, dac[1] = 2 * n % 64, dac[2] = 3 * n % 64;
            out.Record({n, n * 1000 / 70.086, vram.data(), dac.data(), n + 1 < count, step,
                        kSequence[step - 1].scene, static_cast<int32_t>(n) - 1, n ? step : 0});
        }
    }
};

TEST_F(Outputs, RawAndPngKeepTheChosenRefreshesAndTheTimelineKeepsAll) {
    CaptureOptions o;
    o.timeline = (dir / "t.tsv").string();
    o.raw = (dir / "show.raw").string();
    o.pngDir = (dir / "png" / "deeper").string();  // made with its parents
    // From 2 in threes up to 9 keeps 2, 5 and 8. The next would be 11, so refresh 9, the text mode
    // one, reaches only the timeline.
    o.from = 2;
    o.to = 9;
    o.every = 3;
    CaptureOutputs out;
    ASSERT_EQ(out.Open(o), "");
    Play(out, 10);
    ASSERT_EQ(out.Close(), "");

    const std::string timeline = ReadAll(o.timeline);
    EXPECT_EQ(timeline.substr(0, timeline.find('\n') + 1), "refresh\ttime_ms\tstep\tscene\tloop\n");
    // The leading newline ties the match to the start of a line, here the one right after the
    // header.
    EXPECT_NE(timeline.find("\n0\t0.000\t3\tDoDxogl\t-1\n1\t14.268\t3\tDoDxogl\t0\n"),
              std::string::npos);
    // The search starts at size - 2 to step over the final newline, so it finds the one that ends
    // the line before the last.
    EXPECT_EQ(timeline.substr(timeline.rfind('\n', timeline.size() - 2) + 1),
              "9\t128.414\t3\tDoDxogl\t8\n");

    // Refreshes 2, 5 and 8: the indices, then the DAC.
    const std::string raw = ReadAll(o.raw);
    ASSERT_EQ(raw.size(), 3 * kRefreshBytes);
    for (int k = 0; k < 3; ++k) {
        // The largest n is 8 and 3 * 8 = 24, so neither the mod 64 in Play nor the sign of char
        // changes these comparisons.
        const uint8_t n = static_cast<uint8_t>(2 + 3 * k);
        const char* r = raw.data() + k * kRefreshBytes;
        EXPECT_EQ(std::string(r, 64000), std::string(64000, static_cast<char>(n)));
        EXPECT_EQ(r[64000], n);
        EXPECT_EQ(r[64001], 2 * n);
        EXPECT_EQ(r[64002], 3 * n);
        EXPECT_EQ(std::string(r + 64003, 765), std::string(765, '\0'));
    }

    std::set<std::string> names;
    // A folder is listed in no fixed order; the set makes the comparison independent of it and
    // also catches any extra file.
    for (const auto& e : fs::directory_iterator(o.pngDir)) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"000002.png", "000005.png", "000008.png"}));
    const PngInfo png = ReadPng(fs::path(o.pngDir) / "000005.png");
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    ASSERT_FALSE(png.rgb.empty());
    EXPECT_EQ(png.rgb[0], 0);  // DAC entry 5 is black; entry 0 would be (5, 10, 15)
}

// All pixels have index 7, whose colour sits at DAC bytes 21 to 23. The 6-bit levels widen as v *
// 4 + v / 16: 63 gives 252 + 3 = 255, 32 gives 128 + 2 = 130, and 1 gives 4. Scale 2 doubles 320
// by 240, the 4:3 shape, and not 320 by 200, hence 480 rows.
TEST_F(Outputs, APngCarriesTheDacWidenedAndScaledToTheMonitorShape) {
    CaptureOptions o;
    o.pngDir = dir.string();
    o.scale = 2;
    o.to = 0;
    CaptureOutputs out;
    ASSERT_EQ(out.Open(o), "");
    std::vector<uint8_t> vram(kFrameBytes, 7);
    std::vector<uint8_t> dac(768, 0);
    dac[21] = 63, dac[22] = 32, dac[23] = 1;
    out.Record({0, 0.0, vram.data(), dac.data(), true, 1, "DoTitre", 0, 1});
    ASSERT_EQ(out.Close(), "");
    const PngInfo png = ReadPng(dir / "000000.png");
    EXPECT_EQ(png.width, 640u);
    EXPECT_EQ(png.height, 480u);
    ASSERT_EQ(png.rgb.size(), 640u * 480 * 3);
    EXPECT_EQ(png.rgb[0], 255);
    EXPECT_EQ(png.rgb[1], 130);
    EXPECT_EQ(png.rgb[2], 4);
}

// Refresh 4 carries index 4 and the colour (4, 8, 12), so the zeros can come only from its text
// mode flag. The exact length also shows that refreshes 0 to 3 were left out.
TEST_F(Outputs, ARefreshInTextModeIsWrittenBlack) {
    CaptureOptions o;
    o.raw = (dir / "show.raw").string();
    o.from = 4;
    CaptureOutputs out;
    ASSERT_EQ(out.Open(o), "");
    Play(out, 5, kStepCount);  // refresh 4, the last, is in text mode
    ASSERT_EQ(out.Close(), "");
    EXPECT_EQ(ReadAll(o.raw), std::string(kRefreshBytes, '\0'));
}

TEST_F(Outputs, TheyAreCompleteAtToUnlessTheTimelineWantsEveryRefreshOrOnceAWriteFailed) {
    struct Case {
        bool timeline;
        uint64_t to;
        uint64_t played;  // refreshes 0..played-1
        const char* raw;  // in dir, or an absolute path
        bool complete;
    };
    // Played 4 ends at refresh 3, one short of to; played 5 reaches it. A timeline keeps the
    // capture going beyond to, and a to of UINT64_MAX is never reached, so in the last row only
    // the failed write can make it complete.
    const Case cases[] = {
        {false, 4, 4, "show.raw", false},
        {false, 4, 5, "show.raw", true},
        {true, 4, 10, "show.raw", false},
        {false, UINT64_MAX, 10, "show.raw", false},
        // 200 refreshes overflow the raw file's buffer: the write fails.
        {true, UINT64_MAX, 200, "/dev/full", true},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        // Joining an absolute path to dir replaces dir, so "/dev/full" stays as it is.
        o.raw = (dir / c.raw).string();
        if (c.timeline) o.timeline = (dir / "t.tsv").string();
        o.to = c.to;
        CaptureOutputs out;
        ASSERT_EQ(out.Open(o), "");
        Play(out, c.played);
        EXPECT_EQ(out.Complete(), c.complete) << c.timeline << " " << c.to << " " << c.played;
    }
}

// The last field, the step that copied the frame, decides the step and scene columns; 0 falls back
// to the step in progress. At refresh 9000 the farewell is running, yet the line says 17 and
// DoScroll. The farewell is written as a word, not a number, and text mode changes nothing. Times
// are rounded to three decimals: 5721.4684 becomes 5721.468.
TEST(Timeline, ARefreshIsFiledUnderTheStepThatCopiedTheFrameOnScreen) {
    std::vector<uint8_t> frame(kFrameBytes), dac(768);
    struct Case {
        RefreshRecord record;
        const char* line;
    };
    const Case cases[] = {
        // Nothing copied yet: the step in progress.
        {{0, 0.0, frame.data(), dac.data(), true, 1, "DoTitre", -1, 0},
         "0\t0.000\t1\tDoTitre\t-1\n"},
        // Step 1's last frame, still up while step 2 composes its first.
        {{400, 5707.2, frame.data(), dac.data(), true, 2, "DoMot3D", 399, 1},
         "400\t5707.200\t1\tDoTitre\t399\n"},
        {{401, 5721.4684, frame.data(), dac.data(), true, 2, "DoMot3D", 0, 2},
         "401\t5721.468\t2\tDoMot3D\t0\n"},
        {{9000, 128413.66321, frame.data(), dac.data(), true, kFarewellStep, "Farewell", 649, 17},
         "9000\t128413.663\t17\tDoScroll\t649\n"},
        {{9001, 128427.9, frame.data(), dac.data(), true, kFarewellStep, "Farewell", -1,
          kFarewellStep},
         "9001\t128427.900\tfarewell\tFarewell\t-1\n"},
        {{9050, 129127.0, frame.data(), dac.data(), false, kFarewellStep, "Farewell", -1,
          kFarewellStep},
         "9050\t129127.000\tfarewell\tFarewell\t-1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(TimelineLine(c.record), c.line);
}

TEST_F(Outputs, AnOutputThatCannotBeOpenedIsNamed) {
    const std::string missing = (dir / "no" / "t.tsv").string();
    std::ofstream(dir / "plain") << "x";
    struct Case {
        CaptureOptions options;
        std::string message;
    };
    std::vector<Case> cases(4);
    cases[0].options.timeline = missing;
    cases[0].message = "cannot open the timeline file '" + missing + "': No such file or directory";
    cases[1].options.raw = dir.string();
    cases[1].message = "cannot open the raw file '" + dir.string() + "': Is a directory";
    cases[2].options.pngDir = (dir / "plain").string();
    // Ends before the system's reason, which is left open here; the loop compares only as many
    // characters as the message has.
    cases[2].message = "cannot make the PNG folder '" + (dir / "plain").string() + "': ";
    cases[3].options.video = (dir / "no" / "show.mp4").string();
    cases[3].message =
        "cannot write the video '" + cases[3].options.video + "': No such file or directory";
    for (const Case& c : cases) {
        CaptureOutputs out;
        const std::string why = out.Open(c.options);
        EXPECT_EQ(why.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(why.empty());
        // The tool prints the reason as a single line, so it must not contain a newline.
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
}

TEST(Stats, TheTableHasARowPerStepThenTheShowAndTheTimes) {
    // Indexed by step number, so slot 0 is the time before step 1 and the farewell has the last
    // slot. Slots not set here stay at zero.
    std::vector<StepStats> stats(kFarewellStep + 1);
    stats[1] = {400, 401, 1234.5, 9.25};
    stats[2] = {550, 550, 100.0, 12.5};
    stats[kFarewellStep] = {1, 50, 0.5, 0.5};
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    WriteStats(out, stats, 14000.0, 700.0);
    // The stream must be closed before text and size are read, as only a flush or close brings
    // them up to date. The buffer is then the caller's to free.
    std::fclose(out);
    const std::string table(text, size);
    std::free(text);
    EXPECT_NE(
        table.find("\n1         DoTitre           400        401       1234.5         9.25\n"),
        std::string::npos)
        << table;
    // A step that never ran still has its row, with zeros.
    EXPECT_NE(table.find("\n18        DoBt                0          0"), std::string::npos);
    EXPECT_NE(table.find("\nfarewell  Farewell            1         50"), std::string::npos);
    // The show's row adds up the first three columns and takes the largest of the fourth: 400 +
    // 550 + 1 = 951, 401 + 550 + 50 = 1001, 1234.5 + 100.0 + 0.5 = 1335.0, and 12.50 from step 2.
    // Below it, 14000 / 700 gives 20.0 times real time.
    EXPECT_NE(
        table.find("\nshow                        951       1001       1335.0        12.50\n"),
        std::string::npos)
        << table;
    EXPECT_NE(table.find("\nsimulated 14000.0 ms, wall 700.0 ms: 20.0 times real time\n"),
              std::string::npos);
    EXPECT_EQ(table.find("start"), std::string::npos);  // nothing ran before step 1
}

}  // namespace
}  // namespace quexal
