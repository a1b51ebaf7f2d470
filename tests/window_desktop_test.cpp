// The window as a desktop program, on a virtual X server with a window
// manager (openbox): the cursor hides once the mouse stands still over it and
// shows again when it moves; F11 and a double-click toggle full screen as
// Alt+Enter does, and none of them reaches the demo. Skipped where Xvfb,
// xdotool or openbox is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_window.h"
#include "window_fixture.h"
#include "window_viewer.h"
#include "window_xvfb.h"

namespace quexal {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

template <typename Condition>
bool WaitFor(Condition condition, milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

constexpr Viewer::Size kWindowed{960, 720};
constexpr Viewer::Size kFullScreen{1280, 1024};  // the virtual screen's

class WindowDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "openbox"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_EQ(display_.Start(), "");
        viewer_ = std::make_unique<Viewer>();
        ASSERT_TRUE(viewer_->Connected());
        ASSERT_EQ(manager_.Start([this] { return viewer_->WindowManagerRuns(); }), "");
        std::string error;
        window_ = SdlWindow::Open(error);
        ASSERT_NE(window_, nullptr) << error;
    }

    // Runs act in the demo's thread while the window shows the fixture; the
    // keys that reached the demo meanwhile are returned.
    template <typename Act>
    std::vector<uint8_t> Play(Act act) {
        std::vector<uint8_t> keys;
        window_->Run([&](Platform& platform) {
            platform.Attach(fixture_.vram.data(), fixture_.dac.data());
            platform.SetGraphicsMode(true);
            platform.FrameCopied(-1);
            const unsigned long w = Viewer::Find();
            EXPECT_NE(w, 0u);
            if (w != 0) act(w);
            while (platform.KeyWaiting()) keys.push_back(platform.TakeKey());
            return 0;
        });
        return keys;
    }

    VirtualDisplay display_;
    std::unique_ptr<Viewer> viewer_;
    WindowManager manager_;
    std::unique_ptr<SdlWindow> window_;
    WindowFixture fixture_;
};

TEST_F(WindowDesktop, TheCursorHidesAfterTwoStillSecondsAndShowsAgainWhenTheMouseMoves) {
    Viewer& x = *viewer_;
    std::vector<double> hiddenAfter;  // seconds from the last movement
    bool shownAgain = false;
    Play([&](unsigned long w) {
        const std::string id = std::to_string(w);
        // In a window, then on the full screen.
        for (const char* toggle : {"", "key F11"}) {
            if (*toggle) {
                Shell("xdotool windowfocus --sync " + id + " " + toggle);
                EXPECT_TRUE(
                    WaitFor([&] { return x.SizeOf(w) == kFullScreen; }, milliseconds(5000)));
            }
            Shell("xdotool mousemove --window " + id + " 400 300");
            const auto moved = Clock::now();
            EXPECT_TRUE(WaitFor([&] { return x.CursorVisible(); }, milliseconds(1000)))
                << "no cursor over the window after a movement";
            const bool hid = WaitFor([&] { return !x.CursorVisible(); }, milliseconds(6000));
            hiddenAfter.push_back(hid ? std::chrono::duration<double>(Clock::now() - moved).count()
                                      : -1);
            // Moved by a pixel: shown again within a refresh or two.
            Shell("xdotool mousemove_relative 1 1");
            shownAgain = WaitFor([&] { return x.CursorVisible(); }, milliseconds(300));
            EXPECT_TRUE(shownAgain) << "the cursor stayed hidden after a movement";
        }
    });
    ASSERT_EQ(hiddenAfter.size(), 2u);
    for (const double seconds : hiddenAfter) {
        EXPECT_GE(seconds, 1.95) << "the cursor hid too early";
        EXPECT_LE(seconds, 2.5) << "the cursor hid late, or never (-1)";
    }
}

TEST_F(WindowDesktop, F11AndADoubleClickToggleFullScreenAsAltEnterDoesAndReachNoDemo) {
    Viewer& x = *viewer_;
    struct Step {
        const char* what;
        const char* xdotool;  // after "xdotool"
        Viewer::Size then;
    };
    // xdotool's clicks come 100 ms apart within a double-click, 1 s apart
    // between two single clicks.
    const Step steps[] = {
        {"F11", "key F11", kFullScreen},
        {"F11 again", "key F11", kWindowed},
        {"a double-click", "click --repeat 2 --delay 100 1", kFullScreen},
        {"a double-click again", "click --repeat 2 --delay 100 1", kWindowed},
        {"two single clicks", "click --repeat 2 --delay 1000 1", kWindowed},
        {"a right double-click", "click --repeat 2 --delay 100 3", kWindowed},
        {"Alt+Enter", "key alt+Return", kFullScreen},
        {"F11 after Alt+Enter", "key F11", kWindowed},
        {"F11, then a double-click", "key F11 sleep 1 click --repeat 2 --delay 100 1", kWindowed},
    };
    std::vector<std::pair<std::string, Viewer::Size>> seen;
    const auto keys = Play([&](unsigned long w) {
        const std::string id = std::to_string(w);
        EXPECT_TRUE(WaitFor([&] { return x.SizeOf(w) == kWindowed; }, milliseconds(5000)));
        for (const Step& s : steps) {
            Shell("xdotool windowfocus --sync " + id + " mousemove --window " + id +
                  " 300 200 sleep 0.3 " + s.xdotool);
            WaitFor([&] { return x.SizeOf(w) == s.then; }, milliseconds(3000));
            // A size that was to stay the same is looked at once more, later.
            std::this_thread::sleep_for(milliseconds(600));
            seen.emplace_back(s.what, x.SizeOf(w));
        }
        Shell("xdotool key q");
        std::this_thread::sleep_for(milliseconds(300));
    });
    ASSERT_EQ(seen.size(), std::size(steps));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].second, steps[i].then)
            << "after " << seen[i].first << ": " << seen[i].second.width << " x "
            << seen[i].second.height;
    }
    // Only the last key typed is the demo's.
    EXPECT_EQ(keys, std::vector<uint8_t>{'q'});
}

}  // namespace
}  // namespace quexal
