// quexal-capture: the whole show on the headless display, written out refresh
// by refresh (see --help).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "capture_options.h"
#include "capture_outputs.h"
#include "main/quexal.h"
#include "platform/headless.h"

int main(int argc, char** argv) {
    using namespace quexal;
    const ParsedOptions parsed =
        ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "quexal-capture: %s\n", parsed.error.c_str());
        return 2;
    }
    const CaptureOptions& options = parsed.options;
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }

    CaptureOutputs outputs;
    if (std::string why = outputs.Open(options); !why.empty()) {
        std::fprintf(stderr, "quexal-capture: %s\n", why.c_str());
        return 2;
    }

    const auto wallStart = std::chrono::steady_clock::now();
    HeadlessDisplay display(options.keys,
                            [&outputs](const RefreshRecord& r) { outputs.Record(r); });
    const int code = Quexal(display, options.seed);
    display.Finish();
    const std::string failure = outputs.Close();
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
            .count();

    if (!failure.empty()) {
        std::fprintf(stderr, "quexal-capture: %s\n", failure.c_str());
        return 1;
    }
    if (options.stats) WriteStats(stdout, display.Stats(), display.ElapsedMs(), wallMs);
    return code;
}
