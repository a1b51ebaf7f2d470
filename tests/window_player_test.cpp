// The player's keys on a real window (Xvfb, pressed with xdotool): paused,
// stepped and sought, the window shows the frame that a capture with the
// same seed shows at that refresh, as its screenshots (F12) record it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "backends/headless/headless.h"
#include "backends/sdl/sdl_window.h"
#include "player/seekable_show.h"
#include "sequence/quexal.h"
#include "window_fixture.h"
#include "window_xvfb.h"

// LeakSanitizer stays off for the X libraries, as window_run_test.cpp says.

namespace quexal {
namespace {

namespace fs = std::filesystem;

struct Frame {
    std::vector<uint8_t> vram;
    std::array<uint8_t, 768> dac{};
};

// The capture's frames at these refreshes, as a screenshot saves them: text
// mode black.
std::map<uint64_t, Frame> CaptureFrames(uint32_t seed, const std::vector<uint64_t>& refreshes) {
    std::map<uint64_t, Frame> frames;
    HeadlessDisplay display({}, [&](const RefreshRecord& r) {
        for (const uint64_t want : refreshes) {
            if (r.refresh != want) continue;
            Frame f{std::vector<uint8_t>(64000, 0), {}};
            if (r.graphics) {
                f.vram.assign(r.vram, r.vram + 64000);
                std::copy(r.dac, r.dac + 768, f.dac.begin());
            }
            frames[want] = f;
        }
    });
    Quexal(display, seed);
    display.Finish();
    return frames;
}

TEST(WindowPlayer, PauseStepAndSeekShowTheCapturesFrames) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    VirtualDisplay display;
    ASSERT_EQ(display.Start(), "");

    // Started in a step, paused within it: Page Down goes to the next step's start.
    constexpr uint32_t kSeed = 1;
    const ShowOutline outline = OutlineShow(kSeed, {});
    const uint64_t start = *outline.stepStarts[2] + 100;
    const uint64_t next = *outline.stepStarts[3];
    ASSERT_GT(next, start + 140);  // two seconds of play and more
    ASSERT_GT(next, kSeekSpanRefreshes);
    const uint64_t back = next - 1 - kSeekSpanRefreshes;  // Left from next - 1
    // What each screenshot must show, in the order taken.
    const std::vector<uint64_t> shots = {next, next + 1, next, next - 1, back, 0};
    const std::map<uint64_t, Frame> want = CaptureFrames(kSeed, shots);

    const fs::path dir =
        fs::temp_directory_path() / ("quexal_window_player_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    {
        std::string error;
        const auto window = SdlWindow::Open(error);
        ASSERT_NE(window, nullptr) << error;
        SeekableShow show(*window, kSeed, ShowTime::AtRefresh(start));
        // Each seek replays the show (well under a second), then a screenshot.
        std::thread viewer([] {
            std::system(
                "xdotool search --sync --name '^QUEXAL' windowfocus sleep 0.5 key p sleep 0.5 "
                "key Next sleep 1 key F12 sleep 0.5 key period sleep 1 key F12 sleep 0.5 "
                "key comma sleep 1 key F12 sleep 0.5 key comma sleep 1 key F12 sleep 0.5 "
                "key Left sleep 1 key F12 sleep 0.5 key Home sleep 1 key F12 sleep 0.5 "
                "key p key Escape >/dev/null 2>&1");
        });
        EXPECT_EQ(window->Run([&show](Platform&) { return show.Play(); }), 0);
        viewer.join();
        // The player's keys never reached the demo: only the Escape did.
        ASSERT_EQ(show.History().size(), 1u);
        EXPECT_EQ(show.History()[0].code, 27);
    }
    fs::current_path(was);
    for (size_t i = 0; i < shots.size(); ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "quexal-%04zu-320x200.png", i + 1);
        SCOPED_TRACE(std::string(name) + ", refresh " + std::to_string(shots[i]));
        const PngRead png = ReadPng(dir / name);
        ASSERT_TRUE(png.ok);
        ASSERT_EQ(png.rows.size(), 200u);
        const Frame& f = want.at(shots[i]);
        int wrongRows = 0;
        for (int y = 0; y < 200; ++y)
            if (png.rows[y] !=
                std::vector<uint8_t>(f.vram.begin() + y * 320, f.vram.begin() + (y + 1) * 320))
                ++wrongRows;
        EXPECT_EQ(wrongRows, 0);
        ASSERT_EQ(png.palette.size(), 256u);
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(png.palette[c].red, WidenDac(f.dac[c * 3])) << "colour " << c;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quexal
