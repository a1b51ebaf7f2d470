// The moving points of the title scene, open to the tests that drive them.
#pragma once

#include <cstdint>

namespace quexal {

// One column of the heartbeat trace on the monitor (columns 230..310).
struct TPointTrace {
    uint16_t X = 0;
    uint16_t Y = 0;
    uint8_t Etat = 0;  // 0 flat line, 1 main peak, 2 after-swing
};

// One of the swinging dots at the lower left (columns 10..100).
struct TPointOnde {
    uint16_t X = 0;
    uint16_t Y = 0;
    int8_t Sens = 0;  // +1 or -1, columns per frame
    int8_t Amplitude = 0;
    int8_t Periode = 0;
};

// T is the low 16 bits of (point index + Loop). Each call moves the point one
// frame on: one column to the right (back from 311 to 230), and a height from
// the phase T % 45: flat at row 162, a peak to 147, a dip to 169.
void AnimeTrace(uint16_t T, TPointTrace& P);

// One step of Sens, bouncing at columns 10 and 100; the row swings around 150
// by Amplitude with a period of 2 * Periode values of T. Every 32 values of T
// a new Amplitude 5..14 is drawn, every 30 a new Periode 15..24 (in this order).
void AnimeOnde(uint16_t T, TPointOnde& P);

}  // namespace quexal
