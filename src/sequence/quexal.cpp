#include "sequence/quexal.h"

#include <cstring>

#include "core/vars.h"
#include "graphics/fonts13h.h"
#include "graphics/mode13h.h"
#include "particles/motpart.h"
#include "platform/platform.h"
#include "scenes/scenes.h"

namespace quexal {

// Steps 8 to 14 replay the first seven scenes, each for a short while.
const SequenceStep kSequence[kStepCount] = {
    {"DoTitre", DoTitre, 400},
    {"DoMot3D", DoMot3D, 550},
    {"DoDxogl", DoDxogl, 250},
    {"DoNuages", DoNuages, 150},
    {"DoEngrenages", DoEngrenages, 100},
    {"DoGlacons", DoGlacons, 300},
    {"DoGouttes", DoGouttes, 800},
    {"DoTitre", DoTitre, 40},
    {"DoMot3D", DoMot3D, 40},
    {"DoDxogl", DoDxogl, 25},
    {"DoNuages", DoNuages, 15},
    {"DoEngrenages", DoEngrenages, 10},
    {"DoGlacons", DoGlacons, 35},
    {"DoGouttes", DoGouttes, 80},
    {"DoSenfout", DoSenfout, 2000},
    {"DoBump", DoBump, 350},
    {"DoScroll", DoScroll, 650},
    {"DoBt", [](uint16_t) { DoBt(); }, 0},
};

ShowProgress Progress;

namespace {

// Rows 82..92 from column 80: the line stays up for 700 ms before text mode.
void Farewell() {
    Progress.step = kFarewellStep;
    Progress.scene = "Farewell";
    CurrentPlatform().StepBegins(Progress.step, Progress.scene);
    CountFramesBy(nullptr);  // the farewell is no scene's frame
    SetPalette2(0, 0, 0, 0);
    SetPalette2(1, 40, 60, 53);
    SetCouleurTexte(1);
    std::memset(EcranBuffer, 0, kFrameBytes);
    EcritTexteXY(80, 82, "ARVAR ET A BIENTOT !", EcranBuffer);
    CopyPage(EcranBuffer, EcranVRAM);
    Pause(700);
}

}  // namespace

int Quexal(Platform& platform, uint32_t seed) {
    Progress = ShowProgress{};
    UsePlatform(platform);
    InitVars(seed);
    try {
        for (int s = 0; s < kStepCount; ++s) {
            // Once the viewer has pressed Escape, every remaining step is skipped.
            if (s > 0 && FinDeLaDemo) break;
            const SequenceStep& step = kSequence[s];
            Progress.step = s + 1;
            Progress.scene = step.scene;
            platform.StepBegins(Progress.step, Progress.scene);
            step.play(step.duree);
        }
        Farewell();
    } catch (const ShowClosed&) {
        MP_LibereSysPart();
        ReleaseVars();
        throw;
    }
    // The bonus track leaves its last sparks in the pool.
    MP_LibereSysPart();
    FreeVars();
    return 0;
}

}  // namespace quexal
