// libFuzzer target for the picture reader: any bytes at all, decoded as a
// PCX file, must give either a picture of the accepted kind or an empty one,
// and never a read or write outside the blocks (the sanitizers watch that).
#include "graphics/pcx.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// Nothing is left past the last pixel: neither a run carried beyond it (63
// bytes at most) nor what an earlier, larger picture stored (which would fill
// a stretch of the block). So the 64 bytes after the last pixel are looked at,
// then one byte in 64 up to the end of the 65536-byte block: the whole block
// at every input would cost the fuzzer ten times its decoding.
bool NothingPastTheLastPixel(const quexal::TPCXImg& img) {
    const auto last = static_cast<uint32_t>(img.Taille);
    for (uint32_t a = last; a < 65536; a += a < last + 64 ? 1 : 64)
        if (img.GetPoint(static_cast<uint16_t>(a), 0) != 0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static quexal::TPCXImg img;
    const char* why = img.Decode(std::span<const uint8_t>(data, size));
    const uint32_t width = img.Header.MaxGauche + 1u;
    const uint32_t height = img.Header.MaxHaut + 1u;
    if (why == nullptr) {
        if (img.Taille < 1 || img.Taille > 65535) __builtin_trap();
        if (static_cast<uint32_t>(img.Taille) != width * height) __builtin_trap();
        if (img.Header.NbOctetsParLigne != width) __builtin_trap();
    } else if (img.Taille != 0) {
        __builtin_trap();
    }
    if (!NothingPastTheLastPixel(img)) __builtin_trap();
    return 0;
}
