// quexal-capture: the whole show on the headless display, written out refresh
// by refresh (see --help).
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "capture_files.h"
#include "capture_options.h"
#include "capture_outputs.h"
#include "capture_progress.h"
#include "picture/output_file.h"
#include "sequence/quexal.h"

namespace {

// What an interrupted run must undo, kept where a signal handler can read it.
char gUnfinishedVideo[4096];
volatile pid_t gCounter = -1;
volatile sig_atomic_t gBarShown = 0;

// The signals that end the program by default, and may come while it writes.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};

// An ending signal while the outputs are written: their temporary files go,
// the counting child ends, and the process dies of the same signal.
extern "C" void Interrupted(int signal) {
    if (gUnfinishedVideo[0]) unlink(gUnfinishedVideo);
    quexal::RemoveUnfinishedOutputs();
    if (gCounter > 0) kill(gCounter, SIGKILL);
    if (gBarShown) {
        const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

void CleanUpOnInterrupt(const std::string& video) {
    if (video.size() < sizeof gUnfinishedVideo)
        std::memcpy(gUnfinishedVideo, video.c_str(), video.size() + 1);
    struct sigaction action {};
    action.sa_handler = Interrupted;
    sigemptyset(&action.sa_mask);
    for (const int s : kEndingSignals) {
        struct sigaction now {};
        // One the program was started ignoring (SIGHUP under nohup) stays so.
        if (sigaction(s, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaction(s, &action, nullptr);
    }
}

void BlockInterrupts(bool block) {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndingSignals) sigaddset(&set, s);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// Writes to the standard output with write(): 0 once all of it is out, else
// 1 with a message giving the system's reason for the first write that
// failed (a text larger than the stream's buffer fails inside write(), before
// the flush).
template <typename Write>
int WriteOut(const char* what, Write write) {
    errno = 0;
    write();
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "quexal-capture: cannot write %s to the standard output: %s\n", what,
                 std::strerror(errno ? errno : EIO));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quexal;
    const ParsedOptions parsed =
        ParseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        if (parsed.noOutput) std::fputs(UsageStart().c_str(), stderr);
        std::fprintf(stderr, "quexal-capture: %s\n", parsed.error.c_str());
        return 2;
    }
    CaptureOptions resolved = parsed.options;
    if (resolved.help) {
        return WriteOut("the help", [] { std::fputs(UsageText().c_str(), stdout); });
    }
    if (resolved.version) {
        return WriteOut("the version", [] { std::printf("quexal-capture %s\n", QUEXAL_VERSION); });
    }
    // A step, or the end of a show that keys cut short, is known only from the
    // show itself, played once first.
    if (resolved.fromTime || resolved.toTime) {
        const std::optional<ShowOutline> known = OutlineWithoutPlaying(resolved);
        const std::string why =
            ResolveShowTimes(resolved, known ? *known : OutlineShow(resolved.seed, resolved.keys));
        if (!why.empty()) {
            std::fprintf(stderr, "quexal-capture: %s\n", why.c_str());
            return 2;
        }
    }
    const CaptureOptions& options = resolved;
    if (!options.video.empty()) {
        VideoFormat format;
        const std::string refused =
            ChooseVideoFormat(options.video, IsStreamName(options.video), options.Video(), format);
        if (!refused.empty()) {
            std::fprintf(stderr, "quexal-capture: %s\n", refused.c_str());
            return 2;
        }
        if (options.video == "-" && isatty(STDOUT_FILENO)) {
            std::fprintf(stderr,
                         "quexal-capture: --video -: the standard output is a terminal; "
                         "send it through a pipe (| ffplay -) or name a file\n");
            return 2;
        }
    }
    if (const std::string why = SameFileOutputs(options); !why.empty()) {
        std::fprintf(stderr, "quexal-capture: %s\n", why.c_str());
        return 2;
    }
    std::fputs(RemoveStaleTemporariesOf(options).c_str(), stderr);

    // While a video is written a terminal shows how far it is; a child counts
    // the show's refreshes meanwhile, forked before the encoder starts threads.
    const bool bar = !options.video.empty() && isatty(STDERR_FILENO);
    ShowLength length;
    if (bar) length.Start(options);
    gCounter = length.Child();

    // A signal between making the temporary file and knowing its name waits.
    BlockInterrupts(true);
    CaptureOutputs outputs;
    const std::string why = outputs.Open(options);
    CleanUpOnInterrupt(outputs.VideoInProgress());
    BlockInterrupts(false);
    if (!why.empty()) {
        std::fprintf(stderr, "quexal-capture: %s\n", why.c_str());
        return 1;
    }

    // The bar counts the refreshes whose frames are encoded: the show itself
    // runs ahead of the encoders.
    std::optional<ProgressBar> progress;
    gBarShown = bar;
    auto total = [&]() -> uint64_t {
        const auto refreshes = length.Poll();
        gCounter = length.Child();
        if (refreshes) return SpanLength(*refreshes, options);
        return options.to == UINT64_MAX ? 0 : options.to - options.from + 1;
    };
    uint64_t recorded = 0;  // the refreshes of the span the show has played
    auto redraw = [&] { progress->Show(outputs.VideoRefreshesEncoded(), total()); };
    if (bar) {
        progress.emplace(stderr);
        outputs.WhileVideoWaits(redraw);
    }

    // With no timeline nor table to complete, the show is cut short once its
    // last kept refresh is written, as a closed window would end it.
    const auto wallStart = std::chrono::steady_clock::now();
    HeadlessDisplay display(options.keys, [&](const RefreshRecord& r) {
        outputs.Record(r);
        if (r.refresh >= options.from && r.refresh <= options.to)
            recorded = r.refresh - options.from + 1;
        if (progress) redraw();
        if (!options.stats && outputs.Complete()) throw ShowClosed{};
    });
    if (options.stats) display.MeasureComputeTime();
    int code = 0;
    try {
        code = Quexal(display, options.seed);
        display.Finish();
    } catch (const ShowClosed&) {
    }
    const std::string failure = outputs.Close();
    if (progress) progress->End(recorded, recorded, failure.empty());
    gUnfinishedVideo[0] = '\0';
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
            .count();

    if (!failure.empty()) {
        std::fprintf(stderr, "quexal-capture: %s\n", failure.c_str());
        return 1;
    }
    if (options.stats) {
        if (const int failed = WriteOut("the table of --stats", [&] {
                WriteStats(stdout, display.Stats(), display.ElapsedMs(), wallMs);
            }))
            return failed;
    }
    return code;
}
