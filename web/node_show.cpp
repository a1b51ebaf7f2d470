// The headless show compiled to WebAssembly and run in Node: how fast the
// page could replay the show from its first refresh, as a seek does.
//
//   node quexal-node.js [--seed N] [--raw]
//
// Plays the whole show on the virtual clock twice in one process and prints,
// for each play, the simulated time, the wall time and their ratio. The first
// play includes V8 compiling each function on its first call; the second runs
// code already compiled, as a seek on the page does when it replays the show
// from its first refresh. --raw plays once and writes every refresh to stdout
// instead (64000 indices, then 768 DAC bytes, all zero in text mode), as
// quexal-capture --raw does, so that the two builds' frames can be compared
// byte for byte.
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "backends/headless/headless.h"
#include "platform/geometry.h"
#include "sequence/quexal.h"

int main(int argc, char** argv) {
    uint32_t seed = 1;
    bool raw = false;
    for (int a = 1; a < argc; ++a) {
        const std::string_view option = argv[a];
        if (option == "--raw") {
            raw = true;
        } else if (option == "--seed" && a + 1 < argc) {
            const std::string_view text = argv[++a];
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
            if (ec != std::errc() || end != text.data() + text.size()) {
                std::fprintf(stderr, "quexal-node: seed '%s' is not a number\n", argv[a]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: quexal-node [--seed N] [--raw]\n");
            return 2;
        }
    }

    static const uint8_t kBlack[quexal::kFrameBytes] = {};
    bool written = true;
    const int plays = raw ? 1 : 2;
    int code = 0;
    for (int play = 1; play <= plays; ++play) {
        quexal::HeadlessDisplay display({}, [&](const quexal::RefreshRecord& r) {
            if (!raw || !written) return;
            written = std::fwrite(r.graphics ? r.vram : kBlack, 1, quexal::kFrameBytes, stdout) ==
                          quexal::kFrameBytes &&
                      std::fwrite(r.graphics ? r.dac : kBlack, 1, quexal::kDacBytes, stdout) ==
                          quexal::kDacBytes;
        });
        const auto start = std::chrono::steady_clock::now();
        code = quexal::Quexal(display, seed);
        display.Finish();
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        if (raw) break;
        std::printf("simulated %.1f ms, wall %.1f ms: %.1f times real time (%s)\n",
                    display.ElapsedMs(), wallMs, display.ElapsedMs() / wallMs,
                    play == 1 ? "first play" : "played again");
        if (code != 0) return code;
    }
    if (raw && (std::fflush(stdout) != 0 || !written)) {
        std::fprintf(stderr, "quexal-node: stdout: %s\n", std::strerror(errno));
        return 1;
    }
    return code;
}
