// The video's frames against the show's refreshes, and its settings read
// from the command line and the file's name: nothing here needs FFmpeg.
#include <cctype>
#include <numeric>

#include "capture_video.h"

namespace quexal {

namespace {

// Wide enough for a refresh count times 1000 times a rate's numerator.
__extension__ typedef unsigned __int128 Wide;

bool EndsWithMkv(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".mkv";
}

}  // namespace

uint64_t FramesWithin(uint64_t refreshes, VideoRate rate) {
    // Frame k shows at k * den / num seconds; refresh j begins at j / 70.086.
    // Frames before refresh n begins: k * den * 70086 < n * 1000 * num.
    const Wide above = Wide{refreshes} * 1000u * rate.num;
    const Wide below = Wide{rate.den} * 70086u;
    return static_cast<uint64_t>((above + below - 1) / below);
}

uint64_t RefreshOfFrame(uint64_t k, VideoRate rate) {
    return static_cast<uint64_t>(Wide{k} * rate.den * 70086u / (Wide{rate.num} * 1000u));
}

ParsedRate ParseVideoRate(const std::string& text) {
    ParsedRate parsed;
    auto fail = [&](const std::string& why) {
        parsed.error = "--fps: '" + text + "' " + why;
        return parsed;
    };
    auto digits = [](const std::string& s) {
        return !s.empty() && s.size() <= 9 &&
               s.find_first_not_of("0123456789") == std::string::npos;
    };
    const char* notARate = "is not a rate like 60, 59.94 or 30000/1001";
    uint64_t num = 0, den = 1;
    if (const size_t slash = text.find('/'); slash != std::string::npos) {
        const std::string a = text.substr(0, slash), b = text.substr(slash + 1);
        if (!digits(a) || !digits(b)) return fail(notARate);
        num = std::stoull(a);
        den = std::stoull(b);
        if (den == 0) return fail("divides by zero");
    } else {
        const size_t dot = text.find('.');
        const std::string whole = text.substr(0, dot);
        const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
        if (!digits(whole) || (dot != std::string::npos && !digits(fraction)))
            return fail(notARate);
        if (fraction.size() > 6) return fail("has more than six decimals");
        num = std::stoull(whole + fraction);
        for (size_t i = 0; i < fraction.size(); ++i) den *= 10;
    }
    const uint64_t g = std::gcd(num, den);
    if (g > 0) num /= g, den /= g;
    if (num < den || num > 1000 * den) return fail("is not from 1 to 1000 frames a second");
    if (num > kLargestRateTerm || den > kLargestRateTerm)
        return fail("is too fine a fraction (terms up to 1000000)");
    parsed.rate = {static_cast<uint32_t>(num), static_cast<uint32_t>(den)};
    return parsed;
}

VideoCodec CodecForName(const std::string& path) {
    return EndsWithMkv(path) ? VideoCodec::Ffv1 : VideoCodec::H264;
}

}  // namespace quexal
