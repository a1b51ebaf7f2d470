#include "platform/i_sdl_window.h"

#include <SDL.h>

#if defined(__linux__)
#include <pthread.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/dac_colour.h"
#include "png_frame.h"

namespace quexal {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr size_t kShownBytes = 64000;
constexpr size_t kDacBytes = 768;
constexpr int kOpenWidth = 960;
constexpr int kOpenHeight = 720;
// The screenshot's enlarged picture: every pixel 5 wide and 6 tall, crisp.
constexpr int kScreenshotWidth = 1600;
constexpr int kScreenshotHeight = 1200;

// 70.086 Hz: a whole number of refreshes in 1000 s.
constexpr int64_t kRefreshesPerKs = 70086;
constexpr int64_t kNsPerKs = 1'000'000'000'000;

// The window's thread looks at SDL's events at least this often while no
// new frame arrives.
constexpr auto kEventPoll = std::chrono::milliseconds(4);

constexpr uint8_t Extended(uint8_t scan) { return scan | 0x80; }

struct ExtendedKey {
    int32_t sdlKey;
    uint8_t scan;  // PC scan code (set 1)
};
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_F1, 0x3B},     {SDLK_F2, 0x3C},     {SDLK_F3, 0x3D},     {SDLK_F4, 0x3E},
    {SDLK_F5, 0x3F},     {SDLK_F6, 0x40},     {SDLK_F7, 0x41},     {SDLK_F8, 0x42},
    {SDLK_F9, 0x43},     {SDLK_F10, 0x44},    {SDLK_F11, 0x57},    {SDLK_F12, 0x58},
    {SDLK_HOME, 0x47},   {SDLK_UP, 0x48},     {SDLK_PAGEUP, 0x49}, {SDLK_LEFT, 0x4B},
    {SDLK_RIGHT, 0x4D},  {SDLK_END, 0x4F},    {SDLK_DOWN, 0x50},   {SDLK_PAGEDOWN, 0x51},
    {SDLK_INSERT, 0x52}, {SDLK_DELETE, 0x53},
};

// The numeric keypad: its digit (Num Lock on, or Shift with it off), else
// the cursor key it doubles as (0 for the centre key, which has none).
struct KeypadKey {
    int32_t sdlKey;
    char digit;
    uint8_t scan;
};
constexpr KeypadKey kKeypad[] = {
    {SDLK_KP_7, '7', 0x47}, {SDLK_KP_8, '8', 0x48},      {SDLK_KP_9, '9', 0x49},
    {SDLK_KP_4, '4', 0x4B}, {SDLK_KP_5, '5', 0},         {SDLK_KP_6, '6', 0x4D},
    {SDLK_KP_1, '1', 0x4F}, {SDLK_KP_2, '2', 0x50},      {SDLK_KP_3, '3', 0x51},
    {SDLK_KP_0, '0', 0x52}, {SDLK_KP_PERIOD, '.', 0x53},
};

// The signs Shift gives on a US keyboard.
constexpr char kUnshifted[] = "1234567890-=[]\\;',./`";
constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";

// A DAC entry as a texture's pixel, opaque: 0xAABBGGRR, or 0xAARRGGBB with
// red high.
uint32_t PackedColour(const uint8_t* rgb, bool redHigh = false) {
    const uint32_t red = WidenDac(rgb[0]), green = WidenDac(rgb[1]), blue = WidenDac(rgb[2]);
    return 0xFF000000u | green << 8 | (redHigh ? red << 16 | blue : blue << 16 | red);
}

// Where the bytes at increasing addresses lie in a word read from memory.
constexpr int kByteShift[4] = {
    std::endian::native == std::endian::little ? 0 : 24,
    std::endian::native == std::endian::little ? 8 : 16,
    std::endian::native == std::endian::little ? 16 : 8,
    std::endian::native == std::endian::little ? 24 : 0,
};

// (256 - weight) / 256 of a and weight / 256 of b, each of the four bytes
// rounded. Two bytes at a time, 16 bits apart: a lane's sum stays below 65536.
uint32_t Blend(uint32_t a, uint32_t b, uint32_t weight) {
    const uint32_t keep = 256 - weight;
    const uint32_t rb =
        (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t ga =
        ((a >> 8 & 0xFF00FFu) * keep + (b >> 8 & 0xFF00FFu) * weight + 0x800080u) & 0xFF00FF00u;
    return rb | ga;
}

}  // namespace

std::optional<uint8_t> BiosKeyCode(int32_t sdlKey, uint16_t sdlMod) {
    const bool shift = (sdlMod & KMOD_SHIFT) != 0;
    const bool ctrl = (sdlMod & KMOD_CTRL) != 0;
    if ((sdlMod & KMOD_ALT) != 0) return std::nullopt;

    for (const ExtendedKey& e : kExtendedKeys)
        if (e.sdlKey == sdlKey) return Extended(e.scan);
    for (const KeypadKey& k : kKeypad) {
        if (k.sdlKey != sdlKey) continue;
        if (((sdlMod & KMOD_NUM) != 0) != shift) return static_cast<uint8_t>(k.digit);
        if (k.scan == 0) return std::nullopt;
        return Extended(k.scan);
    }
    switch (sdlKey) {
        case SDLK_KP_ENTER: return ctrl ? 10 : 13;
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
        case SDLK_ESCAPE: return 27;
        case SDLK_RETURN: return ctrl ? 10 : 13;
        case SDLK_BACKSPACE: return ctrl ? 127 : 8;
        case SDLK_TAB:
            if (ctrl) return std::nullopt;
            return shift ? Extended(0x0F) : 9;
        case SDLK_SPACE: return ' ';
        default: break;
    }
    if (sdlKey >= 'a' && sdlKey <= 'z') {
        if (ctrl) return static_cast<uint8_t>(sdlKey - 'a' + 1);
        const bool capital = shift != ((sdlMod & KMOD_CAPS) != 0);
        return static_cast<uint8_t>(capital ? sdlKey - 'a' + 'A' : sdlKey);
    }
    if (sdlKey < '!' || sdlKey > '~' || ctrl) return std::nullopt;
    if (shift) {
        const char* at = std::strchr(kUnshifted, static_cast<char>(sdlKey));
        if (at) return static_cast<uint8_t>(kShifted[at - kUnshifted]);
    }
    return static_cast<uint8_t>(sdlKey);
}

int64_t RefreshStartNs(uint64_t refresh) {
    // Split so that no product overflows: exact for any refresh count.
    const auto n = static_cast<int64_t>(refresh);
    const int64_t whole = n / kRefreshesPerKs * kNsPerKs;
    const int64_t part = n % kRefreshesPerKs * kNsPerKs;
    return whole + (part + kRefreshesPerKs - 1) / kRefreshesPerKs;
}

uint64_t RefreshInProgress(int64_t ns) {
    if (ns <= 0) return 0;
    const int64_t whole = ns / kNsPerKs * kRefreshesPerKs;
    const int64_t part = ns % kNsPerKs * kRefreshesPerKs / kNsPerKs;
    return static_cast<uint64_t>(whole + part);
}

WindowKey WindowKeyFor(int32_t sdlKey, uint16_t sdlMod) {
    if ((sdlKey == SDLK_RETURN || sdlKey == SDLK_KP_ENTER) && (sdlMod & KMOD_ALT) != 0)
        return WindowKey::kToggleFullscreen;
    if (sdlKey == SDLK_F12 || sdlKey == SDLK_PRINTSCREEN) return WindowKey::kScreenshot;
    return WindowKey::kNone;
}

ScreenshotNames NextScreenshotNames(const std::vector<std::string>& present) {
    constexpr std::string_view kPrefix = "quexal-";
    constexpr size_t kMostDigits = 9;  // so that one more still fits in 32 bits
    uint32_t highest = 0;
    for (const std::string& name : present) {
        if (!name.starts_with(kPrefix)) continue;
        size_t end = kPrefix.size();
        uint32_t number = 0;
        while (end < name.size() && end - kPrefix.size() <= kMostDigits &&
               std::isdigit(static_cast<unsigned char>(name[end]))) {
            number = number * 10 + static_cast<uint32_t>(name[end] - '0');
            ++end;
        }
        const size_t digits = end - kPrefix.size();
        if (digits == 0 || digits > kMostDigits || end == name.size()) continue;
        if (name[end] != '.' && name[end] != '-') continue;
        highest = std::max(highest, number);
    }
    char stem[32];
    std::snprintf(stem, sizeof stem, "quexal-%04u", static_cast<unsigned>(highest + 1));
    ScreenshotNames names{stem, stem};
    names.frame += ".png";
    names.picture += '-';
    names.picture += std::to_string(kScreenshotWidth);
    names.picture += 'x';
    names.picture += std::to_string(kScreenshotHeight);
    names.picture += ".png";
    return names;
}

bool IsSoftwareRasterizer(const std::string& glRenderer) {
    std::string name = glRenderer;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Mesa's llvmpipe, softpipe, swrast and OpenSWR; Apple's and Microsoft's
    // software renderers.
    for (const char* software :
         {"llvmpipe", "softpipe", "swrast", "swr ", "software", "basic render driver"})
        if (name.find(software) != std::string::npos) return true;
    return name == "swr";
}

PictureArea PictureAreaIn(int width, int height) {
    int w = width, h = width * 3 / 4;
    if (h > height) {
        h = height;
        w = height * 4 / 3;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
}

int UpscaleMultiple(int width, int height) {
    return std::max({(width + kWidth - 1) / kWidth, (height + kHeight - 1) / kHeight, 1});
}

std::vector<PictureScaler::Tap> PictureScaler::Taps(int source, int multiple, int shown) {
    // Screen pixel x samples the enlargement at u = (x + 1/2) * enlarged / shown
    // - 1/2, between its pixels floor(u) and floor(u) + 1: in units of
    // 1 / (2 shown), u is (2x + 1) * enlarged - shown.
    const int64_t enlarged = int64_t{source} * multiple;
    const int64_t unit = 2 * int64_t{shown};
    std::vector<Tap> taps(static_cast<size_t>(std::max(shown, 0)));
    for (int64_t x = 0; x < shown; ++x) {
        const int64_t u = (2 * x + 1) * enlarged - shown;
        int64_t left = u >= 0 ? u / unit : -((-u + unit - 1) / unit);
        int64_t weight = ((u - left * unit) * 256 + shown) / unit;
        if (weight == 256) ++left, weight = 0;
        const int64_t right = std::min(left + 1, enlarged - 1);
        left = std::clamp<int64_t>(left, 0, enlarged - 1);
        Tap& t = taps[static_cast<size_t>(x)];
        t.first = static_cast<uint16_t>(left / multiple);
        t.second = static_cast<uint16_t>(right / multiple);
        t.weight = t.first == t.second ? 0 : static_cast<uint16_t>(weight);
        if (t.weight == 0) t.second = t.first;
    }
    return taps;
}

PictureScaler::PictureScaler(int width, int height, Packing packing)
    : width_(width),
      height_(height),
      packing_(packing),
      columns_(Taps(kWidth, UpscaleMultiple(width, height), width)),
      rows_(Taps(kHeight, UpscaleMultiple(width, height), height)),
      above_(static_cast<size_t>(width)),
      below_(static_cast<size_t>(width)) {}

void PictureScaler::Scale(const uint8_t* vram, const uint8_t* dac, uint32_t* out, size_t pitch) {
    uint32_t colours[256];
    for (int c = 0; c < 256; ++c)
        colours[c] = PackedColour(dac + c * 3, packing_ == Packing::kRedHigh);
    aboveRow_ = belowRow_ = -1;
    // A source row widened to the area's width, kept for the next screen row:
    // rows come in order, so the older of the two kept is the one to replace.
    const auto widened = [&](int row) -> const uint32_t* {
        if (row == aboveRow_) return above_.data();
        if (row == belowRow_) return below_.data();
        const bool replaceAbove = aboveRow_ < belowRow_;
        std::vector<uint32_t>& line = replaceAbove ? above_ : below_;
        (replaceAbove ? aboveRow_ : belowRow_) = row;
        const uint8_t* src = vram + row * kWidth;
        for (size_t x = 0; x < columns_.size(); ++x) {
            const Tap& t = columns_[x];
            const uint32_t a = colours[src[t.first]];
            line[x] = t.weight == 0 ? a : Blend(a, colours[src[t.second]], t.weight);
        }
        return line.data();
    };
    for (size_t y = 0; y < rows_.size(); ++y) {
        const Tap& t = rows_[y];
        uint32_t* dst = out + y * pitch;
        const uint32_t* a = widened(t.first);
        if (t.weight == 0) {
            std::memcpy(dst, a, columns_.size() * sizeof *dst);
            continue;
        }
        const uint32_t* b = widened(t.second);
        for (size_t x = 0; x < columns_.size(); ++x) dst[x] = Blend(a[x], b[x], t.weight);
    }
}

struct SdlWindow::State {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;     // 320 x 200, sampled nearest
    SDL_Texture* upscaled = nullptr;  // 320m x 200m render target, sampled linear
    int multiple = 0;                 // m of upscaled
    int maxTextureWidth = 0;          // 0: no limit known
    int maxTextureHeight = 0;
    bool fullscreen = false;
    // Scaling on the processor: the area's picture, copied as it is, in the
    // window's own pixel format where the scaler can pack it.
    bool onProcessor = false;
    uint32_t areaFormat = SDL_PIXELFORMAT_ABGR8888;
    SDL_Texture* area = nullptr;
    std::optional<PictureScaler> scaler;

    // A screenshot's picture and where it goes; black unless in graphics mode.
    struct Screenshot {
        std::array<uint8_t, kShownBytes> vram{};
        std::array<uint8_t, kDacBytes> dac{};
        std::filesystem::path frame, picture;
        void Write() const;
    };
    std::thread screenshotWriter;  // writes the last one

    // Shared by both threads, under mutex.
    std::mutex mutex;
    std::condition_variable demoWake;    // ends the demo's sleeps when the window closes
    std::condition_variable frameReady;  // wakes the window's thread for a new frame
    bool closed = false;
    bool showOver = false;
    uint64_t generation = 0;  // counts the changes of what the screen shows
    bool graphics = false;
    std::array<uint8_t, kShownBytes> shownVram{};
    std::array<uint8_t, kDacBytes> shownDac{};
    std::deque<uint8_t> keys;

    // The demo's thread only.
    const uint8_t* vram = nullptr;
    const uint8_t* dac = nullptr;
    Clock::time_point start;

    // The window's thread only: the picture being drawn.
    uint64_t drawnGeneration = UINT64_MAX;
    bool redraw = true;
    bool drawGraphics = false;
    std::array<uint8_t, kShownBytes> drawVram{};
    std::array<uint8_t, kDacBytes> drawDac{};

    ~State() {
        if (screenshotWriter.joinable()) screenshotWriter.join();
        if (area) SDL_DestroyTexture(area);
        if (upscaled) SDL_DestroyTexture(upscaled);
        if (frame) SDL_DestroyTexture(frame);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Demo side; the caller holds mutex.
    void ThrowIfClosed() const {
        if (closed) throw ShowClosed{};
    }
    Clock::time_point RefreshTime(uint64_t refresh) const {
        return start + std::chrono::nanoseconds(RefreshStartNs(refresh));
    }
    uint64_t RefreshNow() const {
        return RefreshInProgress(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    }
    void SleepUntil(std::unique_lock<std::mutex>& lock, Clock::time_point when) {
        demoWake.wait_until(lock, when, [this] { return closed; });
        ThrowIfClosed();
    }
    void Publish() {
        if (!vram) return;
        if (std::memcmp(shownVram.data(), vram, kShownBytes) == 0 &&
            std::memcmp(shownDac.data(), dac, kDacBytes) == 0)
            return;
        std::memcpy(shownVram.data(), vram, kShownBytes);
        std::memcpy(shownDac.data(), dac, kDacBytes);
        ++generation;
        frameReady.notify_one();
    }

    // Window side.
    SDL_Renderer* CreateRenderer() const;
    bool MakeFrameTexture();
    bool RasterizesOnProcessor() const;
    bool ChooseScaling(Scaling scaling);
    bool HandleEvent(const SDL_Event& e);
    void ToggleFullscreen();
    void SaveScreenshot();
    bool TakeNewPicture();
    void Draw();
    SDL_Texture* ScaleOnRenderer(const PictureArea& to);
    SDL_Texture* ScaleOnProcessor(const PictureArea& to);
    void EnsureUpscaled(int width, int height);
    void UploadFrame();
    void Loop();
};

SdlWindow::SdlWindow(std::unique_ptr<State> state) : s_(std::move(state)) {}
SdlWindow::~SdlWindow() = default;

std::unique_ptr<SdlWindow> SdlWindow::Open(std::string& error, Scaling scaling) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    auto s = std::make_unique<State>();
    // With no display SDL falls back on drivers that draw nowhere.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        error = std::string("no display to show it on (SDL offers only its ") + driver + " driver)";
        return nullptr;
    }
    s->window =
        SDL_CreateWindow("QUEXAL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kOpenWidth,
                         kOpenHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (s->window) {
        SDL_SetWindowMinimumSize(s->window, kWidth, kHeight * 6 / 5);
        s->renderer = s->CreateRenderer();
    }
    if (!s->renderer || !s->MakeFrameTexture() || !s->ChooseScaling(scaling)) {
        error = SDL_GetError();
        return nullptr;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(s->renderer, &info) == 0) {
        s->maxTextureWidth = info.max_texture_width;
        s->maxTextureHeight = info.max_texture_height;
    }
    return std::unique_ptr<SdlWindow>(new SdlWindow(std::move(s)));
}

int SdlWindow::Run(const std::function<int(Platform&)>& show) {
    State& s = *s_;
    int result = 0;
    std::exception_ptr failure;
    s.start = Clock::now();
    std::thread demo([&] {
#if defined(__linux__)
        pthread_setname_np(pthread_self(), "demo");  // for profilers and the benchmark
#endif
        try {
            result = show(*this);
        } catch (const ShowClosed&) {
            // The viewer closed the window: the show is over, and Run returns.
            result = 0;
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(s.mutex);
        s.showOver = true;
        s.frameReady.notify_one();
    });
    // However the window's loop ends, the demo's thread is released and joined.
    struct Release {
        State& s;
        std::thread& demo;
        ~Release() {
            {
                std::lock_guard lock(s.mutex);
                s.closed = true;
                s.demoWake.notify_all();
            }
            demo.join();
        }
    };
    {
        Release release{s, demo};
        s.Loop();
    }
    if (failure) std::rethrow_exception(failure);
    return result;
}

void SdlWindow::Attach(const uint8_t* vram, const uint8_t* dac) {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->vram = vram;
    s_->dac = dac;
}

void SdlWindow::SetGraphicsMode(bool on) {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->graphics = on;
    ++s_->generation;
    s_->Publish();
    s_->frameReady.notify_one();
}

uint64_t SdlWindow::RefreshCount() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    return s_->RefreshNow();
}

void SdlWindow::WaitForRefresh() {
    std::unique_lock lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->SleepUntil(lock, s_->RefreshTime(s_->RefreshNow() + 1));
    s_->Publish();
}

void SdlWindow::FrameCopied(int32_t) {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    s_->Publish();
}

bool SdlWindow::KeyWaiting() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    return !s_->keys.empty();
}

uint8_t SdlWindow::TakeKey() {
    std::lock_guard lock(s_->mutex);
    s_->ThrowIfClosed();
    if (s_->keys.empty()) return 0;
    const uint8_t code = s_->keys.front();
    s_->keys.pop_front();
    return code;
}

void SdlWindow::Wait(uint32_t ms) {
    std::unique_lock lock(s_->mutex);
    s_->ThrowIfClosed();
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // The screen keeps being sampled at every refresh the wait spans.
    for (;;) {
        const auto next = s_->RefreshTime(s_->RefreshNow() + 1);
        if (next > end) break;
        s_->SleepUntil(lock, next);
        s_->Publish();
    }
    s_->SleepUntil(lock, end);
}

void SdlWindow::State::Loop() {
    for (;;) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (!HandleEvent(e)) return;
        const bool over = [this] {
            std::unique_lock lock(mutex);
            if (!redraw && !showOver && generation == drawnGeneration)
                frameReady.wait_for(lock, kEventPoll,
                                    [this] { return showOver || generation != drawnGeneration; });
            return showOver;
        }();
        // Vsync makes this wait for the monitor, which holds up only this thread.
        if (TakeNewPicture() || redraw) Draw();
        if (over) return;
    }
}

bool SdlWindow::State::MakeFrameTexture() {
    frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                              kWidth, kHeight);
    if (!frame) return false;
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
    return true;
}

SDL_Renderer* SdlWindow::State::CreateRenderer() const {
    SDL_Renderer* r = SDL_CreateRenderer(
        window, -1,
        SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    return r ? r : SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
}

bool SdlWindow::State::RasterizesOnProcessor() const {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
    if (!SDL_GL_GetCurrentContext()) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    return name && IsSoftwareRasterizer(reinterpret_cast<const char*>(name));
}

// A GL rasterizer on the processor spends several cores on the two passes
// over the window's pixels. The processor's own scaling passes once, and
// SDL's software renderer then copies the picture straight into the window's
// framebuffer, which the display reads from shared memory.
bool SdlWindow::State::ChooseScaling(Scaling scaling) {
    onProcessor =
        scaling == Scaling::kProcessor || (scaling == Scaling::kChosen && RasterizesOnProcessor());
    SDL_RendererInfo info;
    if (!onProcessor ||
        (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0))
        return true;
    // A window has one renderer at a time.
    SDL_DestroyTexture(frame);
    frame = nullptr;
    SDL_DestroyRenderer(renderer);
    // SDL's own framebuffer for the window, not one drawn through GL again;
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still decides.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    // Without it, the processor's picture goes through the first renderer.
    if (!renderer) renderer = CreateRenderer();
    if (!renderer) return false;
    const uint32_t format = SDL_GetWindowPixelFormat(window);
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ||
        format == SDL_PIXELFORMAT_BGR888)
        areaFormat = format;
    return MakeFrameTexture();
}

// False once the viewer has closed the window.
bool SdlWindow::State::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            redraw = true;
            return true;
        case SDL_RENDER_TARGETS_RESET:
            // The upscaled texture's contents are lost; every draw makes them anew.
            redraw = true;
            return true;
        case SDL_RENDER_DEVICE_RESET:
            // The textures themselves are lost.
            if (upscaled) SDL_DestroyTexture(upscaled);
            upscaled = nullptr;
            if (area) SDL_DestroyTexture(area);
            area = nullptr;
            if (frame) SDL_DestroyTexture(frame);
            MakeFrameTexture();
            redraw = true;
            return true;
        case SDL_KEYDOWN: {
            const SDL_Keysym& k = e.key.keysym;
            switch (WindowKeyFor(k.sym, k.mod)) {
                case WindowKey::kToggleFullscreen:
                    if (!e.key.repeat) ToggleFullscreen();
                    return true;
                case WindowKey::kScreenshot:
                    if (!e.key.repeat) SaveScreenshot();
                    return true;
                case WindowKey::kNone: break;
            }
            const auto code = BiosKeyCode(k.sym, k.mod);
            if (!code) return true;
            std::lock_guard lock(mutex);
            if (keys.size() < kKeyQueueSize) keys.push_back(*code);
            return true;
        }
        default: return true;
    }
}

void SdlWindow::State::ToggleFullscreen() {
    const bool want = !fullscreen;
    if (SDL_SetWindowFullscreen(window, want ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
    fullscreen = want;
    SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
    redraw = true;
}

// What the window shows now, in the current folder: the frame as it is, and
// the picture as the window draws it on a 1600 x 1200 area; text mode shows
// black. The files are named here, after the last screenshot's are whole, and
// written in a thread of their own, so that the window does not pause.
void SdlWindow::State::SaveScreenshot() {
    namespace fs = std::filesystem;
    if (screenshotWriter.joinable()) screenshotWriter.join();
    std::error_code error;
    const fs::path folder = fs::current_path(error);
    std::vector<std::string> present;
    if (!error) {
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            present.push_back(it->path().filename().string());
    }
    if (error) {
        std::fprintf(stderr, "quexal: cannot save a screenshot: %s\n", error.message().c_str());
        return;
    }
    auto shot = std::make_unique<Screenshot>();
    const ScreenshotNames names = NextScreenshotNames(present);
    shot->frame = folder / names.frame;
    shot->picture = folder / names.picture;
    if (drawGraphics) {
        shot->vram = drawVram;
        shot->dac = drawDac;
    }
    screenshotWriter = std::thread([shot = std::move(shot)] { shot->Write(); });
}

void SdlWindow::State::Screenshot::Write() const {
    // Either both files, or neither.
    std::string failed = frame.string();
    std::string why = WriteVgaFramePng(frame.string(), vram.data(), dac.data());
    if (why.empty()) {
        PictureScaler scale(kScreenshotWidth, kScreenshotHeight);
        std::vector<uint32_t> pixels(size_t{kScreenshotWidth} * kScreenshotHeight);
        scale.Scale(vram.data(), dac.data(), pixels.data(), kScreenshotWidth);
        why = WriteRgbPng(picture.string(), pixels.data(), kScreenshotWidth, kScreenshotHeight);
        failed = picture.string();
        std::error_code ignored;
        if (!why.empty()) std::filesystem::remove(frame, ignored);
    }
    if (!why.empty()) {
        std::fprintf(stderr, "quexal: cannot save a screenshot: %s: %s\n", failed.c_str(),
                     why.c_str());
        return;
    }
    std::fprintf(stderr, "quexal: screenshot saved as %s and %s\n", frame.c_str(), picture.c_str());
}

// Copies what the demo last published, if it changed since the last draw.
bool SdlWindow::State::TakeNewPicture() {
    std::lock_guard lock(mutex);
    if (generation == drawnGeneration) return false;
    drawnGeneration = generation;
    drawGraphics = graphics;
    drawVram = shownVram;
    drawDac = shownDac;
    return true;
}

void SdlWindow::State::EnsureUpscaled(int width, int height) {
    int m = UpscaleMultiple(width, height);
    if (maxTextureWidth > 0) m = std::min(m, maxTextureWidth / kWidth);
    if (maxTextureHeight > 0) m = std::min(m, maxTextureHeight / kHeight);
    m = std::max(m, 1);
    if (upscaled && m == multiple) return;
    if (upscaled) SDL_DestroyTexture(upscaled);
    upscaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kWidth * m, kHeight * m);
    multiple = upscaled ? m : 0;
    if (!upscaled) return;
    SDL_SetTextureScaleMode(upscaled, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(upscaled, SDL_BLENDMODE_NONE);
}

void SdlWindow::State::UploadFrame() {
    uint32_t colours[256];
    for (int c = 0; c < 256; ++c) colours[c] = PackedColour(drawDac.data() + c * 3);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* src = drawVram.data() + y * kWidth;
        // Four indices read at once: compilers otherwise emulate a gather
        // with shuffles, which is slower than these plain loads.
        for (int x = 0; x < kWidth; x += 4) {
            uint32_t four;
            std::memcpy(&four, src + x, sizeof four);
            for (int i = 0; i < 4; ++i) row[x + i] = colours[four >> kByteShift[i] & 0xFF];
        }
    }
    SDL_UnlockTexture(frame);
}

// The frame enlarged into the render target, which the last copy smooths
// down to the area; without render targets, the frame itself, unsmoothed.
SDL_Texture* SdlWindow::State::ScaleOnRenderer(const PictureArea& to) {
    if (!frame) return nullptr;
    UploadFrame();
    if (SDL_RenderTargetSupported(renderer)) EnsureUpscaled(to.width, to.height);
    if (!upscaled || SDL_SetRenderTarget(renderer, upscaled) != 0) return frame;
    SDL_RenderCopy(renderer, frame, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    return upscaled;
}

// The area's finished picture; null if no texture of its size can be had.
SDL_Texture* SdlWindow::State::ScaleOnProcessor(const PictureArea& to) {
    if (!scaler || scaler->Width() != to.width || scaler->Height() != to.height) {
        if (area) SDL_DestroyTexture(area);
        area = SDL_CreateTexture(renderer, areaFormat, SDL_TEXTUREACCESS_STREAMING, to.width,
                                 to.height);
        if (!area) return nullptr;
        SDL_SetTextureScaleMode(area, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(area, SDL_BLENDMODE_NONE);
        const bool redHigh =
            areaFormat == SDL_PIXELFORMAT_RGB888 || areaFormat == SDL_PIXELFORMAT_ARGB8888;
        scaler.emplace(
            to.width, to.height,
            redHigh ? PictureScaler::Packing::kRedHigh : PictureScaler::Packing::kRedLow);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(area, nullptr, &pixels, &pitch) != 0) return nullptr;
    scaler->Scale(drawVram.data(), drawDac.data(), static_cast<uint32_t*>(pixels),
                  static_cast<size_t>(pitch) / sizeof(uint32_t));
    SDL_UnlockTexture(area);
    return area;
}

void SdlWindow::State::Draw() {
    redraw = false;
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer, &outW, &outH);
    const PictureArea to = PictureAreaIn(outW, outH);
    SDL_Texture* source = nullptr;
    if (drawGraphics && to.width > 0 && to.height > 0) {
        if (onProcessor) source = ScaleOnProcessor(to);
        if (!source) source = ScaleOnRenderer(to);
    }
    // Text mode, and the bars beside the picture, are black. On the
    // processor's path only the bars are filled: the copy covers the rest.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    if (source && source == area) {
        const SDL_Rect bars[] = {{0, 0, outW, to.y},
                                 {0, to.y + to.height, outW, outH - to.y - to.height},
                                 {0, to.y, to.x, to.height},
                                 {to.x + to.width, to.y, outW - to.x - to.width, to.height}};
        for (const SDL_Rect& bar : bars)
            if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer, &bar);
    } else {
        SDL_RenderClear(renderer);
    }
    const SDL_Rect dst{to.x, to.y, to.width, to.height};
    if (source) SDL_RenderCopy(renderer, source, nullptr, &dst);
    SDL_RenderPresent(renderer);
}

}  // namespace quexal
