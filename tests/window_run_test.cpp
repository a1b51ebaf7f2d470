// SdlWindow::Run on a virtual X server of the test's own (Xvfb), which it
// starts on the first free display number; skipped where Xvfb is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "main/quexal.h"
#include "platform/i_sdl_window.h"

// Under LeakSanitizer: the X, D-Bus and GL libraries that SDL loads keep
// allocations to the end, some in libraries already unloaded that no
// suppression can name; this program's leaks go unchecked. The demo's own are
// checked by the headless tests.
extern "C" int __lsan_is_turned_off() { return 1; }

namespace quexal {
namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(at, end - at)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// An Xvfb server for the life of the object; DISPLAY names it meanwhile. It
// does not reset when its last client leaves, which would refuse the next
// window for a moment.
class VirtualDisplay {
public:
    // Empty reason: the server runs.
    std::string Start() {
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        pid_ = fork();
        if (pid_ < 0) return "cannot fork";
        if (pid_ == 0) {
            // The server goes with the test, also when the test dies, and
            // holds none of its output open.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number, then a newline, once it is ready.
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        while (poll(&ready, 1, 10'000) == 1) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        return "";
    }
    ~VirtualDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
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

}  // namespace
}  // namespace quexal
