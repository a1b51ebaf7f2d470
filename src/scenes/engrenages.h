// The gears scene's gear and dust-grain records and the routines that draw and
// move them, open to the tests.
#pragma once

#include <cstdint>

#include "graphics/mode13h.h"

namespace quexal {

struct TEngrenage {
    uint16_t X, Y;     // centre
    int16_t Angle;     // degrees; increasing turns the gear counter-clockwise
    int8_t Vitesse;    // degrees added to Angle every frame
    uint8_t RayonInt;  // root radius, bottom of the gaps
    uint8_t RayonExt;  // tip radius, top of the teeth
    uint8_t Coul;
};

struct TPoussiere {
    uint16_t X, Y;
    uint8_t Coul;    // 52..62
    int8_t Vitesse;  // 1..4 pixels per frame to the right
};

// One-pixel outline of a gear of 9 teeth of 20 degrees (tips over steps 1..19,
// 41..59 ... of its 360, roots between, radial flanks at every multiple of
// 20) around a hub circle of radius RayonExt / 8. Points outside the frame
// are dropped.
void DessineEngrenage(Frame Buffer, TEngrenage& E);
// The same outline worked out point by point, as the plain form to hold the
// scene's against.
void DessineEngrenagePlain(Frame Buffer, TEngrenage& E);

// Moves a grain one frame; a grain leaving on the right restarts at column 0.
void MouvementPoussiere(TPoussiere& P);

// The glyph of C in colour Coul at (X, Y), without its rows from row 200 on.
void EcritLettreClip(uint16_t X, uint16_t Y, char C, uint8_t Coul, Frame Buffer);

}  // namespace quexal
