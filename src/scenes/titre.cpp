// The title: a yellow hazard emblem with a ring of letters turning around it,
// behind its top and in front of the rest; a heartbeat trace on a monitor,
// swinging dots, and captions with a jittering white shadow under cycling hues.
#include "scenes/titre.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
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

TPCXImg ImgTitre;
uint16_t CentreAnneauX, CentreAnneauY;

// Read backwards by the ring: "TRUXOLEM", two spaces, three code-0 cells, two
// spaces, "PRESENTE", a space, three code-0 cells.
constexpr std::string_view Presentation{"TRUXOLEM  \0\0\0  PRESENTE \0\0\0", 27};

constexpr std::string_view kPremiere = "SA PREMIERE";
constexpr std::string_view kRelease = "RELEASE :";
constexpr std::string_view kTitle = "\"QUEXAL...\"";

constexpr int kTracePoints = 50;
constexpr int kDots = 64;
constexpr uint8_t kMaskInk = 254;
constexpr uint8_t kEmblem = 200;
constexpr uint8_t kGrid = 252;
constexpr uint8_t kGlass = 253;
// Trace point i takes 236 - i / 2: 236 for the oldest (i = 1) down to 211
// for the newest, at the head of the sweep.
constexpr uint8_t kTraceTail = 236;
constexpr uint8_t kShadow = 15;
constexpr uint8_t kFirstFace = 96;  // faces cycle through 96..159

// The whole emblem, and its front band (rows 50..80, columns 110..215) that
// the ring passes behind: the picture's ink in each, found once a call.
struct Emblem {
    uint16_t top, bottom, left, right;
    std::vector<Span> ink;
};
Emblem WholeEmblem{0, 199, 0, 319, {}};
Emblem FrontBand{50, 80, 110, 215, {}};

void FindInk(Emblem& e) { e.ink = FindSpans(ImgTitre, kMaskInk, e.top, e.bottom, e.left, e.right); }

// Rows top..bottom (outer) and columns left..right of the picture's ink, in
// the emblem colour, over whatever the frame holds.
void PlotEmblem(const Emblem& e, Frame Buffer) { FillSpans(e.ink, kEmblem, Buffer); }

// Glass over columns 230..310 and rows 140..180, a grid line every 8 columns
// and every 10 rows.
void DrawMonitor(Frame Buffer) {
    constexpr uint16_t kLeft = 230, kRight = 310, kTop = 140, kBottom = 180;
    for (uint16_t y = kTop; y <= kBottom; ++y)
        std::memset(Buffer + PixelAddress(kLeft, y), kGlass, kRight - kLeft + 1);
    for (uint16_t x = kLeft; x <= kRight; x += 8)
        for (uint16_t y = kTop; y <= kBottom; ++y) PutPixel(x, y, kGrid, Buffer);
    for (uint16_t y = kTop; y <= kBottom; y += 10)
        std::memset(Buffer + PixelAddress(kLeft, y), kGrid, kRight - kLeft + 1);
}

// A frame's start as the first steps leave it but for the dots: black, the
// emblem, the monitor. It is the same every frame, so it is drawn once a
// call, into a whole frame block (an address past the frame reads 0 there).
// None of the three is colour 0, so a dot drawn before them stays where the
// backdrop is 0 and is covered everywhere else.
std::vector<uint8_t> Backdrop;

void PrepareBackdrop() {
    Backdrop.assign(kFrameBlockBytes, 0);
    PlotEmblem(WholeEmblem, Backdrop.data());
    DrawMonitor(Backdrop.data());
}

void PlotDot(uint16_t X, uint16_t Y, uint8_t Coul, Frame Buffer) {
    const uint16_t at = PixelAddress(X, Y);
    if (Backdrop[at] == 0) Buffer[at] = Coul;
}

void WriteCaptions(int16_t dx, int16_t dy) {
    EcritTexteXY(static_cast<uint16_t>(30 + dx), static_cast<uint16_t>(30 + dy), kPremiere,
                 EcranBuffer);
    EcritTexteXY(static_cast<uint16_t>(210 + dx), static_cast<uint16_t>(30 + dy), kRelease,
                 EcranBuffer);
    EcritTexteXY(static_cast<uint16_t>(107 + dx), static_cast<uint16_t>(167 + dy), kTitle,
                 EcranBuffer);
}

// Letter c (1..27) stands at angle (20c + Loop*pi)/90 radians on the ellipse
// of radii 92 x 36 around the ring's centre; nearer the viewer (lower on the
// screen) it takes a higher colour, 5 at the top to 41 at the bottom.
void DrawRing() {
    for (i = 1; i <= ph1.size(); ++i) {
        const Real48 a = (20 * i + Loop * kPi) / 90;
        const Real48 depth = std::sin(a);  // -1 at the back of the ring, +1 at the front
        CoulTxt = static_cast<uint8_t>(23 + Round(18 * depth));
        SetCouleurTexte(CoulTxt);
        const auto x = static_cast<uint16_t>(CentreAnneauX + Round(92 * std::cos(a)));
        const auto y = static_cast<uint16_t>(CentreAnneauY + Round(36 * depth));
        EcritLettreXY(x, y, ph1[i - 1], EcranBuffer);
    }
}

// cos((T * kPi) / Periode), kept once worked out for T below 1024 and the
// periods the scene draws (15..24): up to 64 dots pass through each T.
Real48 SwingCosine(uint16_t T, int8_t Periode) {
    auto work = [&] { return std::cos((T * kPi) / Periode); };
    constexpr int kKeptT = 1024, kFirstPeriode = 15, kPeriodes = 10;
    if (T >= kKeptT || Periode < kFirstPeriode || Periode >= kFirstPeriode + kPeriodes)
        return work();
    static std::vector<Real48> kept(kKeptT * kPeriodes, NAN);
    Real48& k = kept[static_cast<size_t>((Periode - kFirstPeriode) * kKeptT + T)];
    if (std::isnan(k)) k = work();
    return k;
}

}  // namespace

void AnimeTrace(uint16_t T, TPointTrace& P) {
    const uint16_t u = T % 45;
    ++P.X;
    if (u == 0) P.Etat = 1;
    switch (P.Etat) {
        case 0: P.Y = 162; break;
        case 1:
            P.Y = static_cast<uint16_t>(162 - Round(15 * std::sin(u * kPi / 10)));
            if (u == 10) P.Etat = 2;
            break;
        case 2:
            P.Y = static_cast<uint16_t>(162 - Round(7 * std::sin(u * kPi / 10)));
            if (u == 20) P.Etat = 0;
            break;
        default: break;
    }
    if (P.X > 310) P.X = 230;
}

void AnimeOnde(uint16_t T, TPointOnde& P) {
    P.X = static_cast<uint16_t>(P.X + P.Sens);
    P.Y = static_cast<uint16_t>(150 + Round(P.Amplitude * SwingCosine(T, P.Periode)));
    if (T % 32 == 0) P.Amplitude = static_cast<int8_t>(5 + Random(10));
    if (T % 30 == 0) P.Periode = static_cast<int8_t>(15 + Random(10));
    if (P.X > 100) {
        P.X = 100;
        P.Sens = -1;
    } else if (P.X < 10) {
        P.X = 10;
        P.Sens = 1;
    }
}

void DoTitre(uint16_t Duree) {
    const LoadedPicture loaded(ImgTitre, "gfx\\biohaz.pcx");
    FindInk(WholeEmblem);
    FindInk(FrontBand);
    for (int e = 1; e <= 255; ++e) {
        const TRGBCol& c = ImgTitre.Palette256[e];
        SetPalette2(static_cast<uint8_t>(e), c.RedVal / 4, c.GreenVal / 4, c.BlueVal / 4);
    }
    CentreAnneauX = 154;
    CentreAnneauY = 90;
    ph1 = ReverseStr(Presentation);
    CoulTxt = 0;
    SetCouleurTexte(0);

    std::array<std::unique_ptr<TPointTrace>, kTracePoints> Traces;
    for (i = 1; i <= kTracePoints; ++i) {
        Traces[i - 1] = std::make_unique<TPointTrace>();
        Traces[i - 1]->X = static_cast<uint16_t>(230 + i);
        Traces[i - 1]->Etat = 0;
    }
    std::array<std::unique_ptr<TPointOnde>, kDots> Ondes;
    for (i = 1; i <= kDots; ++i) {
        auto& p = *(Ondes[i - 1] = std::make_unique<TPointOnde>());
        p.X = static_cast<uint16_t>(10 + i);
        p.Sens = 1;
        p.Periode = static_cast<int8_t>(15 + Random(10));
        p.Amplitude = static_cast<int8_t>(5 + Random(10));
    }

    PrepareBackdrop();
    // Every frame starts by writing all of EcranBuffer: shown by a swap.
    const RebuiltFrames rebuilt;
    Loop = 0;
    while (SceneRunning(Duree)) {
        std::memcpy(EcranBuffer, Backdrop.data(), kFrameBytes);
        for (i = 1; i <= kDots; ++i) {
            TPointOnde& p = *Ondes[i - 1];
            AnimeOnde(static_cast<uint16_t>(i + Loop), p);
            PlotDot(p.X, p.Y, static_cast<uint8_t>(i / 2), EcranBuffer);
        }
        for (i = 1; i <= kTracePoints; ++i) {
            TPointTrace& p = *Traces[i - 1];
            AnimeTrace(static_cast<uint16_t>(i + Loop), p);
            PutPixel(p.X, p.Y, static_cast<uint8_t>(kTraceTail - i / 2), EcranBuffer);
        }
        SetCouleurTexte(kShadow);
        k = static_cast<int16_t>(Random(6));
        l = static_cast<int16_t>(Random(3) - 1);
        WriteCaptions(static_cast<int16_t>(2 + k), static_cast<int16_t>(-2 + l));
        SetCouleurTexte(static_cast<uint8_t>(Loop % 64 + kFirstFace));
        WriteCaptions(0, 0);
        DrawRing();
        // The ring's far side disappears behind the top of the emblem.
        PlotEmblem(FrontBand, EcranBuffer);
        ShowFrame(Duree);
    }
    Backdrop = {};
}

}  // namespace quexal
