#include "core/vars.h"

#include <cmath>

#include "core/random.h"
#include "graphics/fonts13h.h"
#include "graphics/pcx.h"

namespace quexal {

uint16_t i, j;
int16_t k, l, m, n, o;
int32_t Loop;
Frame FondBuffer = nullptr;
Frame TxtBuffer = nullptr;
bool FinDeLaDemo = false;
uint8_t CoulTxt;
std::string ph1, ph2, ph3;
Real48 CosTab[360];
Real48 SinTab[360];

void CalculeTables() {
    for (int d = 0; d < 360; ++d) {
        SinTab[d] = std::sin((d * kPi) / 180);
        CosTab[d] = std::cos((d * kPi) / 180);
    }
}

void InitVars(uint32_t seed) {
    Randomize(seed);
    CalculeTables();
    FinDeLaDemo = false;
    CountFramesBy(&Loop);  // every copy to video memory is told its frame
    EcranBuffer = AllocFrame();
    FondBuffer = AllocFrame();
    TxtBuffer = AllocFrame();
    // Once a run, before any picture loads: which pictures the viewer's own
    // gfx folder supplies, and which of its files cannot be used.
    ReportViewerPictures("gfx");
    ChargeFont("gfx\\alpha.pcx");
    InitGraph();
}

void FreeVars() {
    CloseGraph();
    ReleaseVars();
}

void ReleaseVars() {
    FreeFrame(EcranBuffer);
    FreeFrame(FondBuffer);
    FreeFrame(TxtBuffer);
    EcranBuffer = FondBuffer = TxtBuffer = nullptr;
    LibereFont();
}

}  // namespace quexal
