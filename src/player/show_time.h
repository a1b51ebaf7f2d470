// A moment of the show as a viewer names it on a command line: the window's
// --at and the capture tool's --from and --to read it alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quexal {

struct ShowTime {
    enum class Kind { kRefresh, kStep };
    Kind kind = Kind::kRefresh;
    uint64_t refresh = 0;  // kRefresh: the refresh in progress at that moment
    int step = 0;          // kStep: 1..18, or 19 for the farewell

    static ShowTime AtRefresh(uint64_t refresh) { return {Kind::kRefresh, refresh, 0}; }
    static ShowTime AtStep(int step) { return {Kind::kStep, 0, step}; }
    bool operator==(const ShowTime&) const = default;
};

// The farewell line's step, the last one a time may name.
inline constexpr int kLastNamedStep = 19;

struct ParsedShowTime {
    std::optional<ShowTime> time;
    std::string error;  // when time is empty: one line, the text quoted
};

// "73.4" or "73" seconds, "1:13.4" minutes and seconds (two digits of
// seconds, below 60), up to nine decimals; "step:N", where step N (1..19)
// starts (ShowOutline::stepStarts says where); "refresh:N", refresh N itself.
// A time in seconds names the refresh in progress at that moment of the
// 70.086 Hz clock: refresh n begins n / 70.086 s after the show began.
ParsedShowTime ParseShowTime(std::string_view text);

// The refresh in progress ns nanoseconds after the show began: the largest n
// with n / 70.086 s <= ns, exact for every 64-bit ns.
uint64_t RefreshAtNs(uint64_t ns);

// When refresh n begins: n / 70.086 s after the show began, rounded up to
// the nanosecond (the window's clock).
uint64_t RefreshBeginsAtNs(uint64_t refresh);

// What --help says of the notation.
inline constexpr const char* kShowTimeForms =
    "seconds (73.4), m:ss.s (1:13.4), step:N (1..19) or refresh:N";

}  // namespace quexal
