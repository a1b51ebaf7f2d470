/*
 * Steps a timed scene frame by frame; keys end it through the state SceneRunning tests.
 */
#include "core/frame.h"

#include "core/vars.h"
#include "graphics/mode13h.h"

namespace quexal {

namespace {
constexpr uint8_t kEscape = 27;
constexpr uint8_t kSpace = 32;
}  // namespace

bool SceneRunning(uint16_t Duree) { return !FinDeLaDemo && Loop < static_cast<int32_t>(Duree); }

void ShowFrame(uint16_t Duree) {
    AttendEcran();
    ShowPage();
    EndFrame(Duree);
}

void EndFrame(uint16_t Duree) {
    // Counted before the key is read, so that Space leaves Loop at exactly Duree.
    ++Loop;
    if (!KeyPressed()) return;
    switch (ReadKey()) {
        case kEscape: FinDeLaDemo = true; break;
        case kSpace: Loop = Duree; break;
        default: break;
    }
}

}  // namespace quexal
