// A swirling cloud, white at its heart and dark blue at its rim, turns above a
// grey road where seven car silhouettes drive leftwards; the bobbing signature
// pulses top left and the caption climbs the screen, leaving its imprints.
#include "scenes/nuages.h"

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/frame.h"
#include "core/random.h"
#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "graphics/pcx.h"
#include "graphics/real48.h"
#include "graphics/spans.h"
#include "scenes/scenes.h"

namespace quexal {

namespace {

constexpr uint8_t kInk = 254;
constexpr uint16_t kCarWidth = 46;
constexpr uint16_t kCarHeight = 15;
constexpr uint16_t kRoadStart = 250;  // column where every car starts
constexpr uint16_t kRoadRow = 184;
constexpr int kCarCount = 7;

// Cloud colours run from 1 (white) to 91 (the darkest blue of the rim).
constexpr int16_t kCloudBrightest = 1;
constexpr int16_t kCloudDarkest = 91;
constexpr uint16_t kCloudRadius = 45;
constexpr uint8_t kSignatureLight = 92;  // 92..102: light to dark blue
constexpr uint8_t kRoadColour = 111;
constexpr uint8_t kBackground = 255;
constexpr char kCaption[] = "...QUEXAL TALENT...";

TPCXImg ImgVoitures;
TVoiture Voitures[kCarCount];
uint16_t Rotation;          // degrees, grows 5..9 every frame
uint16_t CentreX, CentreY;  // centre of the polar pixel routines
uint16_t TexteX, TexteY;    // top-left corner of the caption

// Angles in degrees, counter-clockwise on screen; R in pixels.
uint16_t PolarX(uint16_t R, uint16_t A) {
    return static_cast<uint16_t>(Round(CentreX + R * CosTab[A % 360]));
}
uint16_t PolarY(uint16_t R, uint16_t A) {
    return static_cast<uint16_t>(Round(CentreY - R * SinTab[A % 360]));
}

// The pixel addresses of radii 0..radii - 1 at every degree round one centre,
// worked out once: the seeds and the swirl read and write each of them every
// frame, always round the same six centres.
struct PolarTable {
    uint16_t x = 0, y = 0;
    std::vector<uint16_t> address;  // [R * 360 + A mod 360]
};

// A table's addresses as the polar pixel routines take them: a plain pointer,
// which the compiler keeps in a register across the writes of a pass.
using PolarAddresses = const uint16_t*;
uint16_t At(PolarAddresses T, uint16_t R, uint16_t A) {
    if (A >= 360) A %= 360;  // most callers pass an angle already below 360
    return T[R * 360u + A];
}

// For the centre (CentreX, CentreY) as it stands.
PolarTable MakePolarTable(uint16_t radii) {
    PolarTable t{CentreX, CentreY, std::vector<uint16_t>(radii * 360u)};
    for (uint16_t r = 0; r < radii; ++r)
        for (uint16_t a = 0; a < 360; ++a)
            t.address[r * 360u + a] = PixelAddress(PolarX(r, a), PolarY(r, a));
    return t;
}

void PutPixelPolaire(PolarAddresses T, uint16_t R, uint16_t A, uint8_t Coul, Frame Buffer) {
    Buffer[At(T, R, A)] = Coul;
}

uint8_t GetPixelPolaire(PolarAddresses T, uint16_t R, uint16_t A, const uint8_t* Buffer) {
    return Buffer[At(T, R, A)];
}

void SetEntry(int n, int r, int g, int b) {
    SetPalette2(static_cast<uint8_t>(n), static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                static_cast<uint8_t>(b));
}

// Entries 0, 103 and 104 keep what the previous scene left: 0 is black.
void ProgrammePalette() {
    for (int n = 1; n <= 55; ++n) SetEntry(n, 63 - (n - 1) / 2, 63, 63);
    for (int n = 56; n <= 83; ++n) SetEntry(n, 0, 63 - 2 * (n - 56), 63);
    for (int n = 84; n <= 89; ++n) SetEntry(n, 0, 0, 63 - 7 * (n - 84));
    SetEntry(90, 0, 0, 20);
    SetEntry(91, 0, 0, 10);
    for (int n = 92; n <= 102; ++n)
        SetEntry(n, 22 - 2 * (n - 92), 22 - 2 * (n - 92), 63 - 5 * (n - 92));
    SetEntry(105, 63, 0, 0);
    SetEntry(106, 0, 63, 0);
    SetEntry(107, 0, 0, 63);
    SetEntry(108, 63, 0, 63);
    SetEntry(109, 63, 63, 0);
    SetEntry(110, 0, 63, 63);
    SetEntry(111, 30, 30, 30);
    for (int n = 112; n <= 255; ++n) SetEntry(n, 0, 0, 0);
}

// The ink of the eight sprites, cut once a call: every value but the ink
// is transparent.
Sprite Silhouettes[8];

void CutSilhouettes() {
    for (uint16_t m = 0; m < 8; ++m) {
        Silhouettes[m] = CutMask(ImgVoitures, kInk, 0, static_cast<uint16_t>(kCarHeight * m),
                                 kCarWidth, kCarHeight);
    }
}

// The car's sprite, lifted by Voie rows so that later cars sit lower.
void AfficheVoiture(uint8_t Voie, const TVoiture& V) {
    FillSprite(Silhouettes[V.Modele], V.X, static_cast<uint16_t>(V.Y - Voie), V.Coul, EcranBuffer);
}

// Five small discs of random bright colours near the cloud's middle; the
// centre is left at (159, 110), the centre of the cloud pass.
struct Seed {
    uint16_t x, y, colours;
};
constexpr Seed kSeeds[] = {
    {159, 99, 50}, {180, 99, 30}, {138, 99, 30}, {159, 78, 30}, {159, 110, 30},
};
constexpr uint16_t kSeedRadii = 3;  // radii 0..2
PolarTable SeedTables[std::size(kSeeds)];
PolarTable CloudTable;

// The six tables, made at the scene's first call.
void PreparePolarTables() {
    if (!CloudTable.address.empty()) return;
    for (size_t s = 0; s < std::size(kSeeds); ++s) {
        CentreX = kSeeds[s].x;
        CentreY = kSeeds[s].y;
        SeedTables[s] = MakePolarTable(kSeedRadii);
    }
    CloudTable = MakePolarTable(kCloudRadius + 1);
}

// A seed's Random(colours) draws are taken in one run first, in the order
// its pixels (angle outer, radius inner) take them.
void SemeNuage() {
    for (size_t s = 0; s < std::size(kSeeds); ++s) {
        CentreX = kSeeds[s].x;
        CentreY = kSeeds[s].y;
        uint8_t draws[360 * kSeedRadii];
        RandomBytes(draws, std::size(draws), kSeeds[s].colours);
        const uint8_t* draw = draws;
        for (uint16_t a = 0; a < 360; ++a)
            for (uint16_t r = 0; r < kSeedRadii; ++r)
                PutPixelPolaire(SeedTables[s].address.data(), r, a,
                                static_cast<uint8_t>(1 + *draw++), EcranBuffer);
    }
}

void TourneNuage() {
    TourneNuageTable(CloudTable.address.data(), kCloudRadius, Rotation, EcranBuffer);
}

// The letters stand 8 pixels apart when lightest (92) and 18 when darkest.
void EcritSignature() {
    for (uint16_t y = 0; y <= 38; ++y) std::memset(EcranBuffer + PixelAddress(0, y), 0, 181);
    const auto n = static_cast<uint8_t>(Loop % 20);
    const auto c = static_cast<uint8_t>(n <= 10 ? kSignatureLight + n : 112 - n);
    SetCouleurTexte(c);
    for (j = 1; j <= 8; ++j)
        EcritLettreXY(static_cast<uint16_t>(j * (8 + (c - kSignatureLight))),
                      static_cast<uint16_t>(Round(std::cos((2 * j + Loop) / 3.0) * 13.0) + 15),
                      ph1[j - 1u], EcranBuffer);
}

// The new value of a ring's pixel from itself and the pixel inside it.
uint8_t Swirled(uint8_t inner, uint8_t ring) {
    auto v = static_cast<int16_t>((inner + ring) / 2 + 2);
    if (v < 9) v = kCloudBrightest;
    if (v > kCloudDarkest) v = kCloudDarkest;
    return static_cast<uint8_t>(v);
}

// Swirled(inner, ring) by the sum inner + ring (0..510) alone: a lookup in
// place of the halving and the two limits, whose branches the swirl's values
// make unpredictable.
const auto kSwirledBySum = [] {
    std::array<uint8_t, 511> bySum{};
    for (int sum = 0; sum < 511; ++sum)
        bySum[static_cast<size_t>(sum)] =
            Swirled(static_cast<uint8_t>(sum / 2), static_cast<uint8_t>(sum - sum / 2));
    return bySum;
}();

}  // namespace

void TourneNuagePlain(const uint16_t* T, uint16_t radius, uint16_t rotation, Frame Buffer) {
    for (uint16_t r = radius; r >= 1; --r)
        for (uint16_t a = 1; a <= 360; ++a)
            PutPixelPolaire(T, r, static_cast<uint16_t>(a + rotation),
                            Swirled(GetPixelPolaire(T, static_cast<uint16_t>(r - 1), a, Buffer),
                                    GetPixelPolaire(T, r, a, Buffer)),
                            Buffer);
}

void TourneNuageTable(const uint16_t* T, uint16_t radius, uint16_t rotation, Frame Buffer) {
    // Angle a = 1..360 reads place a mod 360 and writes place
    // (a + rotation) mod 360; unless the sum wraps round 16 bits, the places
    // written run on by one from (1 + rotation) mod 360 and go back to 0 once.
    if (rotation > 65535 - 360) {
        TourneNuagePlain(T, radius, rotation, Buffer);
        return;
    }
    const int firstTo = (1 + rotation) % 360;
    const Frame buffer = Buffer;  // in a local, kept in a register
    const uint8_t* swirled = kSwirledBySum.data();
    for (uint16_t r = radius; r >= 1; --r) {
        const uint16_t* inner = T + (r - 1) * 360u;
        const uint16_t* ring = T + r * 360u;
        int to = firstTo;
        auto step = [&](int from) {
            buffer[ring[to]] = swirled[buffer[inner[from]] + buffer[ring[from]]];
            if (++to == 360) to = 0;
        };
        for (int from = 1; from < 360; ++from) step(from);
        step(0);
    }
}

void InitVoiture(TVoiture& V) {
    V.X = kRoadStart;
    V.Y = kRoadRow;
    V.Coul = static_cast<uint8_t>(105 + Random(6));
    V.Modele = static_cast<uint8_t>(Random(8));
    V.Vitesse = static_cast<int8_t>(-(1 + Random(7)));
}

void MouvementVoiture(TVoiture& V) {
    V.X = static_cast<uint16_t>(V.X + V.Vitesse);  // past column 0 wraps to 65529..65535
    if (V.X > 273) InitVoiture(V);
}

void DeplaceTexte(uint16_t& X, uint16_t& Y) {
    X = static_cast<uint16_t>(X + Random(3) - 1);  // -1 from column 0 wraps, then held at 150
    Y = static_cast<uint16_t>(Y - 1);              // -1 from row 0 wraps, then restarts at 150
    if (X > 150) X = 150;
    if (Y > 200) Y = 150;
}

void DoNuages(uint16_t Duree) {
    const LoadedPicture loaded(ImgVoitures, "gfx\\cars.pcx");
    CutSilhouettes();
    ProgrammePalette();
    PreparePolarTables();
    std::memset(EcranBuffer, kBackground, kFrameBytes);
    Rotation = 5;
    TexteX = 140;
    TexteY = 150;
    ph1 = "TRUXOLEM";
    for (i = 0; i < kCarCount; ++i) {
        InitVoiture(Voitures[i]);
        Voitures[i].X = static_cast<uint16_t>(kRoadStart - 40 * i);
    }

    Loop = 0;
    while (SceneRunning(Duree)) {
        EcritSignature();
        Rotation = static_cast<uint16_t>(Rotation + 5 + Random(5));
        SemeNuage();
        TourneNuage();

        DeplaceTexte(TexteX, TexteY);
        SetCouleurTexte(static_cast<uint8_t>(1 + Random(83)));
        EcritTexteXY(TexteX, TexteY, kCaption, EcranBuffer);

        std::memset(EcranBuffer + PixelAddress(0, 176), kRoadColour,
                    kScreenWidth * (kScreenHeight - 176));  // rows 176..199
        for (i = 0; i < kCarCount; ++i) {
            MouvementVoiture(Voitures[i]);
            AfficheVoiture(static_cast<uint8_t>(7 - i), Voitures[i]);
        }

        AttendEcran();
        CopyPage(EcranBuffer, EcranVRAM);
        // The caption just shown stays behind in colour 0 wherever nothing
        // repaints it; inside the cloud it turns into bright streaks.
        SetCouleurTexte(0);
        EcritTexteXY(TexteX, TexteY, kCaption, EcranBuffer);
        EndFrame(Duree);
    }
}

}  // namespace quexal
