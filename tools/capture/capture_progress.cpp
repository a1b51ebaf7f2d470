/*
 * Draws the progress line of a running capture and learns the show's length by playing it again in
 * a child process. Start forks the child, which sends one 64-bit count through a pipe; Poll picks
 * it up without blocking, and SpanLength cuts such a count down to the refreshes asked for.
 * ProgressBar limits its redraws by the time of the last one. ShowLength owns the child and the
 * pipe's read end until Reap releases both.
 */
#include "capture_progress.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>

#include "backends/headless/headless.h"
#include "sequence/quexal.h"

namespace quexal {

namespace {

constexpr int kWidestBar = 40;
constexpr int kNarrowestBar = 10;

std::string Clock(double seconds) {
    // Rounded before it is split, so that 59.6 gives 1:00 and 3725 gives 1:02:05; a negative time
    // gives 0:00.
    const auto s = static_cast<uint64_t>(std::max(0.0, std::round(seconds)));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, s / 3600,
                      s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, s / 60, s % 60);
    return text;
}

int TerminalColumns(std::FILE* out) {
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

std::string ProgressLine(uint64_t done, uint64_t total, double seconds, int columns,
                         bool finished) {
    // Appended piece by piece: GCC 12 warns of a false overlap (-Wrestrict)
    // on a literal + std::string&& concatenation in optimised builds.
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string text = std::to_string(done);
    if (total > 0) {
        text += '/';
        text += std::to_string(total);
    }
    text += " refreshes, ";
    text += std::to_string(static_cast<uint64_t>(std::round(rate)));
    text += " a second";
    if (finished) {
        text += ", done in ";
        text += Clock(seconds);
    } else if (total > 0) {
        text += ", ";
        // 300 of 1200 done in 10 seconds is 30 a second, so the other 900 take 0:30. The min keeps
        // the unsigned difference from wrapping when done passes total.
        text +=
            rate > 0 ? Clock(static_cast<double>(total - std::min(done, total)) / rate) : "-:--";
        text += " left";
    }

    // The last column stays free. With 80 columns and 50 characters of text the room is 26, and a
    // quarter done fills 6 of them, as 6.5 is cut.
    const int room = columns - 1 - static_cast<int>(text.size()) - 3;  // "[" "] "
    // Leaving here on a total of 0 also keeps the division below from dividing by zero.
    if (total == 0 || room < kNarrowestBar) return text.substr(0, std::max(columns - 1, 0));
    const int width = std::min(room, kWidestBar);
    const int filled = static_cast<int>(static_cast<double>(std::min(done, total)) * width /
                                        static_cast<double>(total));
    std::string bar = "[";
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '.');
    bar += "] ";
    return bar + text;
}

// drawn_ is set a second back so that the first Show draws at once. It is computed from start_,
// which must therefore stay declared before it.
ProgressBar::ProgressBar(std::FILE* terminal)
    : out_(terminal),
      start_(std::chrono::steady_clock::now()),
      drawn_(start_ - std::chrono::seconds(1)),
      columns_(TerminalColumns(terminal)) {}

void ProgressBar::Draw(uint64_t done, uint64_t total, bool finished) {
    const auto now = std::chrono::steady_clock::now();
    drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Back to the line's start, the line, then clear what a longer one left.
    std::fprintf(out_, "\r%s\x1b[K",
                 ProgressLine(done, total, seconds, columns_, finished).c_str());
    std::fflush(out_);
}

void ProgressBar::Show(uint64_t done, uint64_t total) {
    if (std::chrono::steady_clock::now() - drawn_ >= std::chrono::milliseconds(100))
        Draw(done, total, false);
}

void ProgressBar::End(uint64_t done, uint64_t total, bool finished) {
    if (finished) Draw(done, total, true);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void ShowLength::Start(const CaptureOptions& options) {
    int ends[2];
    if (pipe(ends) != 0) return;
    // Text still buffered at the fork would exist in both processes and could come out twice.
    std::fflush(nullptr);
    child_ = fork();
    if (child_ < 0) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    if (child_ == 0) {
        // The child plays silently: its stderr goes nowhere.
        close(ends[0]);
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDERR_FILENO);
        uint64_t refreshes = 0;
        try {
            HeadlessDisplay display(options.keys);
            Quexal(display, options.seed);
            display.Finish();
            refreshes = display.RefreshCount();
        } catch (...) {
            _exit(1);
        }
        const bool told = write(ends[1], &refreshes, sizeof refreshes) == sizeof refreshes;
        // _exit skips the exit handlers and stdio buffers inherited from the parent.
        _exit(told ? 0 : 1);
    }
    // With the parent's copy of the write end closed, a child that dies without writing shows up
    // in Poll as end of file; otherwise read would report EAGAIN for ever.
    close(ends[1]);
    pipe_ = ends[0];
    fcntl(pipe_, F_SETFL, O_NONBLOCK);
}

std::optional<uint64_t> ShowLength::Poll() {
    if (refreshes_ || pipe_ < 0) return refreshes_;
    uint64_t refreshes = 0;
    const ssize_t got = read(pipe_, &refreshes, sizeof refreshes);
    if (got == sizeof refreshes) {
        refreshes_ = refreshes;
        Reap(false);
    } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        Reap(false);  // the child failed: the total stays unknown
    }
    return refreshes_;
}

// Once the count or the end of file has come, the child is about to exit and the wait is short.
// The destructor kills it first, or the wait could last for the rest of the show. Resetting both
// fields makes a second call harmless.
void ShowLength::Reap(bool end) {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (child_ > 0) {
        if (end) kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    child_ = -1;
}

ShowLength::~ShowLength() { Reap(true); }

uint64_t SpanLength(uint64_t refreshes, const CaptureOptions& options) {
    // Without this, refreshes - 1 would wrap around. For 7726 refreshes, 100..199 gives 100, the
    // default span 7726, and a from of 8000 gives 0.
    if (refreshes == 0) return 0;
    const uint64_t last = std::min(refreshes - 1, options.to);
    return last >= options.from ? last - options.from + 1 : 0;
}

}  // namespace quexal
