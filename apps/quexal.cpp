// quexal: plays the show in a window. Escape ends it (the farewell line still
// shows), Space skips to the next scene, Alt+Enter toggles full screen, C
// toggles the VGA monitor's look (--crt starts with it), F12 or
// Print Screen saves a screenshot in the current folder, minimising the
// window pauses the show until it is restored, and closing the window ends it
// at once. Exit code 0 either way.
#include "main/quexal.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/i_sdl_window.h"

namespace {

constexpr const char* kUsage =
    "Usage: quexal [--crt] | --help | --version\n"
    "Plays the QUEXAL demo in a window, about two minutes, no sound.\n"
    "  --crt  starts with the VGA monitor's look (scan lines, glow, grille)\n"
    "Escape ends the show, Space skips to the next scene, Alt+Enter toggles\n"
    "full screen, C toggles the monitor's look, F12 or Print Screen saves a\n"
    "screenshot in the current folder (quexal-NNNN.png and\n"
    "quexal-NNNN-1600x1200.png); minimising the window pauses the show until\n"
    "it is restored; closing the window ends at once.\n";

// As the PC seeded from the time of day: a new show at every start.
uint32_t SeedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("quexal %s\n", QUEXAL_VERSION);
        return 0;
    }
    bool crt = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--crt") == 0) {
            crt = true;
            continue;
        }
        std::fprintf(stderr,
                     "quexal: unknown argument '%s': the show takes no options but --crt, "
                     "--help and --version\n",
                     argv[i]);
        return 2;
    }

    std::string error;
    const auto window = quexal::SdlWindow::Open(error);
    if (!window) {
        std::fprintf(stderr, "quexal: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    window->ShowCrt(crt);
    const uint32_t seed = SeedFromClock();
    // A closed window ends the show at once, and Run returns 0 as after Escape.
    return window->Run(
        [seed](quexal::Platform& platform) { return quexal::Quexal(platform, seed); });
}
