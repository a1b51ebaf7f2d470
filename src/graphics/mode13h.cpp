#include "graphics/mode13h.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "graphics/maths.h"
#include "main/quexal.h"
#include "main/vars.h"
#include "platform/platform.h"

namespace quexal {

namespace {

alignas(4) uint8_t VideoMemory[kFrameBlockBytes];
TPalette Dac;
Platform* TheMachine = nullptr;
// Refresh count at the last copy to video memory, for the pacing rule.
uint64_t RefreshAtLastCopy = UINT64_MAX;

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
        for (int s = 0; s < 4; ++s) Dac[e++] = {v[s], lo, hi};
        for (int s = 4; s > 0; --s) Dac[e++] = {hi, lo, v[s]};
        for (int s = 0; s < 4; ++s) Dac[e++] = {hi, v[s], lo};
        for (int s = 4; s > 0; --s) Dac[e++] = {v[s], hi, lo};
        for (int s = 0; s < 4; ++s) Dac[e++] = {lo, hi, v[s]};
        for (int s = 4; s > 0; --s) Dac[e++] = {lo, v[s], hi};
    }
    while (e < 256) Dac[e++] = {0, 0, 0};
}

// Rounds to the nearest integer, halves to even, and keeps the low 16 bits.
uint16_t RoundToEven16(long double v) {
    return static_cast<uint16_t>(static_cast<int64_t>(std::nearbyint(v)));
}

// A point of an ellipse: C + R * t is summed in extended precision and the sum
// rounded, so a term on a half goes to the even neighbour of the whole
// coordinate (centre 101, term 2.5 gives 104, not 103).
uint16_t EllipseCoordinate(uint16_t C, uint16_t R, long double t) {
    return RoundToEven16(static_cast<long double>(C) + R * t);
}

// The ends of a segment's span on one axis, lower first by signed comparison;
// the loops then count upward over them as unsigned values.
std::pair<uint16_t, uint16_t> SignedSpan(uint16_t a, uint16_t b) {
    const auto sa = static_cast<int16_t>(a), sb = static_cast<int16_t>(b);
    return {static_cast<uint16_t>(Min(sa, sb)), static_cast<uint16_t>(Max(sa, sb))};
}

}  // namespace

const Frame EcranVRAM = VideoMemory;
Frame EcranBuffer = nullptr;

const TPalette& CurrentDac() { return Dac; }

Frame AllocFrame() { return new uint8_t[kFrameBlockBytes](); }
void FreeFrame(Frame frame) { delete[] frame; }

void UsePlatform(Platform& platform) {
    TheMachine = &platform;
    platform.Attach(VideoMemory, &Dac[0].RedVal);
}
Platform& CurrentPlatform() { return *TheMachine; }

void InitGraph() {
    std::memset(VideoMemory, 0, sizeof VideoMemory);
    LoadModeSetDac();
    RefreshAtLastCopy = UINT64_MAX;
    TheMachine->SetGraphicsMode(true);
}

void CloseGraph() { TheMachine->SetGraphicsMode(false); }

void CopyPage(const uint8_t* Src, Frame Dst) {
    if (Dst == EcranVRAM) {
        if (TheMachine->RefreshCount() == RefreshAtLastCopy) TheMachine->WaitForRefresh();
        std::memcpy(Dst, Src, kFrameBytes);
        RefreshAtLastCopy = TheMachine->RefreshCount();
        Progress.loopInVram = Progress.step == kFarewellStep ? -1 : Loop;
        Progress.stepInVram = Progress.step;
        TheMachine->FrameCopied();
        return;
    }
    std::memcpy(Dst, Src, kFrameBytes);
}

void AttendEcran() { TheMachine->WaitForRefresh(); }

void SetPalette2(uint8_t Index, uint8_t R, uint8_t G, uint8_t B) {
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

void Ligne(uint16_t X1, uint16_t Y1, uint16_t X2, uint16_t Y2, uint8_t Coul, Frame Buffer) {
    if (X1 == X2) {
        // One end "negative", the other not: lo > hi as unsigned, nothing drawn.
        const auto [lo, hi] = SignedSpan(Y1, Y2);
        for (uint32_t y = lo; y <= hi; ++y) PutPixel(X1, static_cast<uint16_t>(y), Coul, Buffer);
        return;
    }
    const auto dx = static_cast<int16_t>(X2 - X1);
    const auto dy = static_cast<int16_t>(Y2 - Y1);
    const float g = static_cast<float>(dy) / static_cast<float>(dx);
    const float h =
        static_cast<float>(static_cast<long double>(Y1) - static_cast<long double>(X1) * g);
    if (std::fabs(g) > 1.0f) {
        const auto [lo, hi] = SignedSpan(Y1, Y2);
        for (uint32_t y = lo; y <= hi; ++y) {
            const long double x = (static_cast<long double>(y) - h) / g;
            PutPixel(RoundToEven16(x), static_cast<uint16_t>(y), Coul, Buffer);
        }
    } else {
        const auto [lo, hi] = SignedSpan(X1, X2);
        for (uint32_t x = lo; x <= hi; ++x) {
            const long double y = static_cast<long double>(x) * g + h;
            PutPixel(static_cast<uint16_t>(x), RoundToEven16(y), Coul, Buffer);
        }
    }
}

namespace {
constexpr long double kPiExtended = 3.14159265358979323846264338327950288L;
}

void Etoile(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY, int16_t Depart, uint8_t NbBranches,
            uint8_t Coul, Frame Buffer) {
    if (NbBranches == 0) return;  // no polygon without vertices
    const Real48 step = 360.0 / NbBranches;
    auto vertex = [&](int v) {
        const long double theta = (v * step + Depart) * kPiExtended / 180;
        return TPoint{EllipseCoordinate(X, RX, std::cos(theta)),
                      EllipseCoordinate(Y, RY, std::sin(theta))};
    };
    for (int v = 1; v <= NbBranches; ++v) {
        const TPoint a = vertex(v);
        const TPoint b = vertex(v + 2);
        Ligne(a.X, a.Y, b.X, b.Y, Coul, Buffer);
    }
}

void Disque(uint16_t X, uint16_t Y, uint16_t RX, uint16_t RY, uint8_t Densite, uint8_t Coul,
            Frame Buffer) {
    // The spoke count is formed in 16 bits: from Densite 92 on it wraps.
    const auto last = static_cast<int16_t>(360 * Densite - 1);
    if (last < 0) return;
    // The spokes' cosines and sines depend on Densite alone: worked out once
    // for each density, they spare every disc 720 extended-precision calls.
    struct Spoke {
        long double cos, sin;
    };
    static std::vector<Spoke> spokes[256];
    std::vector<Spoke>& table = spokes[Densite];
    if (table.empty()) {
        for (int s = 0; s <= last; ++s) {
            const long double phi = static_cast<long double>(s) / Densite * kPiExtended / 180;
            table.push_back({std::cos(phi), std::sin(phi)});
        }
    }
    for (const Spoke& spoke : table)
        Ligne(X, Y, EllipseCoordinate(X, RX, spoke.cos), EllipseCoordinate(Y, RY, spoke.sin), Coul,
              Buffer);
}

}  // namespace quexal
