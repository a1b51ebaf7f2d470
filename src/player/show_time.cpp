/*
 * Turns a viewer's text into a step or a refresh, and converts between nanoseconds and refresh
 * numbers in integers alone, so no rounding error creeps in. ParseShowTime hands the text to Parse
 * and adds the error line when nothing comes back. Parse takes step and refresh numbers as they
 * stand; times in seconds become nanoseconds first, then a refresh through RefreshAtNs.
 */
#include "player/show_time.h"

#include <charconv>

#include "platform/geometry.h"

namespace quexal {

namespace {

constexpr uint64_t kNsPerKs = 1'000'000'000'000;
constexpr uint64_t kNsPerSecond = 1'000'000'000;
// Far beyond any show, and small enough that its nanoseconds fit in 64 bits.
constexpr uint64_t kMostSeconds = 1'000'000'000;

// The digit test refuses signs and spaces; from_chars then refuses a number too big for 64 bits.
std::optional<uint64_t> Digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "S" or "S.fff": nanoseconds, or nothing.
std::optional<uint64_t> SecondsNs(std::string_view text) {
    const size_t dot = text.find('.');
    const auto whole = Digits(text.substr(0, dot));
    if (!whole || *whole > kMostSeconds) return std::nullopt;
    uint64_t ns = *whole * kNsPerSecond;
    if (dot == std::string_view::npos) return ns;
    const std::string_view fraction = text.substr(dot + 1);
    // Nine digits at most keep scale from reaching 0; "73." fails because Digits refuses empty
    // text.
    if (fraction.size() > 9 || !Digits(fraction)) return std::nullopt;
    uint64_t scale = kNsPerSecond;
    for (char c : fraction) {
        scale /= 10;
        ns += static_cast<uint64_t>(c - '0') * scale;
    }
    return ns;
}

std::optional<ShowTime> Parse(std::string_view text) {
    if (text.starts_with("step:")) {
        const auto n = Digits(text.substr(5));
        if (!n || *n < 1 || *n > kLastNamedStep) return std::nullopt;
        return ShowTime::AtStep(static_cast<int>(*n));
    }
    // Both prefixes are tested before the colon search, which would otherwise take them for
    // minutes.
    if (text.starts_with("refresh:")) {
        const auto n = Digits(text.substr(8));
        if (!n) return std::nullopt;
        return ShowTime::AtRefresh(*n);
    }
    std::optional<uint64_t> ns;
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        const auto minutes = Digits(text.substr(0, colon));
        const std::string_view rest = text.substr(colon + 1);
        const auto seconds = SecondsNs(rest);
        // The length is checked before rest[1] is read. "1:5" and "1:5.2" are refused, "1:05.2" is
        // taken.
        if (!minutes || *minutes > kMostSeconds / 60 || !seconds || rest.size() < 2 ||
            rest[1] == '.' || rest[0] == '.' || *seconds >= 60 * kNsPerSecond)
            return std::nullopt;
        ns = *minutes * 60 * kNsPerSecond + *seconds;
    } else {
        ns = SecondsNs(text);
    }
    if (!ns) return std::nullopt;
    return ShowTime::AtRefresh(RefreshAtNs(*ns));
}

}  // namespace

uint64_t RefreshAtNs(uint64_t ns) {
    // Split so that no product overflows.
    return ns / kNsPerKs * kRefreshesPerKs + ns % kNsPerKs * kRefreshesPerKs / kNsPerKs;
}

uint64_t RefreshBeginsAtNs(uint64_t refresh) {
    const uint64_t whole = refresh / kRefreshesPerKs * kNsPerKs;
    const uint64_t part = refresh % kRefreshesPerKs * kNsPerKs;
    // Rounding up makes RefreshAtNs give the same refresh back: refresh 1 begins at 14268185 ns,
    // and one nanosecond earlier still counts as refresh 0.
    return whole + (part + kRefreshesPerKs - 1) / kRefreshesPerKs;
}

ParsedShowTime ParseShowTime(std::string_view text) {
    ParsedShowTime parsed;
    parsed.time = Parse(text);
    if (!parsed.time) {
        // Appended piece by piece: GCC 12 warns of a false overlap (-Wrestrict)
        // on a one-character literal + std::string concatenation.
        parsed.error.reserve(text.size() + 100);
        parsed.error.push_back('\'');
        parsed.error.append(text);
        parsed.error.append("' is not a time: ");
        parsed.error.append(kShowTimeForms);
    }
    return parsed;
}

}  // namespace quexal
