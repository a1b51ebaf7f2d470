// The progress bar quexal-capture draws on a terminal while it encodes a
// video, and the count of the show's refreshes that gives the bar its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "capture_options.h"

namespace quexal {

// One line of at most columns - 1 characters: a bar when there is room, the
// refreshes done of total, refreshes a second and the time left (the time
// taken once finished). A total of 0 is not known yet: no bar, no time left.
std::string ProgressLine(uint64_t done, uint64_t total, double seconds, int columns,
                         bool finished = false);

// Redraws the line in place on a terminal, at most ten times a second.
class ProgressBar {
public:
    explicit ProgressBar(std::FILE* terminal);
    void Show(uint64_t done, uint64_t total);
    // The last line, kept on screen: finished, or as far as it came.
    void End(uint64_t done, uint64_t total, bool finished);

private:
    void Draw(uint64_t done, uint64_t total, bool finished);

    std::FILE* out_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_;
    int columns_ = 80;
};

// The same show (seed and keys) played in a child process that counts its
// refreshes and tells the count through a pipe, so that the bar knows its
// total without waiting for a show of its own.
class ShowLength {
public:
    ShowLength() = default;
    ShowLength(const ShowLength&) = delete;
    ShowLength& operator=(const ShowLength&) = delete;
    ~ShowLength();  // ends the child if it is still counting

    // Forks the child; call while the process has a single thread.
    void Start(const CaptureOptions& options);

    // The number of refreshes of the whole show, once the child has told it.
    std::optional<uint64_t> Poll();

    pid_t Child() const { return child_; }

private:
    void Reap(bool end);

    pid_t child_ = -1;
    int pipe_ = -1;
    std::optional<uint64_t> refreshes_;
};

// The refreshes from..to that a show of refreshes plays.
uint64_t SpanLength(uint64_t refreshes, const CaptureOptions& options);

}  // namespace quexal
