// The window's whole life on a virtual X server, with the real show: closed in
// every step, hidden and shown again, resized, refocused and sent to full
// screen and back in storms. Skipped where Xvfb or xdotool is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_window.h"
#include "sequence/quexal.h"
#include "window_fixture.h"
#include "window_viewer.h"
#include "window_xvfb.h"

// Under LeakSanitizer: see window_run_test.cpp. The window program's leaks are
// checked under valgrind (window_under_valgrind.sh).

namespace quexal {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What the show has reached, for the viewer's thread to see: the platform
// calls pass through to the window.
class Watched final : public Platform {
public:
    explicit Watched(Platform& inner) : inner_(inner) {}
    std::atomic<int> step{0};
    std::atomic<uint64_t> refreshes{0};  // returns of WaitForRefresh

    void Attach(const uint8_t* vram, const uint8_t* dac) override { inner_.Attach(vram, dac); }
    void SetGraphicsMode(bool on) override { inner_.SetGraphicsMode(on); }
    uint64_t RefreshCount() override { return inner_.RefreshCount(); }
    void WaitForRefresh() override {
        inner_.WaitForRefresh();
        ++refreshes;
    }
    void StepBegins(int s, const char* scene) override {
        inner_.StepBegins(s, scene);
        step = s;
    }
    void FrameCopied(int32_t loop) override { inner_.FrameCopied(loop); }
    bool KeyWaiting() override { return inner_.KeyWaiting(); }
    uint8_t TakeKey() override { return inner_.TakeKey(); }
    void Wait(uint32_t ms) override { inner_.Wait(ms); }

private:
    Platform& inner_;
};

// Polls condition every 2 ms for at most limit; true once it holds.
template <typename Condition>
bool WaitFor(Condition condition, milliseconds limit = milliseconds(10'000)) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string Id(unsigned long w) { return std::to_string(w); }

// Ends the show the way a termination signal does (SDL takes it for a quit)
// unless the viewer's thread got as far as closing the window: a failed
// assertion there returns early, and the show would otherwise play on.
struct EndsTheShow {
    bool closed = false;
    ~EndsTheShow() {
        if (!closed) kill(getpid(), SIGTERM);
    }
};

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class WindowLife : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        ASSERT_EQ(display_.Start(), "");
    }
    static std::unique_ptr<SdlWindow> OpenWindow() {
        std::string error;
        auto window = SdlWindow::Open(error);
        EXPECT_NE(window, nullptr) << error;
        return window;
    }
    VirtualDisplay display_;
};

TEST_F(WindowLife, ClosedInEveryStepTheShowEndsWithinATenthOfASecond) {
    std::mt19937 random(11);
    Clock::duration slowest{};
    for (int target = 1; target <= kStepCount; ++target) {
        SCOPED_TRACE("closed in step " + std::to_string(target));
        auto window = OpenWindow();
        ASSERT_NE(window, nullptr);
        int result = -1;
        int closedIn = 0;
        Clock::time_point closedAt;
        // Random moments: the step's first frames, or well inside it.
        const milliseconds delay(std::uniform_int_distribution<int>(0, 400)(random));
        std::unique_ptr<Watched> watched;
        std::atomic<bool> showStarted{false};
        std::thread viewer([&] {
            EndsTheShow guard;
            Viewer x;
            ASSERT_TRUE(x.Connected());
            const unsigned long w = Viewer::Find();
            ASSERT_NE(w, 0u);
            ASSERT_TRUE(WaitFor([&] { return showStarted && watched->step >= 1; }));
            x.Focus(w);
            // Space ends each step until the one wanted begins.
            while (watched->step < target) {
                const int was = watched->step;
                Shell("xdotool key space");
                ASSERT_TRUE(WaitFor([&] { return watched->step != was; }))
                    << "Space did not end step " << was;
            }
            std::this_thread::sleep_for(delay);
            x.Close(w);
            guard.closed = true;
            closedAt = Clock::now();
            closedIn = watched->step;
        });
        result = window->Run([&](Platform& platform) {
            watched = std::make_unique<Watched>(platform);
            showStarted = true;
            return Quexal(*watched, static_cast<uint32_t>(target));
        });
        window.reset();  // the program's end: SDL shut down
        const auto ended = Clock::now();
        viewer.join();
        EXPECT_EQ(result, 0);
        EXPECT_GE(closedIn, target);
        EXPECT_LT(ended - closedAt, milliseconds(100))
            << "ended " << (ended - closedAt) / std::chrono::microseconds(1) << " us after";
        slowest = std::max(slowest, ended - closedAt);
    }
    std::printf("slowest end after a close: %.1f ms\n",
                std::chrono::duration<double, std::milli>(slowest).count());
}

TEST_F(WindowLife, HiddenTheShowStandsStillAndSleepsThenGoesOnWhereItWas) {
    auto window = OpenWindow();
    ASSERT_NE(window, nullptr);
    std::unique_ptr<Watched> watched;
    std::atomic<bool> showStarted{false};
    double hiddenShare = -1;
    uint64_t movedWhileHidden = 0;
    int stepBefore = 0, stepAfter = 0;
    bool resumed = false;
    std::thread viewer([&] {
        EndsTheShow guard;
        Viewer x;
        ASSERT_TRUE(x.Connected());
        const unsigned long w = Viewer::Find();
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(WaitFor([&] { return showStarted && watched->refreshes > 140; }));
        // Unmapped, as a window manager iconifies a window.
        EXPECT_EQ(Shell("xdotool windowunmap --sync " + Id(w)), 0);
        // The show stands still once a refresh's wait has begun.
        uint64_t seen = watched->refreshes;
        ASSERT_TRUE(WaitFor([&] {
            const uint64_t now = watched->refreshes;
            const bool still = now == seen;
            seen = now;
            if (!still) return false;
            std::this_thread::sleep_for(milliseconds(50));
            return watched->refreshes == now;
        }));
        stepBefore = watched->step;
        const uint64_t before = watched->refreshes;
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(milliseconds(2000));
        const double cpu1 = ProcessCpuSeconds();
        const auto t1 = Clock::now();
        hiddenShare = (cpu1 - cpu0) / std::chrono::duration<double>(t1 - t0).count();
        movedWhileHidden = watched->refreshes - before;
        EXPECT_EQ(Shell("xdotool windowmap --sync " + Id(w)), 0);
        resumed = WaitFor([&] { return watched->refreshes > before + 70; });
        stepAfter = watched->step;
        x.Close(w);
        guard.closed = true;
    });
    const int result = window->Run([&](Platform& platform) {
        watched = std::make_unique<Watched>(platform);
        showStarted = true;
        return Quexal(*watched, 3);
    });
    viewer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(movedWhileHidden, 0u);
    // About 1 % of a core at most: the window's thread wakes 4 times a second.
    EXPECT_GE(hiddenShare, 0.0);
    EXPECT_LE(hiddenShare, 0.01);
    std::printf("hidden for 2 s: %.2f %% of a core\n", hiddenShare * 100);
    EXPECT_TRUE(resumed) << "the show did not go on once shown again";
    // The show's clock stood still: 2 s later it is in the same step (the
    // title plays for far longer than the two seconds it had).
    EXPECT_EQ(stepAfter, stepBefore);
}

TEST_F(WindowLife, StormsOfFullScreenResizesAndFocusLeaveTheShowAndItsPictureWhole) {
    for (const char* tool : {"xwd", "convert"})
        if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    const WindowFixture f;
    auto window = OpenWindow();
    ASSERT_NE(window, nullptr);
    struct Check {
        int width, height;
        std::vector<uint8_t> keys;
        uint64_t refreshes;
        Difference picture{256, 1, "never grabbed"};
    };
    std::vector<Check> checks;
    window->Run([&](Platform& platform) {
        platform.Attach(f.vram.data(), f.dac.data());
        platform.SetGraphicsMode(true);
        platform.FrameCopied(-1);
        Viewer x;
        EXPECT_TRUE(x.Connected());
        const unsigned long w = Viewer::Find();
        EXPECT_NE(w, 0u);
        // Each storm runs in a thread of its own while the show's refreshes
        // go on here, then ends with a key typed into the window: once it has
        // come, every event before it has been handled. Then the window shows
        // the picture at its size, for at most 10 s.
        const auto weather = [&](int width, int height, char key, const auto& storm) {
            Check c{width, height, {}, platform.RefreshCount()};
            std::atomic<bool> over{false};
            std::thread t([&] {
                storm();
                x.Focus(w);  // as the viewer clicks into the window again
                EXPECT_EQ(Shell(std::string("xdotool key ") + key), 0);
                over = true;
            });
            while (!over || c.keys.empty() || c.keys.back() != key) {
                platform.WaitForRefresh();
                while (platform.KeyWaiting()) c.keys.push_back(platform.TakeKey());
                if (over && platform.RefreshCount() > c.refreshes + 2000) break;
            }
            t.join();
            c.refreshes = platform.RefreshCount() - c.refreshes;
            std::vector<uint8_t> rgb;
            for (int tries = 0; tries < 50 && c.picture.beyond > 0; ++tries) {
                platform.Wait(200);
                rgb = GrabWindow(width, height);
                if (!rgb.empty()) c.picture = CompareWithScaler(rgb, width, height, f, 2);
            }
            Look(rgb, width, height, "window-after-storm-" + std::string(1, key));
            checks.push_back(c);
        };
        // Alt+Enter 20 times, an even count: in a window again, as opened.
        weather(960, 720, 'a', [&] {
            x.Focus(w);
            std::string toggles = "xdotool key --delay 25";
            for (int i = 0; i < 20; ++i) toggles += " alt+Return";
            EXPECT_EQ(Shell(toggles), 0);
        });
        // Resized back and forth 40 times a second for a second, with the
        // focus taken away and given back between, then a last size.
        weather(1000, 700, 'b', [&] {
            std::string resizes = "xdotool";
            for (int i = 0; i < 20; ++i) {
                resizes += " windowsize " + Id(w) + " 400 300 sleep 0.025";
                resizes += " windowsize " + Id(w) + " 1200 900 sleep 0.025";
            }
            std::thread focus([&] {
                Viewer other;
                for (int i = 0; i < 25; ++i) {
                    other.Focus(0);
                    std::this_thread::sleep_for(milliseconds(20));
                    other.Focus(w);
                    std::this_thread::sleep_for(milliseconds(20));
                }
            });
            EXPECT_EQ(Shell(resizes), 0);
            focus.join();
            EXPECT_EQ(Shell("xdotool windowsize --sync " + Id(w) + " 1000 700"), 0);
        });
        return 0;
    });
    ASSERT_EQ(checks.size(), 2u);
    for (const Check& c : checks) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(c.picture.beyond, 0) << "first at " << c.picture.first;
        EXPECT_LE(c.picture.largest, 2);
        // Alt+Enter never reaches the demo; the key typed after each storm does.
        ASSERT_FALSE(c.keys.empty());
        EXPECT_EQ(c.keys, std::vector<uint8_t>{c.keys.back()});
        // The refreshes kept their pace while the storm blew (a second or more).
        EXPECT_GT(c.refreshes, 60u);
    }
}

// The child's part of the test below, run only in the copy of this program
// that the test starts: a show held in a call to the system that never
// returns (opening a named pipe that no one writes to).
TEST(WindowHeld, ShowHeldInASystemCall) {
    const char* fifo = std::getenv("QUEXAL_HELD_SHOW_FIFO");
    if (!fifo) GTEST_SKIP() << "run by WindowLife.AShowHeldInACallToTheSystemStillEnds";
    std::string error;
    auto window = SdlWindow::Open(error);
    if (!window) _exit(3);
    window->Run([fifo](Platform&) {
        const int fd = open(fifo, O_RDONLY);
        if (fd >= 0) close(fd);
        return 0;
    });
    _exit(4);  // not reached: the window ends the program itself
}

// Closing and SIGTERM end a window whose show is held in a call to the
// system: once the show has been waited for in vain, one line says so.
TEST_F(WindowLife, AShowHeldInACallToTheSystemStillEnds) {
    const std::string fifo = ::testing::TempDir() + "quexal_held_" + std::to_string(getpid());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string errors = fifo + ".errors";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("QUEXAL_HELD_SHOW_FIFO", fifo.c_str(), 1);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, STDERR_FILENO);
        dup2(err, STDOUT_FILENO);
        execl("/proc/self/exe", "quexal_window_tests", "--gtest_filter=WindowHeld.*",
              static_cast<char*>(nullptr));
        _exit(5);
    }
    std::this_thread::sleep_for(milliseconds(1500));
    kill(child, SIGTERM);
    int status = 0;
    const bool ended =
        WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, milliseconds(10'000));
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    std::FILE* f = std::fopen(errors.c_str(), "r");
    std::string said;
    if (f) {
        char line[512];
        while (std::fgets(line, sizeof line, f)) said += line;
        std::fclose(f);
    }
    unlink(fifo.c_str());
    unlink(errors.c_str());
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said;
    EXPECT_NE(said.find("quexal: the show is held up in a call to the system; ending without it\n"),
              std::string::npos)
        << said;
}

}  // namespace
}  // namespace quexal
