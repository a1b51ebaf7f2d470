// The memory traffic no show can avoid: for each of the show's 7,726
// refreshes, one 64000-byte frame cleared and one copied to another, then
// nothing else. scripts/bench.sh plays it by turns with the show and prints
// the show's cost as a multiple of this one.
//
// Usage: quexal-traffic [REFRESHES]   (default 7726)
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/geometry.h"

namespace {

using quexal::kFrameBytes;
constexpr uint32_t kShowRefreshes = 7726;

alignas(64) uint8_t Buffer[65536];
alignas(64) uint8_t Video[65536];

}  // namespace

int main(int argc, char** argv) {
    uint32_t refreshes = kShowRefreshes;
    if (argc > 1) {
        const std::string_view text = argv[1];
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), refreshes);
        if (ec != std::errc() || end != text.data() + text.size()) {
            std::fprintf(stderr, "quexal-traffic: '%s' is not a number of refreshes\n", argv[1]);
            return 2;
        }
    }
    for (uint32_t r = 0; r < refreshes; ++r) {
        std::memset(Buffer, static_cast<int>(r & 0xFF), kFrameBytes);
        // The frame drawn: one byte, so that the clear and the copy are not
        // optimised away as writes no one reads.
        Buffer[r % kFrameBytes] = 1;
        std::memcpy(Video, Buffer, kFrameBytes);
        asm volatile("" : : "r"(Video) : "memory");
    }
    uint32_t sum = 0;
    for (uint32_t b = 0; b < kFrameBytes; b += 4096) sum += Video[b];
    return sum == UINT32_MAX ? 1 : 0;  // never: only keeps the last frame read
}
