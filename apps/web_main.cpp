// The page's program: plays the show as a seekable show, then waits for the
// page's "play again" and plays it anew from its start. The page's script
// passes its address's settings as arguments: --seed N (a reproducible show,
// the same at every replay; else a new seed from the clock each time), --at T
// (where the first show starts, in the players' time notation) and --grab
// R1,R2,... (refreshes kept for the tests, at most kMostGrabs). The functions
// below are what the script calls.
#include <emscripten.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "backends/web/web_page.h"
#include "core/random.h"
#include "picture/crt_look.h"
#include "player/seekable_show.h"
#include "player/show_time.h"
#include "sequence/quexal.h"

namespace {

struct PageOptions {
    std::optional<uint32_t> seed;
    quexal::ShowTime at;
    std::vector<uint64_t> grabs;
};

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Settings it cannot read are left out, with one line on the console for
// each setting, however long its value.
PageOptions ParseOptions(int argc, char** argv) {
    PageOptions o;
    for (int a = 1; a + 1 < argc; a += 2) {
        const std::string_view name = argv[a], value = argv[a + 1];
        if (name == "--seed") {
            o.seed = ParseNumber<uint32_t>(value);
            if (!o.seed) std::fprintf(stderr, "quexal: seed '%.40s' left out\n", argv[a + 1]);
        } else if (name == "--at") {
            const quexal::ParsedShowTime t = quexal::ParseShowTime(value);
            if (t.time)
                o.at = *t.time;
            else
                std::fprintf(stderr, "quexal: t left out: %.160s\n", t.error.c_str());
        } else if (name == "--grab") {
            size_t bad = 0, extra = 0;
            for (std::string_view rest = value; !rest.empty();) {
                const size_t comma = std::min(rest.find(','), rest.size());
                if (const auto r = ParseNumber<uint64_t>(rest.substr(0, comma)); !r)
                    ++bad;
                else if (o.grabs.size() < quexal::kMostGrabs)
                    o.grabs.push_back(*r);
                else
                    ++extra;
                rest.remove_prefix(std::min(comma + 1, rest.size()));
            }
            if (bad + extra > 0)
                std::fprintf(stderr,
                             "quexal: grab '%.40s': %zu entries unreadable, %zu beyond the first "
                             "%zu left out\n",
                             argv[a + 1], bad, extra, quexal::kMostGrabs);
        }
    }
    return o;
}

quexal::WebPage* ThePage = nullptr;

// The look at the size last asked for, and its picture.
std::optional<quexal::CrtPicture> TheLook;
std::vector<uint32_t> LookPixels;

// No picture of the look is larger than an 8K screen.
constexpr int kLargestLookSide = 8192;

}  // namespace

// Resolves once the viewer asks to play again; the page's script shows the
// control (Module.onShowOver) and calls the resolver it is given.
// clang-format off
EM_ASYNC_JS(void, WaitForPlayAgain, (), {
    await new Promise(function(resolve) { Module.onShowOver(resolve); });
});
// clang-format on

extern "C" {

// A key as ReadKey gives it (character code, or scan code | 0x80).
EMSCRIPTEN_KEEPALIVE void quexal_key(int code) {
    if (ThePage && code > 0 && code < 256) ThePage->QueueKey(static_cast<uint8_t>(code));
}

// The viewer pauses (1) or plays on (0).
EMSCRIPTEN_KEEPALIVE void quexal_pause(int paused) {
    if (ThePage) ThePage->SetPaused(paused != 0);
}

// What the player's keys and buttons ask: a PlayerCommand's value.
EMSCRIPTEN_KEEPALIVE void quexal_command(int command) {
    using quexal::PlayerCommand;
    if (ThePage && command >= 0 && command < static_cast<int>(PlayerCommand::kToRefresh))
        ThePage->Ask(static_cast<PlayerCommand>(command));
}

// To a refresh of the show (the timeline).
EMSCRIPTEN_KEEPALIVE void quexal_seek(double refresh) {
    if (ThePage && refresh >= 0 && refresh < 4e9) ThePage->AskFor(static_cast<uint64_t>(refresh));
}

// The show's PageOutline: its length and the starts of its steps, all zero
// until quexal_want_outline has been called and the show has been played
// through once more.
EMSCRIPTEN_KEEPALIVE const quexal::PageOutline* quexal_outline() {
    return ThePage ? &ThePage->Outline() : nullptr;
}
EMSCRIPTEN_KEEPALIVE void quexal_want_outline() {
    if (ThePage) ThePage->WantOutline();
}

// What the screen shows now, as the capture tool writes a refresh raw:
// 64000 indices, then the DAC.
EMSCRIPTEN_KEEPALIVE const uint8_t* quexal_screen() {
    return ThePage ? ThePage->Screen() : nullptr;
}

// 320 x 200 RGBA of what the screen shows, or 0 when nothing changed.
EMSCRIPTEN_KEEPALIVE const uint8_t* quexal_picture() {
    return ThePage ? ThePage->NewPicture() : nullptr;
}

// What the screen shows with the VGA monitor's look, width x height RGBA
// (the picture's area in device pixels, 1..8192 each way); 0 for a size out
// of range or when the memory for it cannot be had. The look at a new size
// takes a moment to set up; each frame at the same size after it is cheap.
EMSCRIPTEN_KEEPALIVE const uint8_t* quexal_look(int width, int height) {
    if (!ThePage || width < 1 || height < 1 || width > kLargestLookSide ||
        height > kLargestLookSide)
        return nullptr;
    try {
        if (!TheLook || TheLook->Width() != width || TheLook->Height() != height) {
            TheLook.reset();
            LookPixels = {};
            TheLook.emplace(width, height);
            LookPixels.resize(static_cast<size_t>(width) * height);
        }
    } catch (const std::bad_alloc&) {
        TheLook.reset();
        LookPixels = {};
        std::fprintf(stderr, "quexal: no memory for the look at %d x %d\n", width, height);
        return nullptr;
    }
    const uint8_t* screen = ThePage->Screen();
    TheLook->Draw(screen, screen + quexal::kFrameBytes, LookPixels.data(),
                  static_cast<size_t>(width));
    return reinterpret_cast<const uint8_t*>(LookPixels.data());
}

// The show's PageState.
EMSCRIPTEN_KEEPALIVE const quexal::PageState* quexal_state() {
    return ThePage ? &ThePage->State() : nullptr;
}

// A kept refresh of the show in progress or just over: what == 0 gives its
// 64768 raw bytes (indices, then DAC), what == 1 its 256000 RGBA bytes; 0 if
// that refresh was not kept (yet).
EMSCRIPTEN_KEEPALIVE const uint8_t* quexal_grab(double refresh, int what) {
    if (!ThePage || refresh < 0) return nullptr;
    const quexal::GrabbedRefresh* g = ThePage->Grabbed(static_cast<uint64_t>(refresh));
    if (!g) return nullptr;
    return what == 0 ? g->raw.data() : g->picture.data();
}

}  // extern "C"

int main(int argc, char** argv) {
    const PageOptions options = ParseOptions(argc, argv);
    static quexal::WebPage page(options.grabs);
    ThePage = &page;
    // The moment in the address is the first show's; play again starts at 0.
    quexal::ShowTime at = options.at;
    for (;;) {
        const uint32_t seed = options.seed ? *options.seed : quexal::SeedFromClock();
        page.BeginShow(seed);
        quexal::SeekableShow show(page, seed, at);
        show.Play();
        page.EndShow();
        at = {};
        WaitForPlayAgain();
    }
}
