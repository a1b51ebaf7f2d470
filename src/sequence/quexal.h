// The show: eighteen steps over eleven scenes, then the farewell line.
#pragma once

#include <cstdint>

namespace quexal {

class Platform;

using SceneProc = void (*)(uint16_t Duree);

struct SequenceStep {
    const char* scene;  // the scene procedure's name, "DoTitre" ... "DoBt"
    SceneProc play;     // the scene procedure, called with duree
    uint16_t duree;     // frames (unused by DoBt, which runs phases of its own)
};
inline constexpr int kStepCount = 18;
extern const SequenceStep kSequence[kStepCount];

// Where the show stands, for displays that report on it. step is 0 before the
// first scene, 1..18 during the sequence and kFarewellStep for the farewell.
inline constexpr int kFarewellStep = 19;
struct ShowProgress {
    int step = 0;
    const char* scene = "";
};
extern ShowProgress Progress;

// Plays the whole show on the platform, seeding the generator with seed.
// Returns the exit code (0). Throws ShowClosed if the window is closed.
int Quexal(Platform& platform, uint32_t seed);

}  // namespace quexal
