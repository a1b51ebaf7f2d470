// The page's program: plays the show, then waits for the page's "play again"
// and plays it anew. The page's script passes its address's settings as
// arguments: --seed N (a reproducible show, the same at every replay; else a
// new seed from the clock each time) and --grab R1,R2,... (refreshes kept for
// the tests, at most kMostGrabs). The functions below are what the script calls.
#include <emscripten.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "main/quexal.h"
#include "platform/web_page.h"

namespace {

struct PageOptions {
    std::optional<uint32_t> seed;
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

// As the PC seeded from the time of day: a new show at every start.
uint32_t SeedFromClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

quexal::WebPage* ThePage = nullptr;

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

// 320 x 200 RGBA of what the screen shows, or 0 when nothing changed.
EMSCRIPTEN_KEEPALIVE const uint8_t* quexal_picture() {
    return ThePage ? ThePage->NewPicture() : nullptr;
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
    for (;;) {
        page.BeginShow();
        quexal::Quexal(page, options.seed ? *options.seed : SeedFromClock());
        page.EndShow();
        WaitForPlayAgain();
    }
}
