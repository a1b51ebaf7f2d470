// Golden hashes of chosen frames of every scene: the whole show with seed 1
// and no keys, each step's first, middle and last frame, and two more of the
// bonus track. A change to any scene, picture or the font shows up here and
// in the diff of tests/golden_frames.txt; after checking the frames by eye,
// write the file anew with QUEXAL_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/quexal.h"
#include "platform/headless.h"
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

TEST(GoldenFrames, EveryScenesChosenFramesMatchTheCheckedInHashes) {
    const auto actual = PlayAndHash();

    if (const char* update = std::getenv("QUEXAL_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream out(kGoldenFile);
        out << "# step loop scene hash: the whole show, seed 1, no keys\n";
        for (const auto& [key, value] : actual)
            out << key.step << ' ' << key.loop << ' ' << value << '\n';
        GTEST_SKIP() << "wrote " << kGoldenFile;
    }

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
    for (const auto& [key, value] : expected) {
        auto at = actual.find(key);
        if (at == actual.end())
            ADD_FAILURE() << "step " << key.step << " loop " << key.loop << " was not shown";
        else
            EXPECT_EQ(at->second, value) << "step " << key.step << " loop " << key.loop;
    }
    for (const auto& [key, value] : actual)
        EXPECT_TRUE(expected.count(key)) << "no golden hash for step " << key.step << " loop "
                                         << key.loop << " (" << value << ")";
}

}  // namespace
}  // namespace quexal
