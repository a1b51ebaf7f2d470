// Screen services of mode 13h: frames, pixels, the DAC, the retrace, the
// keyboard and the millisecond wait. Everything draws into a frame given as
// the last parameter; the vector routines (lines, stars, discs) are in lines.h.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace quexal {

class Platform;

// A frame is 320 x 200 palette indices, row-major: pixel (X, Y) is byte
// 320*Y + X. Every frame is a block of 65536 bytes of which the first 64000
// are shown and copied, so any 16-bit pixel address stays inside its block.
using Frame = uint8_t*;
inline constexpr uint32_t kFrameBlockBytes = 65536;

struct TRGBCol {
    uint8_t RedVal;
    uint8_t GreenVal;
    uint8_t BlueVal;
};
using TPalette = TRGBCol[256];
static_assert(sizeof(TRGBCol) == 3);

// Video memory, the visible frame. Valid for the whole program; outside a
// RebuiltFrames scope always the same block.
extern Frame EcranVRAM;
// The frame in which scenes compose each picture (allocated by InitVars).
extern Frame EcranBuffer;

// The DAC as it stands: components 0..63.
const TPalette& CurrentDac();

// Allocates and releases one frame block (contents undefined until filled).
Frame AllocFrame();
void FreeFrame(Frame frame);

// Binds the screen services to the machine that shows them. Must be called
// before InitGraph; the platform must outlive the show.
void UsePlatform(Platform& platform);
// The frame counter handed to the platform with each copy to video memory
// (null: -1). The counter must outlive its use.
void CountFramesBy(const int32_t* counter);
Platform& CurrentPlatform();

void InitGraph();   // mode 13h: video memory cleared, DAC at the mode-set defaults
void CloseGraph();  // back to text mode

// Copies the 64000 shown bytes of Src to Dst. A copy to EcranVRAM made when no
// refresh has begun since the previous one first waits for the next refresh,
// so every frame copied stays on screen for at least one refresh.
void CopyPage(const uint8_t* Src, Frame Dst);

// Pixel (X, Y) is byte (320*Y + X) mod 65536: no clipping, an X past the
// right edge lands on the next row, a "negative" one on the row above.
inline uint16_t PixelAddress(uint16_t X, uint16_t Y) { return static_cast<uint16_t>(320u * Y + X); }
inline void PutPixel(uint16_t X, uint16_t Y, uint8_t Coul, Frame Buffer) {
    Buffer[PixelAddress(X, Y)] = Coul;
}
inline uint8_t GetPixel(uint16_t X, uint16_t Y, const uint8_t* Buffer) {
    return Buffer[PixelAddress(X, Y)];
}

// CopyPage(EcranBuffer, EcranVRAM). Within a RebuiltFrames scope, on a
// platform that can show another block, EcranBuffer's block becomes video
// memory instead and EcranBuffer takes the old one, so that EcranBuffer
// then holds the frame shown before the one just shown.
void ShowPage();

// For a scene whose every frame writes all of EcranBuffer's 64000 shown
// bytes before it reads any of them: while one lives, ShowPage swaps instead
// of copying. When it ends, EcranVRAM and EcranBuffer are the blocks they
// were, both holding the frame last shown, as after a copy. The 1536 bytes
// past the frame in each block, which no copy moves, stay the block's own.
class RebuiltFrames {
public:
    RebuiltFrames();
    ~RebuiltFrames();
    RebuiltFrames(const RebuiltFrames&) = delete;
    RebuiltFrames& operator=(const RebuiltFrames&) = delete;
};

// Returns at the start of the next vertical retrace, never in the middle of one.
void AttendEcran();

// DAC entry Index becomes (R, G, B); the DAC keeps the low six bits of each.
void SetPalette2(uint8_t Index, uint8_t R, uint8_t G, uint8_t B);

bool KeyPressed();
// Next key: the character code, or the scan code with bit 7 set for an
// extended key (F1 gives 0xBB). Waits for a key if none is queued.
uint8_t ReadKey();

void Pause(uint16_t Ms);

}  // namespace quexal
