// SdlWindow::Run on a virtual X server of the test's own (Xvfb), which it
// starts on the first free display number; skipped where Xvfb is missing, and
// the tests that look at the window or press its keys where the X tools
// they use are missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_window.h"
#include "picture/png_frame.h"
#include "sequence/quexal.h"
#include "window_fixture.h"
#include "window_xvfb.h"

// Under LeakSanitizer: the X, D-Bus and GL libraries that SDL loads keep
// allocations to the end, some in libraries already unloaded that no
// suppression can name; this program's leaks go unchecked. The demo's own are
// checked by the headless tests.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace quexal {
namespace {

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_EQ(display_.Start(), "");
    }
    static std::unique_ptr<SdlWindow> OpenWindow(
        SdlWindow::Scaling scaling = SdlWindow::Scaling::kChosen) {
        std::string error;
        auto window = SdlWindow::Open(error, scaling);
        EXPECT_NE(window, nullptr) << error;
        return window;
    }
    VirtualDisplay display_;
};

TEST_F(WindowRun, ClosingTheWindowEndsAPlainCallOfTheShowNormally) {
    const auto window = OpenWindow();
    ASSERT_NE(window, nullptr);
    // A termination signal is the same quit request to SDL as closing the
    // window. Were ShowClosed to leave Run, the program would terminate here.
    using Clock = std::chrono::steady_clock;
    Clock::time_point asked;
    std::thread viewer([&asked] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        asked = Clock::now();
        kill(getpid(), SIGTERM);
    });
    const int result = window->Run([](Platform& platform) { return Quexal(platform, 5); });
    const auto ended = Clock::now();
    viewer.join();
    EXPECT_EQ(result, 0);
    // The close came during the sequence, and the show did not play on.
    EXPECT_GE(Progress.step, 1);
    EXPECT_LE(Progress.step, kStepCount);
    EXPECT_LT(ended - asked, std::chrono::seconds(10));
}

TEST_F(WindowRun, GivesBackWhatTheShowReturnsOrThrows) {
    // One window at a time: each ends SDL when it goes.
    {
        const auto window = OpenWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Run([](Platform&) { return 3; }), 3);
    }
    {
        const auto window = OpenWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_THROW(window->Run([](Platform&) -> int { throw std::runtime_error("broken"); }),
                     std::runtime_error);
    }
}

namespace fs = std::filesystem;

// The fixture shown by a show that then runs body(platform).
template <typename Body>
std::function<int(Platform&)> ShowFixture(const WindowFixture& f, Body body) {
    return [&f, body](Platform& platform) {
        platform.Attach(f.vram.data(), f.dac.data());
        platform.SetGraphicsMode(true);
        platform.FrameCopied(-1);
        body(platform);
        return 0;
    };
}

TEST_F(WindowRun, BothWaysOfScalingShowTheSamePictureAtEachSize) {
    for (const char* tool : {"xwd", "convert", "xdotool"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    const WindowFixture f;
    struct SizeCase {
        int width, height;
    };
    const SizeCase sizes[] = {{960, 720}, {1000, 700}};  // as opened, then bars beside
    struct ScalingCase {
        SdlWindow::Scaling scaling;
        const char* name;
        int tolerance;  // the renderer's smoothing rounds its own way
    };
    const ScalingCase scalings[] = {{SdlWindow::Scaling::kRenderer, "renderer", 2},
                                    {SdlWindow::Scaling::kProcessor, "processor", 0}};
    for (const ScalingCase& c : scalings) {
        const auto window = OpenWindow(c.scaling);
        ASSERT_NE(window, nullptr);
        std::vector<Difference> seen;
        window->Run(ShowFixture(f, [&](Platform& platform) {
            for (const SizeCase& size : sizes) {
                const std::string wxh =
                    std::to_string(size.width) + "x" + std::to_string(size.height);
                if (size.width != 960 || size.height != 720) {
                    // All of it on the screen, where the X server keeps its pixels.
                    std::string resize =
                        "xdotool search --name '^QUEXAL$' windowmove 0 0 windowsize ";
                    resize += std::to_string(size.width);
                    resize += " ";
                    resize += std::to_string(size.height);
                    resize += " >/dev/null 2>&1";
                    EXPECT_EQ(std::system(resize.c_str()), 0);
                }
                // Until the window shows the picture, for at most 10 s.
                Difference d{256, 1, "never grabbed"};
                std::vector<uint8_t> rgb;
                for (int tries = 0; tries < 50 && d.beyond > 0; ++tries) {
                    platform.Wait(200);
                    rgb = GrabWindow(size.width, size.height);
                    if (!rgb.empty())
                        d = CompareWithScaler(rgb, size.width, size.height, f, c.tolerance);
                }
                std::string look = "window-";
                look += c.name;
                look += "-";
                look += wxh;
                Look(rgb, size.width, size.height, look);
                seen.push_back(d);
            }
        }));
        ASSERT_EQ(seen.size(), std::size(sizes)) << c.name;
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].beyond, 0) << c.name << " at " << sizes[i].width << "x"
                                         << sizes[i].height << ": first at " << seen[i].first;
            EXPECT_LE(seen[i].largest, c.tolerance) << c.name;
        }
    }
}

TEST_F(WindowRun, TheMonitorsLookMatchesItsReferenceAndCTogglesItWithoutReachingTheDemo) {
    for (const char* tool : {"xwd", "convert", "xdotool"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    const WindowFixture f;
    struct SizeCase {
        int width, height;
    };
    // Too few rows for the lines, then the largest the virtual screen holds
    // with bars: 4.8 rows a picture row, lines at 40 %.
    const SizeCase sizes[] = {{960, 720}, {1280, 1000}};
    struct ScalingCase {
        SdlWindow::Scaling scaling;
        const char* name;
        int tolerance;  // the GPU rounds its blends and its smoothing its own way
    };
    const ScalingCase scalings[] = {{SdlWindow::Scaling::kRenderer, "renderer", 2},
                                    {SdlWindow::Scaling::kProcessor, "processor", 0}};
    // Until the window shows what compare accepts, for at most 10 s.
    const auto until = [](Platform& platform, int width, int height, auto compare) {
        Difference d{256, 1, "never grabbed"};
        std::vector<uint8_t> rgb;
        for (int tries = 0; tries < 50 && d.beyond > 0; ++tries) {
            platform.Wait(200);
            rgb = GrabWindow(width, height);
            if (!rgb.empty()) d = compare(rgb);
        }
        return std::make_pair(d, rgb);
    };
    for (const ScalingCase& c : scalings) {
        SCOPED_TRACE(c.name);
        const auto window = OpenWindow(c.scaling);
        ASSERT_NE(window, nullptr);
        window->ShowCrt(true);
        std::vector<Difference> looks, toggled;
        std::vector<uint8_t> keys;
        window->Run(ShowFixture(f, [&](Platform& platform) {
            bool on = true;
            for (const SizeCase& size : sizes) {
                // All of it on the screen, where the X server keeps its pixels.
                std::string resize = "xdotool search --name '^QUEXAL$' windowmove 0 0 windowsize ";
                resize += std::to_string(size.width) + " " + std::to_string(size.height);
                resize += " >/dev/null 2>&1";
                EXPECT_EQ(std::system(resize.c_str()), 0);
                for (int press = 0; press < 2; ++press) {
                    const auto [d, rgb] = until(
                        platform, size.width, size.height, [&](const std::vector<uint8_t>& got) {
                            return CompareWithScaler(got, size.width, size.height, f, c.tolerance,
                                                     on);
                        });
                    Look(rgb, size.width, size.height,
                         std::string("window-crt-") + c.name + "-" + std::to_string(size.width) +
                             (on ? "-on" : "-off"));
                    (press == 0 ? looks : toggled).push_back(d);
                    // C, then Shift+C: each toggles.
                    std::system(press == 0 ? "xdotool search --name '^QUEXAL$' windowfocus "
                                             "key c >/dev/null 2>&1"
                                           : "xdotool search --name '^QUEXAL$' windowfocus "
                                             "key shift+c >/dev/null 2>&1");
                    on = !on;
                }
            }
            platform.Wait(300);
            while (platform.KeyWaiting()) keys.push_back(platform.TakeKey());
        }));
        ASSERT_EQ(looks.size(), std::size(sizes));
        ASSERT_EQ(toggled.size(), std::size(sizes));
        for (size_t i = 0; i < looks.size(); ++i) {
            EXPECT_EQ(looks[i].beyond, 0) << "with the look at " << sizes[i].width << ": first at "
                                          << looks[i].first << ", largest " << looks[i].largest;
            EXPECT_EQ(toggled[i].beyond, 0)
                << "toggled off at " << sizes[i].width << ": first at " << toggled[i].first;
        }
        EXPECT_EQ(keys, std::vector<uint8_t>{});
    }
}

TEST_F(WindowRun, AFewChangedRowsOrOnlyTheColoursShowAsAWholeNewFrameWould) {
    for (const char* tool : {"xwd", "convert"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    // The renderer's way, which sends the texture only the rows that changed,
    // and the processor's with the monitor's look, which draws only them.
    struct WayCase {
        SdlWindow::Scaling scaling;
        bool crt;
        const char* name;
        int tolerance;
    };
    const WayCase ways[] = {{SdlWindow::Scaling::kRenderer, false, "renderer", 2},
                            {SdlWindow::Scaling::kProcessor, true, "processor, the look", 0}};
    WindowFixture f;
    struct Change {
        const char* what;
        void (*apply)(WindowFixture&);
    };
    const Change changes[] = {
        {"first row", [](WindowFixture& g) { g.vram[5] ^= 0x55; }},
        {"rows 60 to 71",
         [](WindowFixture& g) {
             for (int i = 60 * 320; i < 72 * 320; ++i) g.vram[i] = static_cast<uint8_t>(~g.vram[i]);
         }},
        {"last row", [](WindowFixture& g) { g.vram[199 * 320 + 319] ^= 0x0F; }},
        {"a pixel of rows 0 and 199",
         [](WindowFixture& g) {
             g.vram[0] ^= 1;
             g.vram[63999] ^= 1;
         }},
        // Changes that span every row hand the window the whole frame at
        // once; the next must still bring what the one before changed.
        {"a pixel of rows 0, 100 and 199",
         [](WindowFixture& g) {
             g.vram[1] ^= 2;
             g.vram[100 * 320 + 160] ^= 0x33;
             g.vram[63998] ^= 2;
         }},
        {"a pixel of rows 0 and 199 again",
         [](WindowFixture& g) {
             g.vram[2] ^= 4;
             g.vram[63997] ^= 4;
         }},
        {"the DAC alone",
         [](WindowFixture& g) {
             for (uint8_t& c : g.dac) c = static_cast<uint8_t>((c + 21) & 63);
         }},
    };
    for (const WayCase& way : ways) {
        SCOPED_TRACE(way.name);
        const auto window = OpenWindow(way.scaling);
        ASSERT_NE(window, nullptr);
        window->ShowCrt(way.crt);
        std::vector<Difference> seen;
        window->Run(ShowFixture(f, [&](Platform& platform) {
            for (const Change& c : changes) {
                c.apply(f);
                platform.FrameCopied(-1);
                Difference d{256, 1, "never grabbed"};
                std::vector<uint8_t> rgb;
                for (int tries = 0; tries < 50 && d.beyond > 0; ++tries) {
                    platform.Wait(100);
                    rgb = GrabWindow(960, 720);
                    if (!rgb.empty())
                        d = CompareWithScaler(rgb, 960, 720, f, way.tolerance, way.crt);
                }
                seen.push_back(d);
            }
        }));
        ASSERT_EQ(seen.size(), std::size(changes));
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].beyond, 0) << changes[i].what << ": first at " << seen[i].first;
    }
}

TEST_F(WindowRun, ScreenshotKeysSaveWhatTheWindowShowsAndNeverReachTheDemo) {
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    const WindowFixture f;
    const fs::path dir =
        fs::temp_directory_path() / ("quexal_window_screenshots_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "quexal-0006.png") << "an earlier one";
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    std::vector<uint8_t> keys;
    {
        const auto window = OpenWindow();
        ASSERT_NE(window, nullptr);
        window->Run(ShowFixture(f, [&keys](Platform& platform) {
            platform.Wait(300);  // the window draws the frame meanwhile
            std::system(
                "xdotool search --sync --name '^QUEXAL$' windowfocus key F12 a Print F10 "
                ">/dev/null 2>&1");
            // Every key has come once F10 has, the screenshots being taken on
            // the way; a stray code would come with them.
            const uint64_t giveUp = platform.RefreshCount() + 700;
            while ((keys.empty() || keys.back() != 0xC4) && platform.RefreshCount() < giveUp) {
                while (platform.KeyWaiting()) keys.push_back(platform.TakeKey());
                platform.WaitForRefresh();
            }
            platform.Wait(100);
            while (platform.KeyWaiting()) keys.push_back(platform.TakeKey());
        }));
    }
    fs::current_path(was);
    EXPECT_EQ(keys, (std::vector<uint8_t>{'a', 0xC4}));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"quexal-0006.png", "quexal-0007.png",
                                            "quexal-0007-320x200.png", "quexal-0008.png",
                                            "quexal-0008-320x200.png"}));

    const PngRead frame = ReadPng(dir / "quexal-0007-320x200.png");
    ASSERT_TRUE(frame.ok);
    ASSERT_EQ(frame.rows.size(), 200u);
    EXPECT_EQ(frame.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_TRUE(frame.hasPhys);
    for (int y = 0; y < 200; ++y)
        EXPECT_EQ(frame.rows[y],
                  std::vector<uint8_t>(f.vram.begin() + y * 320, f.vram.begin() + (y + 1) * 320))
            << "row " << y;
    ASSERT_EQ(frame.palette.size(), 256u);
    EXPECT_EQ(frame.palette[255].blue, WidenDac(f.dac[255 * 3 + 2]));

    const PngRead picture = ReadPng(dir / "quexal-0008.png");
    ASSERT_TRUE(picture.ok);
    EXPECT_EQ(picture.width, 1600u);
    ASSERT_EQ(picture.rows.size(), 1200u);
    int wrong = 0;
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
            const uint32_t want = f.Colour(x / 5, y / 6);
            const uint8_t* got = picture.rows[y].data() + x * 3;
            for (int ch = 0; ch < 3; ++ch)
                if (got[ch] != (want >> ch * 8 & 255) && ++wrong <= 5)
                    ADD_FAILURE() << "picture pixel (" << x << ", " << y << ") channel " << ch;
        }
    }
    EXPECT_EQ(wrong, 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quexal
