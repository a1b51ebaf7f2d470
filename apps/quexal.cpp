// quexal: plays the show in a window. Escape ends it (the farewell line still
// shows), Space skips to the next scene, Alt+Enter toggles full screen, F12 or
// Print Screen saves a screenshot in the current folder, minimising the
// window pauses the show until it is restored, and closing the window ends it
// at once. The player's keys pause, step and seek (see kUsage). Exit code 0
// either way.
#include "main/quexal.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/i_sdl_window.h"
#include "platform/seekable_show.h"
#include "platform/show_time.h"

namespace {

constexpr const char* kUsage =
    "Usage: quexal [--seed N] [--at T] | --help | --version\n"
    "Plays the QUEXAL demo in a window, about two minutes, no sound.\n"
    "\n"
    "  --seed N   seeds the random generator (0..4294967295): the same show at\n"
    "             every start, as quexal-capture --seed N plays it; without it\n"
    "             the clock gives a new seed every time\n"
    "  --at T     starts at T: seconds (73.4), m:ss.s (1:13.4), step:N (the\n"
    "             start of step N, 1..19, 19 the farewell) or refresh:N\n"
    "\n"
    "Escape ends the show, Space skips to the next scene, Alt+Enter toggles\n"
    "full screen, F12 or Print Screen saves a screenshot in the current folder\n"
    "(quexal-NNNN.png and quexal-NNNN-1600x1200.png). P or Pause pauses and\n"
    "resumes; paused, period steps one refresh on and comma one back. Left and\n"
    "Right go 5 s back and on, Page Up and Page Down to the start of the\n"
    "previous and the next step, Home back to the start. Minimising the window\n"
    "pauses the show until it is restored; closing the window ends at once.\n";

// As the PC seeded from the time of day: a new show at every start.
uint32_t SeedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

struct WindowOptions {
    bool help = false;
    bool version = false;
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
        if (arg == "--help" || arg == "--version") {
            (arg == "--help" ? o.help : o.version) = true;
            continue;
        }
        if (arg != "--seed" && arg != "--at") return "unknown argument '" + std::string(arg) + "'";
        if (a + 1 >= argc) return std::string(arg) + " needs a value";
        const std::string_view value = argv[++a];
        if (arg == "--seed") {
            uint32_t seed = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
            if (value.empty() || ec != std::errc() || end != value.data() + value.size())
                return "--seed: '" + std::string(value) + "' is not a number from 0 to 4294967295";
            o.seed = seed;
        } else {
            const quexal::ParsedShowTime t = quexal::ParseShowTime(value);
            if (!t.time) return "--at: " + t.error;
            o.at = t.time;
            o.atText = value;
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
    const uint32_t seed = options.seed ? *options.seed : SeedFromClock();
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
        std::fprintf(stderr, "quexal: cannot open a window: %s\n", error.c_str());
        return 1;
    }
    quexal::SeekableShow show(*window, seed, options.at.value_or(quexal::ShowTime{}));
    // A closed window ends the show at once, and Run returns 0 as after Escape.
    return window->Run([&show](quexal::Platform&) { return show.Play(); });
}
