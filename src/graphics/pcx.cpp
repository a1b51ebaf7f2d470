#include "graphics/pcx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <utility>

#include "graphics/builtin_pictures.h"

namespace quexal {

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kTableBytes = 768;
constexpr uint8_t kTableMarker = 12;
// The largest file of the accepted kind is far smaller; anything bigger is
// not one of ours and is not read into memory.
constexpr uintmax_t kLargestFile = 16u << 20;

constexpr const char* kNotFound = "not found";

// The files reported as unusable since the run began, by host path: each is
// reported once a run, however often its scene plays.
std::set<std::string> reportedFiles;

std::filesystem::path pictureFolder;

// The demo names its files with DOS separators ("gfx\alpha.pcx").
std::filesystem::path HostPath(std::string_view name) {
    std::string p(name);
    std::replace(p.begin(), p.end(), '\\', '/');
    return std::filesystem::path(p);
}

// Reads a whole regular file; returns a reason on failure, null on success.
const char* ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return kNotFound;
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return "cannot be read";
    if (size > kLargestFile) return "too large for a picture";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be opened";
    bytes.resize(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return "cannot be read";
    return nullptr;
}

void ReportUnusable(const std::filesystem::path& path, const char* why, bool builtin) {
    if (!reportedFiles.insert(path.string()).second) return;
    std::fprintf(stderr, "quexal: %s: %s; %s\n", path.string().c_str(), why,
                 builtin ? "using the built-in picture" : "the picture stays empty");
}

// Header words are little-endian in the file, whatever the host's order.
uint16_t Word(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

TPCXHeader ReadHeader(std::span<const uint8_t> b) {
    TPCXHeader h;
    h.Signature = b[0];
    h.Version = b[1];
    h.RLEComp = b[2];
    h.NbBitsParPixel = b[3];
    h.MinGauche = Word(b, 4);
    h.MinHaut = Word(b, 6);
    h.MaxGauche = Word(b, 8);
    h.MaxHaut = Word(b, 10);
    h.HRes = Word(b, 12);
    h.VRes = Word(b, 14);
    for (size_t e = 0; e < 16; ++e) h.Palette16[e] = {b[16 + 3 * e], b[17 + 3 * e], b[18 + 3 * e]};
    h.Reserve1 = b[64];
    h.NbPlans = b[65];
    h.NbOctetsParLigne = Word(b, 66);
    h.TypePalette = Word(b, 68);
    std::copy_n(b.begin() + 70, sizeof h.Reserve2, h.Reserve2);
    return h;
}

}  // namespace

void ReportViewerPictures(const std::string& folder) {
    reportedFiles.clear();
    std::string supplied;
    std::vector<std::pair<std::filesystem::path, const char*>> unusable;
    for (const std::string_view name : BuiltinPictureNames()) {
        const auto path = HostPath(folder) / name;
        std::vector<uint8_t> bytes;
        const char* why = ReadFile(path, bytes);
        if (why == kNotFound) continue;
        if (!why) why = TPCXImg().Decode(bytes);
        if (why) {
            unusable.emplace_back(path, why);
            continue;
        }
        if (!supplied.empty()) supplied += ", ";
        supplied += name;
    }
    if (!supplied.empty())
        std::fprintf(stderr, "quexal: pictures from %s: %s\n", folder.c_str(), supplied.c_str());
    for (const auto& [path, why] : unusable) ReportUnusable(path, why, true);
}

void SetPictureFolder(const std::string& folder) { pictureFolder = folder; }

void TPCXImg::Create(const std::string& Nom) { FileName = Nom.substr(0, 255); }

const char* TPCXImg::Decode(std::span<const uint8_t> file) {
    Free();
    Header = TPCXHeader{};
    if (file.size() < kHeaderBytes) return "shorter than a PCX header";
    const TPCXHeader h = ReadHeader(file);
    // Bits per pixel are not looked at: every accepted file is read as bytes.
    if (h.NbPlans > 1) return "more than one colour plane";
    if (h.MinGauche != 0 || h.MinHaut != 0) return "picture origin is not (0, 0)";
    const uint32_t width = h.MaxGauche + 1u;
    const uint32_t height = h.MaxHaut + 1u;
    if (h.NbOctetsParLigne != width) return "row length differs from the width";
    if (width * height > 65535u) return "more than 65535 pixels";

    const auto taille = static_cast<int32_t>(width * height);
    size_t in = kHeaderBytes;
    int32_t p = 0;
    while (p < taille && in < file.size()) {
        const uint8_t c = file[in++];
        if (c >= 0xC0) {
            if (in >= file.size()) break;
            const uint8_t v = file[in++];
            // A run that would carry past the last pixel stops there.
            const int32_t run = std::min<int32_t>(c & 0x3F, taille - p);
            std::fill_n(Points.begin() + p, run, v);
            p += run;
        } else {
            Points[static_cast<size_t>(p++)] = c;
        }
    }
    if (p < taille) {
        Free();
        return "pixel data ends early";
    }
    Header = h;
    Taille = taille;
    // The 256-colour table: a marker byte 12, then 768 bytes, ending the file.
    // The marker is looked for 769 bytes from the end wherever that falls,
    // header included, just as a short file was read; without it the table
    // keeps what it held.
    if (file.size() >= kTableBytes + 1 && file[file.size() - kTableBytes - 1] == kTableMarker)
        std::memcpy(&Palette256[0].RedVal, file.data() + file.size() - kTableBytes, kTableBytes);
    return nullptr;
}

void TPCXImg::ChargeImage() {
    const auto path = pictureFolder / HostPath(FileName);
    std::vector<uint8_t> bytes;
    const char* why = ReadFile(path, bytes);
    if (!why) why = Decode(bytes);
    if (!why) return;

    // The viewer's gfx folder overrides the built-in pictures file by file, so
    // a picture missing from it is the normal case and goes unsaid.
    const auto builtin = BuiltinPicture(path.filename().string());
    if (why != kNotFound || builtin.empty()) ReportUnusable(path, why, !builtin.empty());
    if (builtin.empty() || Decode(builtin) != nullptr) {
        Free();
        Header = TPCXHeader{};
    }
}

void TPCXImg::Free() {
    std::fill(Points.begin(), Points.end(), uint8_t{0});
    Taille = 0;
}

}  // namespace quexal
