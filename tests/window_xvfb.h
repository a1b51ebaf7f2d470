// A virtual X server of the test's own (Xvfb) and what the window tests do
// with it: look for the X tools, grab the window's pixels, compare them with
// the processor's picture.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/crt_look.h"
#include "picture/picture_scaler.h"
#include "picture/png_frame.h"
#include "window_fixture.h"

namespace quexal {

inline bool OnPath(const std::string& program) {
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
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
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

// A window manager (openbox) on the display DISPLAY names, for the life of
// the object: full screen goes through one.
class WindowManager {
public:
    // Empty reason: it runs and has said so on the screen's root window.
    template <typename Runs>
    std::string Start(Runs runs) {
        pid_ = fork();
        if (pid_ < 0) return "cannot fork";
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int tries = 0; tries < 500; ++tries) {
            if (runs()) {
                // It says so before its first look at its events; a window
                // mapped meanwhile would wait on it.
                usleep(300'000);
                return "";
            }
            usleep(20'000);
        }
        return "openbox did not start";
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

// The window's pixels as the X server holds them, red, green, blue row after
// row; empty unless it is width x height.
inline std::vector<uint8_t> GrabWindow(int width, int height) {
    std::FILE* pipe = popen(
        "xwd -silent -name QUEXAL 2>/dev/null | convert xwd:- -depth 8 rgb:- 2>/dev/null", "r");
    std::vector<uint8_t> rgb;
    if (!pipe) return rgb;
    char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
        rgb.insert(rgb.end(), chunk, chunk + n);
    pclose(pipe);
    if (rgb.size() != static_cast<size_t>(width) * height * 3) rgb.clear();
    return rgb;
}

// Keeps a grabbed window under QUEXAL_LOOK, when set, to be looked at.
inline void Look(const std::vector<uint8_t>& rgb, int width, int height, const std::string& name) {
    const char* dir = std::getenv("QUEXAL_LOOK");
    if (!dir || rgb.empty()) return;
    std::vector<uint32_t> pixels(rgb.size() / 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] =
            uint32_t{rgb[i * 3]} | uint32_t{rgb[i * 3 + 1]} << 8 | uint32_t{rgb[i * 3 + 2]} << 16;
    std::string path = dir;
    path += "/";
    path += name;
    path += ".png";
    WriteRgbPng(path, pixels.data(), width, height);
}

// How the window's pixels differ from a picture (0xAABBGGRR) of the
// window's area, black around it.
struct Difference {
    int largest = 0;  // of any channel
    int beyond = 0;   // pixels that differ by more than the tolerance
    std::string first;
};
inline Difference CompareWithPicture(const std::vector<uint8_t>& rgb, int width, int height,
                                     const std::vector<uint32_t>& picture, int tolerance) {
    const PictureArea area = PictureAreaIn(width, height);
    Difference d;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside =
                x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
            const uint32_t want =
                inside ? picture[static_cast<size_t>(y - area.y) * area.width + (x - area.x)] : 0;
            const uint8_t* got = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            int worst = 0;
            for (int ch = 0; ch < 3; ++ch)
                worst = std::max(worst, std::abs(got[ch] - static_cast<int>(want >> ch * 8 & 255)));
            d.largest = std::max(d.largest, worst);
            if (worst > tolerance && d.beyond++ == 0) {
                // Formatted, not appended: GCC 12 takes the appends, inlined
                // in Release, for overlapping copies.
                char at[64];
                std::snprintf(at, sizeof at, "(%d, %d) off by %d", x, y, worst);
                d.first = at;
            }
        }
    }
    return d;
}

// The same against the processor's picture of the fixture: sharp, or with
// the monitor's look.
inline Difference CompareWithScaler(const std::vector<uint8_t>& rgb, int width, int height,
                                    const WindowFixture& f, int tolerance, bool crt = false) {
    const PictureArea area = PictureAreaIn(width, height);
    std::vector<uint32_t> picture(static_cast<size_t>(area.width) * area.height);
    if (crt) {
        CrtPicture(area.width, area.height)
            .Draw(f.vram.data(), f.dac.data(), picture.data(), static_cast<size_t>(area.width));
    } else {
        PictureScaler(area.width, area.height)
            .Scale(f.vram.data(), f.dac.data(), picture.data(), static_cast<size_t>(area.width));
    }
    return CompareWithPicture(rgb, width, height, picture, tolerance);
}

}  // namespace quexal
