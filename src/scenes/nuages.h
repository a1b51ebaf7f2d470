// The cloud scene's cars and caption drift, open to the tests.
#pragma once

#include <cstdint>

namespace quexal {

struct TVoiture {
    uint16_t X;      // column of the left edge
    uint16_t Y;      // base row, always 184
    uint8_t Modele;  // sprite 0..7 of the sheet
    uint8_t Coul;    // palette index 105..110
    int8_t Vitesse;  // pixels per frame, -7..-1 (always leftward)
};

// A car at column 250 with a new colour, sprite and speed, drawn in that order.
void InitVoiture(TVoiture& V);
// One frame of driving: X moves by Vitesse in 16 bits; a car that crossed
// column 0 (X wraps past 273) starts again at the right end of the road.
void MouvementVoiture(TVoiture& V);

// One frame of the swirl on a table T of pixel addresses, T[R * 360 + A] for
// radii 0..radius and angles 0..359: ring R from the outermost in, angle A
// from 1 to 360, becomes the average of itself and ring R - 1 at A mod 360,
// two steps darker and held to 1..91, written back at (A + rotation) mod 360
// with the sum in 16 bits. In place: a read may see what the pass already
// wrote. The plain form, and the one the scene uses, which walks the table.
void TourneNuagePlain(const uint16_t* T, uint16_t radius, uint16_t rotation, uint8_t* Buffer);
void TourneNuageTable(const uint16_t* T, uint16_t radius, uint16_t rotation, uint8_t* Buffer);

// One frame of the caption's climb: TexteX wanders by -1, 0 or +1 and is held
// at 150 from above, TexteY rises one row and restarts at 150 once it wraps
// past the top (both tests unsigned).
void DeplaceTexte(uint16_t& TexteX, uint16_t& TexteY);

}  // namespace quexal
