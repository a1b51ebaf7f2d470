// The pool of sparks shared by the scenes that write or burst with them.
// Positions and speeds are in hundredths of a pixel: X 0..31900 and Y
// 0..19900 are on screen, Y grows downward. A frame of a scene creates any
// number of particles, then moves them all once, then draws them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quexal {

struct TParticule {
    uint16_t X, Y;   // wrap: past the left or top edge is a large position
    int16_t VX, VY;  // per frame; VY positive downward
    int8_t Vie;      // frames left to live
    int8_t Gravite;  // added to VY after every move
    uint8_t Coul;    // palette index
};

// Adds a particle; it is the newest and is drawn first, under the older ones.
void MP_CreeParticule(uint16_t X, uint16_t Y, int16_t VX, int16_t VY, int8_t Vie, int8_t Gravite,
                      uint8_t Coul);
// One frame of motion: move, then gravity; a particle past column 319 or row
// 199 (or wrapped past 0) gets Vie 0.
void MP_MouvementParticules();
// Draws into EcranBuffer, newest first: a particle with Vie > 1 loses one
// life and is plotted, as a plus while the life left is above 20; one with
// Vie <= 1 is removed undrawn. Plus arms that would leave the screen are left
// out.
void MP_AfficheParticules();
// Removes every particle.
void MP_LibereSysPart();

// The pool, oldest particle first (the room of removed particles given back
// first).
const std::vector<TParticule>& LiveParticles();

}  // namespace quexal
