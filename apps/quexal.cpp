// quexal: plays the show in a window. Escape ends it (the farewell line still
// shows), Space skips to the next scene, Alt+Enter, F11 or a double-click
// toggles full screen, C toggles the VGA monitor's look (--crt starts with
// it), F12 or Print Screen saves a screenshot pair in the current folder,
// minimising the window pauses the show until it is restored, and closing the
// window ends it at once. The player's keys pause, step and seek (see
// kUsage). Exit code 0 either way.
#include "sequence/quexal.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "backends/sdl/sdl_window.h"
#include "core/random.h"
#include "player/seekable_show.h"
#include "player/show_time.h"

namespace {

constexpr const char* kUsage =
    "Usage: quexal [--seed N] [--at T] [--fullscreen] [--loop] [--crt]\n"
    "       quexal --help | --version\n"
    "Plays the QUEXAL demo in a window, about two minutes, no sound.\n"
    "\n"
    "  --seed N      seeds the random generator (0..4294967295): the same show at\n"
    "                every start, as quexal-capture --seed N plays it; without it\n"
    "                the clock gives a new seed every time\n"
    "  --at T        starts at T: seconds (73.4), m:ss.s (1:13.4), step:N (the\n"
    "                start of step N, 1..19, 19 the farewell) or refresh:N\n"
    "  --fullscreen  starts on the full screen\n"
    "  --loop        plays the show again after each farewell, until closed\n"
    "  --crt         starts with the VGA monitor's look (scan lines, glow, grille)\n"
    "\n"
    "Escape ends the show, Space skips to the next scene, Alt+Enter, F11 or a\n"
    "double-click toggles full screen, C toggles the monitor's look, F12 or Print\n"
    "Screen saves a screenshot in the current folder (quexal-NNNN.png, 1600 x\n"
    "1200, and quexal-NNNN-320x200.png). P or Pause pauses and resumes; paused,\n"
    "period steps one refresh on and comma one back. Left and Right go 5 s back\n"
    "and on, Page Up and Page Down to the start of the previous and the next\n"
    "step, Home back to the start. Minimising the window pauses the show until\n"
    "it is restored; closing the window ends at once.\n";

constexpr const char* kNoDisplayLine =
    "quexal: no display to open a window on; watch the show as a video "
    "(scripts/capture.sh --video show.mp4) or in a browser (scripts/web.sh)\n";

struct WindowOptions {
    bool help = false;
    bool version = false;
    bool fullscreen = false;
    bool loop = false;
    bool crt = false;
    std::optional<uint32_t> seed;
    std::optional<quexal::ShowTime> at;
    std::string atText;
};

// One line on standard error and exit status 2 for a bad command line.
int BadCommandLine(const std::string& why) {
    std::fprintf(stderr, "quexal: %s (see --help)\n", why.c_str());
    return 2;
}

// Empty when the command line is good, else why it is not.
std::string ReadOptions(int argc, char** argv, WindowOptions& o) {
    for (int a = 1; a < argc; ++a) {
        const std::string_view arg = argv[a];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--fullscreen") {
            o.fullscreen = true;
        } else if (arg == "--loop") {
            o.loop = true;
        } else if (arg == "--crt") {
            o.crt = true;
        } else if (arg == "--seed" || arg == "--at") {
            if (a + 1 >= argc) return std::string(arg) + " needs a value";
            const std::string_view value = argv[++a];
            if (arg == "--seed") {
                uint32_t seed = 0;
                const auto [end, ec] =
                    std::from_chars(value.data(), value.data() + value.size(), seed);
                if (value.empty() || ec != std::errc() || end != value.data() + value.size())
                    return "--seed: '" + std::string(value) +
                           "' is not a number from 0 to 4294967295";
                o.seed = seed;
            } else {
                const quexal::ParsedShowTime t = quexal::ParseShowTime(value);
                if (!t.time) return "--at: " + t.error;
                o.at = t.time;
                o.atText = value;
            }
        } else {
            return "unknown option '" + std::string(arg) + "'";
        }
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    WindowOptions options;
    if (const std::string why = ReadOptions(argc, argv, options); !why.empty())
        return BadCommandLine(why);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("quexal %s\n", QUEXAL_VERSION);
        return 0;
    }
    const uint32_t seed = options.seed ? *options.seed : quexal::SeedFromClock();
    if (options.at) {
        // A moment past the end is refused before any window opens.
        const quexal::ShowOutline outline = quexal::OutlineShow(seed, {});
        const auto refresh = outline.RefreshOf(*options.at);
        if (!refresh || *refresh >= outline.refreshes) {
            std::fprintf(stderr, "quexal: --at %s is past the end: %s\n", options.atText.c_str(),
                         outline.Length().c_str());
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
    // A closed window ends the show at once, and Run returns 0 as after
    // Escape. With --loop each new show takes a new seed, unless one was given,
    // and starts from the beginning.
    return window->Run([&](quexal::Platform&) {
        quexal::SeekableShow first(*window, seed, options.at.value_or(quexal::ShowTime{}));
        int result = first.Play();
        while (options.loop) {
            quexal::SeekableShow next(*window,
                                      options.seed ? *options.seed : quexal::SeedFromClock(),
                                      quexal::ShowTime{});
            result = next.Play();
        }
        return result;
    });
}
