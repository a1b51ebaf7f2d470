// Pictures: 256-colour PCX files with one 8-bit plane, run-length encoded,
// origin (0, 0), a row length equal to the width, at most 65535 pixels and
// the 256-colour table at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics/mode13h.h"

namespace quexal {

#pragma pack(push, 1)
struct TPCXHeader {
    uint8_t Signature;
    uint8_t Version;
    uint8_t RLEComp;
    uint8_t NbBitsParPixel;
    uint16_t MinGauche;
    uint16_t MinHaut;
    uint16_t MaxGauche;
    uint16_t MaxHaut;
    uint16_t HRes;
    uint16_t VRes;
    TRGBCol Palette16[16];
    uint8_t Reserve1;
    uint8_t NbPlans;
    uint16_t NbOctetsParLigne;
    uint16_t TypePalette;
    uint8_t Reserve2[58];
};
#pragma pack(pop)
static_assert(sizeof(TPCXHeader) == 128);

class TPCXImg {
public:
    std::string FileName;
    TPCXHeader Header{};
    int32_t Taille = 0;
    TPalette Palette256{};  // the file's table, components 0..255 as stored

    // FileName = Nom (cut to 255 characters). No file access.
    void Create(const std::string& Nom);
    // Reads the file named FileName ("gfx\\biohaz.pcx", relative to the current
    // directory). A file that is missing or not of the accepted kind gives way
    // to the built-in copy of the demo's own picture: quietly for a missing
    // file, else with one line on stderr, once a run for each file.
    void ChargeImage();
    // Decodes a whole file held in memory. Returns null on success, or a short
    // reason; on failure the picture is left empty (every GetPoint reads 0).
    const char* Decode(std::span<const uint8_t> file);
    // Pixel at column X, row Y: byte (Y * NbOctetsParLigne + X) mod 65536 of
    // the pixel block, which always spans 65536 bytes (0 past Taille).
    uint8_t GetPoint(uint16_t X, uint16_t Y) const {
        if (Points.empty()) return 0;  // nothing loaded
        return Points[static_cast<uint16_t>(uint32_t{Y} * Header.NbOctetsParLigne + X)];
    }
    // Empties the picture (every GetPoint reads 0) and gives its pixel block
    // back to the heap.
    void Free();

private:
    // The 65536 bytes while a picture is loaded, else none: the scenes'
    // pictures, loaded one after the other, take the same block in turn
    // instead of one each from the start.
    std::vector<uint8_t> Points;
};

// A scene's picture for the length of a scope: Create and ChargeImage when it
// begins, Free when it ends, however it ends (a closed window unwinds the
// show through the scene).
class LoadedPicture {
public:
    LoadedPicture(TPCXImg& Picture, const std::string& Nom) : picture_(Picture) {
        Picture.Create(Nom);
        Picture.ChargeImage();
    }
    ~LoadedPicture() { picture_.Free(); }
    LoadedPicture(const LoadedPicture&) = delete;
    LoadedPicture& operator=(const LoadedPicture&) = delete;

private:
    TPCXImg& picture_;
};

// The folder the demo's picture names are read under: the current directory
// (empty, the default) or the given one, for a program that must keep its own
// current directory.
void SetPictureFolder(const std::string& folder);

// Begins a run's account of the viewer's pictures on stderr: says in one line
// which of the demo's pictures folder ("gfx", relative to the current
// directory) supplies with a usable file of its own (none: no line), then one
// line for each file there that cannot be used, and forgets the files
// reported in earlier runs.
void ReportViewerPictures(const std::string& folder);

}  // namespace quexal
