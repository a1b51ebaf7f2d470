/*
 * Keeps the video memory, the palette and the two page pointers as program-wide state, and has a
 * platform object display them. UsePlatform comes first, since nearly everything else calls
 * through its pointer, and EcranBuffer needs a block before ShowPage. A finished page goes from
 * EcranBuffer to EcranVRAM by copy or, inside a RebuiltFrames scope, by exchanging the two
 * pointers. Either way at most one page is shown per refresh, and the platform is then told the
 * frame number.
 */
#include "graphics/mode13h.h"

#include <cstring>
#include <utility>

#include "platform/platform.h"

namespace quexal {

namespace {

alignas(4) uint8_t VideoMemory[kFrameBlockBytes];
TPalette Dac;
Platform* TheMachine = nullptr;
const int32_t* FrameCounter = nullptr;
// Refresh count at the last copy to video memory, for the pacing rule.
uint64_t RefreshAtLastCopy = UINT64_MAX;
// Inside a RebuiltFrames scope; and whether its ShowPage swapped blocks.
bool SwapsAllowed = false;
bool Swapped = false;

// The DAC as mode 13h sets it: the 16 EGA colours, 16 greys, nine rings of
// 24 hues (three brightnesses by three saturations), then 8 blacks.
void LoadModeSetDac() {
    static constexpr uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                            {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                            {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                            {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static constexpr uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                           28, 32, 36, 40, 45, 50, 56, 63};
    static constexpr uint8_t kRings[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    int e = 0;
    for (const auto& c : kEga) Dac[e++] = {c[0], c[1], c[2]};
    for (uint8_t g : kGreys) Dac[e++] = {g, g, g};
    for (const auto& v : kRings) {
        // Round the hue circle: blue, magenta, red, yellow, green, cyan.
        const uint8_t lo = v[0], hi = v[4];
        // Upward runs stop before s = 4 and downward runs start there, so each corner of the
        // circle appears once: the first ring goes (47, 0, 63), (63, 0, 63), (63, 0, 47).
        for (int s = 0; s < 4; ++s) Dac[e++] = {v[s], lo, hi};
        for (int s = 4; s > 0; --s) Dac[e++] = {hi, lo, v[s]};
        for (int s = 0; s < 4; ++s) Dac[e++] = {hi, v[s], lo};
        for (int s = 4; s > 0; --s) Dac[e++] = {v[s], hi, lo};
        for (int s = 0; s < 4; ++s) Dac[e++] = {lo, hi, v[s]};
        for (int s = 4; s > 0; --s) Dac[e++] = {lo, v[s], hi};
    }
    while (e < 256) Dac[e++] = {0, 0, 0};
}

}  // namespace

Frame EcranVRAM = VideoMemory;
Frame EcranBuffer = nullptr;

const TPalette& CurrentDac() { return Dac; }

Frame AllocFrame() { return new uint8_t[kFrameBlockBytes](); }
// Not for EcranBuffer inside a RebuiltFrames scope: after a swap it may point at the static
// VideoMemory.
void FreeFrame(Frame frame) { delete[] frame; }

// Only the address is kept, so the platform must outlive every later call here.
void UsePlatform(Platform& platform) {
    TheMachine = &platform;
    platform.Attach(VideoMemory, &Dac[0].RedVal);
}
Platform& CurrentPlatform() { return *TheMachine; }

// The counter is read again at each page shown, so it must stay alive; with null the frame is
// reported as -1.
void CountFramesBy(const int32_t* counter) { FrameCounter = counter; }

void InitGraph() {
    std::memset(VideoMemory, 0, sizeof VideoMemory);
    LoadModeSetDac();
    // No refresh count matches this value in practice, so the first page goes out without waiting.
    RefreshAtLastCopy = UINT64_MAX;
    TheMachine->SetGraphicsMode(true);
}

void CloseGraph() { TheMachine->SetGraphicsMode(false); }

void CopyPage(const uint8_t* Src, Frame Dst) {
    if (Dst == EcranVRAM) {
        if (TheMachine->RefreshCount() == RefreshAtLastCopy) TheMachine->WaitForRefresh();
        std::memcpy(Dst, Src, kFrameBytes);
        RefreshAtLastCopy = TheMachine->RefreshCount();
        TheMachine->FrameCopied(FrameCounter ? *FrameCounter : -1);
        return;
    }
    std::memcpy(Dst, Src, kFrameBytes);
}

void ShowPage() {
    if (!SwapsAllowed) return CopyPage(EcranBuffer, EcranVRAM);
    // The pacing rule and the report as for a copy.
    if (TheMachine->RefreshCount() == RefreshAtLastCopy) TheMachine->WaitForRefresh();
    if (TheMachine->MoveVideoMemory(EcranBuffer)) {
        // EcranBuffer now holds an older page, not the one just shown, so the next frame must be
        // redrawn whole.
        std::swap(EcranVRAM, EcranBuffer);
        Swapped = true;
    } else {
        std::memcpy(EcranVRAM, EcranBuffer, kFrameBytes);
    }
    RefreshAtLastCopy = TheMachine->RefreshCount();
    TheMachine->FrameCopied(FrameCounter ? *FrameCounter : -1);
}

RebuiltFrames::RebuiltFrames() {
    SwapsAllowed = true;
    Swapped = false;
}

// Leaves EcranVRAM on VideoMemory and the same picture in both blocks, as plain copies would.
// Scopes must not nest, since the inner one's end stops swapping for the outer.
RebuiltFrames::~RebuiltFrames() {
    SwapsAllowed = false;
    if (!Swapped) return;
    if (EcranVRAM == VideoMemory) {
        std::memcpy(EcranBuffer, EcranVRAM, kFrameBytes);
    } else {
        // The frame on screen back into the attached block, shown from there.
        std::memcpy(VideoMemory, EcranVRAM, kFrameBytes);
        TheMachine->MoveVideoMemory(VideoMemory);
        std::swap(EcranVRAM, EcranBuffer);
    }
}

void AttendEcran() { TheMachine->WaitForRefresh(); }

void SetPalette2(uint8_t Index, uint8_t R, uint8_t G, uint8_t B) {
    // Values wrap rather than clamp: 64 becomes 0.
    Dac[Index] = {static_cast<uint8_t>(R & 63), static_cast<uint8_t>(G & 63),
                  static_cast<uint8_t>(B & 63)};
}

bool KeyPressed() { return TheMachine->KeyWaiting(); }

uint8_t ReadKey() {
    while (!TheMachine->KeyWaiting()) TheMachine->WaitForRefresh();
    return TheMachine->TakeKey();
}

void Pause(uint16_t Ms) {
    if (Ms > 0) TheMachine->Wait(Ms);
}

}  // namespace quexal
