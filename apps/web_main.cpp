// The page's program: plays the show as a seekable show, then waits for the
// page's "play again" and plays it anew from its start. The page's script
// passes its address's settings as arguments: --seed N (a reproducible show,
// the same at every replay; else a new seed from the clock each time), --at T
// (where the first show starts, in the players' time notation) and --grab
// R1,R2,... (refreshes kept for the tests, at most kMostGrabs). The functions
// below are what the script calls.
#include <emscripten.h>

#include <algorithm>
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
#include "picture/picture_scaler.h"
#include "platform/dac_colour.h"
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

// The sharp picture at the size last asked for, scaled on the processor, and
// the picture.
std::optional<quexal::PictureScaler> TheSharpScaler;
std::vector<uint32_t> SharpPixels;

// What the page's GPU renderer needs of an area's size, fixed for it; read by
// the page's script in this order (32-bit each). The picture is the frame
// enlarged columnMultiple x rowMultiple times crisp, then smoothed to the
// area; with the look, the overlay of lines and mask repeats every 3 columns
// (the mask's triad), so 3 x height of it are all of it.
struct GpuSizeLayers {
    int32_t columnMultiple = 1;
    int32_t rowMultiple = 1;
    const uint32_t* overlay = nullptr;  // 3 x height RGBA, with the look only
};
// What changes frame to frame: the screen's 320 x 200 RGBA (the DAC widened,
// or with the look the tube's light in sRGB), and with the look its glow,
// CrtPicture::kGlowWidth x kGlowHeight RGBA.
struct GpuFrameLayers {
    const uint32_t* picture = nullptr;
    const uint32_t* glow = nullptr;
};

struct GpuLayers {
    GpuSizeLayers size;
    std::vector<uint32_t> overlay;
    GpuFrameLayers frame;
    std::vector<uint32_t> picture, glow;
};
GpuLayers TheGpuLayers;

// The look at width x height, set up anew where the size changed; false
// (with a line on the console) where its memory cannot be had.
bool LookAt(int width, int height) {
    try {
        if (!TheLook || TheLook->Width() != width || TheLook->Height() != height) {
            TheLook.reset();
            LookPixels = {};
            TheLook.emplace(width, height);
        }
        return true;
    } catch (const std::bad_alloc&) {
        TheLook.reset();
        LookPixels = {};
        std::fprintf(stderr, "quexal: no memory for the look at %d x %d\n", width, height);
        return false;
    }
}

// The look set up at width x height (1..8192 each way) and LookPixels sized
// for it; false for a size out of range or when the memory cannot be had.
bool LookPixelsAt(int width, int height) {
    if (!ThePage || width < 1 || height < 1 || width > kLargestLookSide ||
        height > kLargestLookSide || !LookAt(width, height))
        return false;
    try {
        LookPixels.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        LookPixels = {};
        std::fprintf(stderr, "quexal: no memory for the look at %d x %d\n", width, height);
        return false;
    }
    return true;
}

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
    if (!LookPixelsAt(width, height)) return nullptr;
    const uint8_t* screen = ThePage->Screen();
    TheLook->DrawFast(screen, screen + quexal::kFrameBytes, LookPixels.data(),
                      static_cast<size_t>(width));
    TheLook->ForgetDrawn();  // quexal_look_rows draws all of it again
    return reinterpret_cast<const uint8_t*>(LookPixels.data());
}

// The look's picture kept between calls, as the page's canvas keeps it: the
// rows of the area that changed since the last call, read by the page's
// script in this order (32-bit each). pixels is the whole area, width x
// height RGBA, new in rows first..first + count - 1 (count 0: none).
struct LookRows {
    int32_t first = 0;
    int32_t count = 0;
    const uint32_t* pixels = nullptr;
};
LookRows TheLookRows;

// The LookRows of what the screen shows now with the look at width x height
// (as for quexal_look); all rows where whole is 1 (the canvas lost what it
// held), or at a new size. 0 for a size out of range or when the memory for
// it cannot be had.
EMSCRIPTEN_KEEPALIVE const LookRows* quexal_look_rows(int width, int height, int whole) {
    if (!LookPixelsAt(width, height)) return nullptr;
    if (whole) TheLook->ForgetDrawn();
    const uint8_t* screen = ThePage->Screen();
    const quexal::CrtPicture::RowSpan rows =
        TheLook->ChangedRows(screen, screen + quexal::kFrameBytes);
    if (rows.count > 0)
        TheLook->DrawRows(rows, LookPixels.data() + static_cast<size_t>(rows.first) * width,
                          static_cast<size_t>(width));
    TheLookRows = {rows.first, rows.count, LookPixels.data()};
    return &TheLookRows;
}

// What the screen shows, sharp, width x height RGBA (the picture's area in
// device pixels, 1..8192 each way): the frame through the DAC enlarged crisp
// and smoothed to the area, as the window's processor path draws it; 0 for a
// size out of range or when the memory for it cannot be had.
EMSCRIPTEN_KEEPALIVE const uint8_t* quexal_sharp(int width, int height) {
    if (!ThePage || width < 1 || height < 1 || width > kLargestLookSide ||
        height > kLargestLookSide)
        return nullptr;
    try {
        if (!TheSharpScaler || TheSharpScaler->Width() != width ||
            TheSharpScaler->Height() != height) {
            TheSharpScaler.reset();
            SharpPixels = {};
            TheSharpScaler.emplace(width, height);
            SharpPixels.resize(static_cast<size_t>(width) * height);
        }
    } catch (const std::bad_alloc&) {
        TheSharpScaler.reset();
        SharpPixels = {};
        std::fprintf(stderr, "quexal: no memory for the picture at %d x %d\n", width, height);
        return nullptr;
    }
    const uint8_t* screen = ThePage->Screen();
    TheSharpScaler->Scale(screen, screen + quexal::kFrameBytes, SharpPixels.data(),
                          static_cast<size_t>(width));
    return reinterpret_cast<const uint8_t*>(SharpPixels.data());
}

// The GpuSizeLayers of an area width x height (1..8192 each way), sharp
// (look 0) or with the monitor's look (1); 0 for a size out of range or when
// the memory for it cannot be had.
EMSCRIPTEN_KEEPALIVE const GpuSizeLayers* quexal_gpu_size(int width, int height, int look) {
    if (!ThePage || width < 1 || height < 1 || width > kLargestLookSide ||
        height > kLargestLookSide || (look && !LookAt(width, height)))
        return nullptr;
    GpuLayers& g = TheGpuLayers;
    if (!look) {
        const int multiple = quexal::UpscaleMultiple(width, height);
        g.size = {multiple, multiple, nullptr};
        return &g.size;
    }
    const std::vector<uint32_t>& overlay = TheLook->Overlay();
    g.overlay.assign(size_t{3} * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3; ++x)
            g.overlay[size_t{3} * y + x] = overlay[static_cast<size_t>(y) * width +
                                                   static_cast<size_t>(std::min(x, width - 1))];
    g.size = {TheLook->SoftMultiple(), TheLook->RowMultiple(), g.overlay.data()};
    return &g.size;
}

// 1 when the screen may have changed since the last call (or the last
// quexal_picture), else 0: the page draws only then, with either renderer.
EMSCRIPTEN_KEEPALIVE int quexal_gpu_changed() { return ThePage && ThePage->TakeChange() ? 1 : 0; }

// The GpuFrameLayers of what the screen shows now, sharp (look 0) or with
// the look (1, once quexal_gpu_size has set it up at a size); 0 otherwise.
EMSCRIPTEN_KEEPALIVE const GpuFrameLayers* quexal_gpu_frame(int look) {
    if (!ThePage || (look && !TheLook)) return nullptr;
    GpuLayers& g = TheGpuLayers;
    const uint8_t* screen = ThePage->Screen();
    const uint8_t* dac = screen + 64000;
    uint32_t colours[256];
    if (look) {
        TheLook->Colours(dac, colours);
    } else {
        for (size_t c = 0; c < 256; ++c)
            colours[c] = 0xFF000000u | uint32_t{quexal::WidenDac(dac[c * 3 + 2])} << 16 |
                         uint32_t{quexal::WidenDac(dac[c * 3 + 1])} << 8 |
                         quexal::WidenDac(dac[c * 3]);
    }
    g.picture.resize(64000);
    for (size_t p = 0; p < 64000; ++p) g.picture[p] = colours[screen[p]];
    if (look) {
        g.glow.resize(size_t{quexal::CrtPicture::kGlowWidth} * quexal::CrtPicture::kGlowHeight);
        TheLook->GlowImageFast(screen, dac, g.glow.data());
    }
    g.frame = {g.picture.data(), look ? g.glow.data() : nullptr};
    return &g.frame;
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
