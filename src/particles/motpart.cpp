#include "particles/motpart.h"

#include <cstddef>

#include "graphics/mode13h.h"

namespace quexal {

namespace {

constexpr uint16_t kLastX = 31900;  // column 319
constexpr uint16_t kLastY = 19900;  // row 199
constexpr int8_t kPlusLife = 20;    // a plus while the life left is above this

// Oldest first, the newest at the back: drawing runs from the back, in the
// order of the period's linked list, which ran newest first from its head.
// The pool is ListeParticules[Premier ..]: the slots before Premier are the
// removed particles' room, given back only once it outgrows the pool, so that
// a frame does not move every particle kept.
std::vector<TParticule> ListeParticules;
size_t Premier = 0;

void GiveBackRoom() {
    ListeParticules.erase(ListeParticules.begin(),
                          ListeParticules.begin() + static_cast<std::ptrdiff_t>(Premier));
    Premier = 0;
}

// Where the arms of a particle drawn without them go: a dot makes a plus's
// four writes too, here, so that dots and pluses take one path (away from
// the screen's edges); only the address it writes to depends on the life.
uint8_t ArmSink[2 * kScreenWidth + 1];

// The four arms of a plus, left, right, up, down; an arm off the screen is
// left out rather than wrapped onto another row.
void PlotEdgeArms(uint16_t px, uint16_t py, uint8_t Coul, Frame Buffer) {
    constexpr int kArms[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& [dx, dy] : kArms) {
        const int x = px + dx, y = py + dy;
        if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
            PutPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), Coul, Buffer);
    }
}

}  // namespace

void MP_CreeParticule(uint16_t X, uint16_t Y, int16_t VX, int16_t VY, int8_t Vie, int8_t Gravite,
                      uint8_t Coul) {
    ListeParticules.push_back({X, Y, VX, VY, Vie, Gravite, Coul});
}

void MP_MouvementParticules() {
    const auto end = ListeParticules.end();
    for (auto p = ListeParticules.begin() + static_cast<std::ptrdiff_t>(Premier); p != end; ++p) {
        // 16-bit wrap: a step past 0 lands far beyond the last column or row.
        p->X = static_cast<uint16_t>(p->X + p->VX);
        p->Y = static_cast<uint16_t>(p->Y + p->VY);
        p->VY = static_cast<int16_t>(p->VY + p->Gravite);
        if (p->X > kLastX || p->Y > kLastY) p->Vie = 0;
    }
}

// Newest first, from the back; the particles kept are moved towards the
// back in the same pass, keeping their order, and the room left in front
// joins the removed particles' room.
void MP_AfficheParticules() {
    const Frame buffer = EcranBuffer;
    // In locals, not read again after each write.
    const auto first = ListeParticules.begin() + static_cast<std::ptrdiff_t>(Premier);
    auto kept = ListeParticules.end();
    for (auto p = ListeParticules.end(); p != first;) {
        --p;
        const int8_t vie = p->Vie;
        if (vie <= 1) continue;
        // The fields drawn from are read before any pixel is written, and
        // the particle is kept first: no write to the frame comes between.
        const uint16_t X = p->X, Y = p->Y;
        const uint8_t coul = p->Coul;
        if (--kept != p) *kept = *p;
        kept->Vie = static_cast<int8_t>(vie - 1);
        const auto px = static_cast<uint16_t>(X / 100);
        const auto py = static_cast<uint16_t>(Y / 100);
        const uint16_t at = PixelAddress(px, py);
        buffer[at] = coul;
        const bool plus = vie - 1 > kPlusLife;
        const bool inside = px >= 1 && px < kScreenWidth - 1 && py >= 1 && py < kScreenHeight - 1;
        if (plus && !inside) {
            PlotEdgeArms(px, py, coul, buffer);
            continue;
        }
        // Away from the edges every arm is on the screen.
        uint8_t* const centre = plus ? buffer + at : ArmSink + kScreenWidth;
        centre[-1] = centre[1] = coul;
        centre[-kScreenWidth] = centre[kScreenWidth] = coul;
    }
    Premier = static_cast<size_t>(kept - ListeParticules.begin());
    if (Premier > ListeParticules.size() - Premier) GiveBackRoom();
}

void MP_LibereSysPart() {
    ListeParticules.clear();
    Premier = 0;
    ListeParticules.shrink_to_fit();
}

const std::vector<TParticule>& LiveParticles() {
    GiveBackRoom();
    return ListeParticules;
}

}  // namespace quexal
