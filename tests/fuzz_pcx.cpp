// libFuzzer target for the picture reader: any bytes at all, decoded as a
// PCX file, must give either a picture of the accepted kind or an empty one,
// and never a read or write outside the blocks (the sanitizers watch that).
#include <cstddef>
#include <cstdint>
#include <span>

#include "graphics/pcx.h"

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
    // Nothing is stored past the picture's last pixel.
    for (uint32_t a = static_cast<uint32_t>(img.Taille); a < 65536; ++a)
        if (img.GetPoint(static_cast<uint16_t>(a), 0) != 0) __builtin_trap();
    return 0;
}
