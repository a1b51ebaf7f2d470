#include "particles/motpart.h"

#include "graphics/mode13h.h"

namespace quexal {

namespace {

constexpr uint16_t kLastX = 31900;  // column 319
constexpr uint16_t kLastY = 19900;  // row 199
constexpr int8_t kPlusLife = 20;    // a plus while the life left is above this

// Newest first, as the period's linked list ran from its head. A deque keeps
// creation at the front cheap and lets one pass draw and compact.
std::deque<TParticule> ListeParticules;

// The four arms of a plus, left, right, up, down; an arm off the screen is
// left out rather than wrapped onto another row.
void PlotArms(uint16_t px, uint16_t py, uint8_t Coul) {
    constexpr int kArms[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& [dx, dy] : kArms) {
        const int x = px + dx, y = py + dy;
        if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight)
            PutPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), Coul, EcranBuffer);
    }
}

}  // namespace

void MP_CreeParticule(uint16_t X, uint16_t Y, int16_t VX, int16_t VY, int8_t Vie, int8_t Gravite,
                      uint8_t Coul) {
    ListeParticules.push_front({X, Y, VX, VY, Vie, Gravite, Coul});
}

void MP_MouvementParticules() {
    for (TParticule& p : ListeParticules) {
        // 16-bit wrap: a step past 0 lands far beyond the last column or row.
        p.X = static_cast<uint16_t>(p.X + p.VX);
        p.Y = static_cast<uint16_t>(p.Y + p.VY);
        p.VY = static_cast<int16_t>(p.VY + p.Gravite);
        if (p.X > kLastX || p.Y > kLastY) p.Vie = 0;
    }
}

void MP_AfficheParticules() {
    size_t kept = 0;
    for (size_t r = 0; r < ListeParticules.size(); ++r) {
        TParticule p = ListeParticules[r];
        if (p.Vie <= 1) continue;
        --p.Vie;
        const auto px = static_cast<uint16_t>(p.X / 100);
        const auto py = static_cast<uint16_t>(p.Y / 100);
        PutPixel(px, py, p.Coul, EcranBuffer);
        if (p.Vie > kPlusLife) PlotArms(px, py, p.Coul);
        ListeParticules[kept++] = p;
    }
    ListeParticules.resize(kept);
}

void MP_LibereSysPart() {
    ListeParticules.clear();
    ListeParticules.shrink_to_fit();
}

const std::deque<TParticule>& LiveParticles() { return ListeParticules; }

}  // namespace quexal
