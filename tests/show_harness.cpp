#include "show_harness.h"

#include <cstdlib>
#include <cstring>

#include "main/quexal.h"
#include "main/vars.h"
#include "png_frame.h"

namespace quexal {

void ShowHarness::Start(std::vector<ScriptedKey> keys, uint32_t seed) {
    shots.clear();
    display = std::make_unique<HeadlessDisplay>(std::move(keys), [this](const RefreshRecord& r) {
        Shot s;
        s.vram.assign(r.vram, r.vram + kFrameBytes);
        std::memcpy(s.dac.data(), r.dac, s.dac.size());
        s.loop = r.loop;
        s.step = r.step;
        shots.push_back(std::move(s));
    });
    Progress = ShowProgress{};
    UsePlatform(*display);
    InitVars(seed);
    started_ = true;
}

void ShowHarness::TearDown() {
    if (started_) FreeVars();
    started_ = false;
}

void ShowHarness::Play(void (*scene)(uint16_t Duree), uint16_t duree) {
    scene(duree);
    AttendEcran();
}

const Shot& ShowHarness::FrameWithLoop(int32_t loop) const {
    for (const Shot& s : shots)
        if (s.loop == loop) return s;
    ADD_FAILURE() << "no refresh showed the frame of Loop " << loop;
    static const Shot none{std::vector<uint8_t>(kFrameBytes), {}, -1, 0};
    return none;
}

void ShowHarness::Look(const std::string& name, const Shot& shot) const {
    const char* dir = std::getenv("QUEXAL_LOOK");
    if (!dir || !*dir) return;
    const std::string why =
        WriteFramePng(std::string(dir) + "/" + name + ".png", shot.vram.data(), shot.dac.data(), 2);
    if (!why.empty()) ADD_FAILURE() << why;
}

}  // namespace quexal
