// Golden hashes of chosen frames of every scene: the whole show with seed 1
// and no keys, each step's first, middle and last frame, and two more of the
// bonus track. A change to any scene, picture or the font shows up here and
// in the diff of tests/golden_frames.txt; after checking the frames by eye,
// write the file anew with QUEXAL_UPDATE_GOLDEN=1. A frame that differs is
// written as a PNG (the folder is printed) to look at beside the same frame
// rendered from the last good commit by scripts/golden-frames.sh, which sets
// QUEXAL_GOLDEN_PNG=DIR to have every chosen frame written there.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "picture/png_frame.h"
#include "sequence/quexal.h"
#include "show_harness.h"

namespace quexal {
namespace {

const char* const kGoldenFile = QUEXAL_SOURCE_DIR "/tests/golden_frames.txt";
// The bonus track's fuse halfway burnt, and its flash.
constexpr int32_t kFuseMiddle = 82;
constexpr int32_t kFlash = 165;

struct Key {
    int step;
    int32_t loop;
    bool operator<(const Key& o) const { return step != o.step ? step < o.step : loop < o.loop; }
};

// The frames kept for a step: its first, its middle and its last.
std::map<Key, std::string> PlayAndHash() {
    std::map<int, std::map<int32_t, uint64_t>> seen;  // step -> loop -> hash of first showing
    std::map<int, std::string> names;
    HeadlessDisplay display({}, [&](const RefreshRecord& r) {
        // Filed under the step that drew the frame: a scene's last frame is
        // still on screen while the next step composes its first.
        if (r.loop < 0 || r.loopStep < 1 || r.loopStep > kStepCount) return;
        names[r.loopStep] = kSequence[r.loopStep - 1].scene;
        // The bonus track counts Loop anew in its phases: its frames are
        // filed under their last showing, so that the burning fuse (Loop
        // 1..164) and the flash (165) are not hidden by the opening titles.
        if (r.loopStep == kStepCount)
            seen[r.loopStep].insert_or_assign(r.loop, HashScreen(r));
        else
            seen[r.loopStep].try_emplace(r.loop, HashScreen(r));
    });
    Quexal(display, 1);
    display.Finish();

    std::map<Key, std::string> golden;
    for (const auto& [step, frames] : seen) {
        const int32_t first = frames.begin()->first;
        const int32_t last = frames.rbegin()->first;
        std::vector<int32_t> chosen = {first, (first + last) / 2, last};
        if (step == kStepCount) chosen.insert(chosen.end(), {kFuseMiddle, kFlash});
        for (int32_t loop : chosen) {
            auto at = frames.lower_bound(loop);
            char line[96];
            std::snprintf(line, sizeof line, "%-12s %016" PRIx64, names[step].c_str(), at->second);
            golden[{step, at->first}] = line;
        }
    }
    return golden;
}

// Plays the show again and writes the frames of these keys as seen by
// PlayAndHash (a step's frame at its first showing, the bonus track's at its
// last) to dir as STEP-LOOP-SCENE.png, enlarged twice with the 4:3 shape.
// Returns the files written.
std::vector<std::string> WriteFrames(const std::map<Key, std::string>& keys,
                                     const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::map<Key, std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> frames;
    HeadlessDisplay display({}, [&](const RefreshRecord& r) {
        if (r.loop < 0 || r.loopStep < 1 || r.loopStep > kStepCount) return;
        const Key key{r.loopStep, r.loop};
        if (!keys.count(key) || (r.loopStep != kStepCount && frames.count(key))) return;
        frames[key] = {std::vector<uint8_t>(r.vram, r.vram + kFrameBytes),
                       std::vector<uint8_t>(r.dac, r.dac + 768)};
    });
    Quexal(display, 1);
    display.Finish();
    std::vector<std::string> written;
    for (const auto& [key, frame] : frames) {
        char name[64];
        std::snprintf(name, sizeof name, "%02d-%04d-%s.png", key.step, key.loop,
                      kSequence[key.step - 1].scene);
        const std::string path = (dir / name).string();
        const std::string why = WriteFramePng(path, frame.first.data(), frame.second.data(), 2);
        if (why.empty())
            written.push_back(path);
        else
            ADD_FAILURE() << path << ": " << why;
    }
    return written;
}

TEST(GoldenFrames, EveryScenesChosenFramesMatchTheCheckedInHashes) {
    const auto actual = PlayAndHash();

    if (const char* update = std::getenv("QUEXAL_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream out(kGoldenFile);
        out << "# step loop scene hash: the whole show, seed 1, no keys\n";
        for (const auto& [key, value] : actual)
            out << key.step << ' ' << key.loop << ' ' << value << '\n';
        GTEST_SKIP() << "wrote " << kGoldenFile;
    }
    if (const char* dir = std::getenv("QUEXAL_GOLDEN_PNG"); dir && *dir)
        std::printf("wrote %zu golden frames to %s\n", WriteFrames(actual, dir).size(), dir);

    std::ifstream in(kGoldenFile);
    ASSERT_TRUE(in) << "missing " << kGoldenFile << "; make it with QUEXAL_UPDATE_GOLDEN=1";
    std::map<Key, std::string> expected;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Key key{};
        std::string scene, hash;
        fields >> key.step >> key.loop >> scene >> hash;
        char value[96];
        std::snprintf(value, sizeof value, "%-12s %s", scene.c_str(), hash.c_str());
        expected[key] = value;
    }
    std::map<Key, std::string> differing;
    for (const auto& [key, value] : expected) {
        auto at = actual.find(key);
        if (at == actual.end()) {
            ADD_FAILURE() << "step " << key.step << " loop " << key.loop << " was not shown";
        } else if (at->second != value) {
            ADD_FAILURE() << "step " << key.step << " loop " << key.loop << ": drawn " << at->second
                          << ", golden " << value;
            differing.insert(*at);
        }
    }
    if (!differing.empty()) {
        const auto dir = std::filesystem::absolute("golden-mismatch");
        std::filesystem::remove_all(dir);
        WriteFrames(differing, dir);
        ADD_FAILURE() << differing.size() << " of " << expected.size()
                      << " golden frames differ; as drawn now they are in " << dir.string()
                      << "; scripts/golden-frames.sh DIR renders every golden frame of a"
                         " checkout to compare";
    }
    for (const auto& [key, value] : actual)
        EXPECT_TRUE(expected.count(key)) << "no golden hash for step " << key.step << " loop "
                                         << key.loop << " (" << value << ")";
}

}  // namespace
}  // namespace quexal
