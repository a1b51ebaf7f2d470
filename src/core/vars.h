// State shared by the scenes for the whole run: the spare frames, the stop
// flag, the frame counter, the working counters and strings, and the sine and
// cosine of every whole degree.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/mode13h.h"
#include "graphics/point.h"
#include "graphics/real48.h"

namespace quexal {

// Working counters of the scenes: i, j wrap as unsigned 16-bit values,
// k..o as signed 16-bit ones. Nothing carries from one scene to the next.
extern uint16_t i, j;
extern int16_t k, l, m, n, o;

// Frames already shown by the running scene (0 during its first frame).
extern int32_t Loop;

extern Frame FondBuffer;  // spare frame: a fixed background
extern Frame TxtBuffer;   // spare frame: an extra drawing layer

extern bool FinDeLaDemo;  // the viewer asked to end the show
extern uint8_t CoulTxt;   // scratch text colour

// Scratch strings, at most 255 characters each.
extern std::string ph1, ph2, ph3;

// CosTab[d] = cos(d*pi/180), SinTab[d] = sin(d*pi/180), d = 0..359.
extern Real48 CosTab[360];
extern Real48 SinTab[360];

void CalculeTables();

// Seeds the generator, builds the tables, allocates the frames, loads the font
// and switches to mode 13h.
void InitVars(uint32_t seed);
// Back to text mode; releases the frames and the font.
void FreeVars();
// Releases the frames and the font alone, for a show cut short by a closed
// window, which never returns to text mode.
void ReleaseVars();

}  // namespace quexal
