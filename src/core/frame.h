// The frame protocol every timed scene follows:
//
//   Loop = 0;
//   while (SceneRunning(Duree)) { compose EcranBuffer; ShowFrame(Duree); }
#pragma once

#include <cstdint>

namespace quexal {

// True while the viewer has not ended the show and Loop < Duree (signed).
bool SceneRunning(uint16_t Duree);

// AttendEcran, ShowPage (CopyPage(EcranBuffer, EcranVRAM)), then EndFrame.
void ShowFrame(uint16_t Duree);

// ++Loop, then at most one key: Escape ends the show, Space ends the scene
// (Loop = Duree), any other key is taken and ignored.
void EndFrame(uint16_t Duree);

}  // namespace quexal
