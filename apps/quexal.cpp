// quexal: plays the show in a window. Escape ends it (the farewell line still
// shows), Space skips to the next scene, Alt+Enter, F11 or a double-click
// toggles full screen, C toggles the VGA monitor's look (--crt starts with
// it), F12 or Print Screen saves a screenshot pair in the current folder,
// minimising the window pauses the show until it is restored, and closing the
// window ends it at once. Exit code 0 either way.
#include "main/quexal.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/i_sdl_window.h"

namespace {

constexpr const char* kUsage =
    "Usage: quexal [--fullscreen] [--loop] [--crt] | --help | --version\n"
    "Plays the QUEXAL demo in a window, about two minutes, no sound.\n"
    "  --fullscreen  start on the full screen\n"
    "  --loop        play the show again after each farewell, until closed\n"
    "  --crt         start with the VGA monitor's look (scan lines, glow, grille)\n"
    "Escape ends the show, Space skips to the next scene, Alt+Enter, F11 or a\n"
    "double-click toggles full screen, C toggles the monitor's look, F12 or Print\n"
    "Screen saves a screenshot in the current folder (quexal-NNNN.png, 1600 x\n"
    "1200, and quexal-NNNN-320x200.png); minimising the window pauses the show\n"
    "until it is restored; closing the window ends at once.\n";

constexpr const char* kNoDisplayLine =
    "quexal: no display to open a window on; watch the show as a video "
    "(scripts/capture.sh --video show.mp4) or in a browser (scripts/web.sh)\n";

struct Options {
    bool fullscreen = false;
    bool loop = false;
    bool crt = false;
};

// As the PC seeded from the time of day: a new show at every start.
uint32_t SeedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int a = 1; a < argc; ++a) {
        const char* arg = argv[a];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::printf("quexal %s\n", QUEXAL_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--fullscreen") == 0) {
            options.fullscreen = true;
        } else if (std::strcmp(arg, "--loop") == 0) {
            options.loop = true;
        } else if (std::strcmp(arg, "--crt") == 0) {
            options.crt = true;
        } else {
            std::fprintf(stderr, "quexal: unknown option '%s' (quexal --help lists them)\n", arg);
            return 2;
        }
    }

    std::string error;
    const auto window = quexal::SdlWindow::Open(error);
    if (!window) {
        if (error == quexal::SdlWindow::kNoDisplay)
            std::fputs(kNoDisplayLine, stderr);
        else
            std::fprintf(stderr, "quexal: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    if (options.fullscreen) window->EnterFullscreen();
    window->ShowCrt(options.crt);
    // A closed window ends the show at once, and Run returns 0 as after Escape.
    return window->Run([&options](quexal::Platform& platform) {
        for (;;) {
            const int result = quexal::Quexal(platform, SeedFromClock());
            if (!options.loop) return result;
        }
    });
}
