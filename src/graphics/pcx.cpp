#include "graphics/pcx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// A file read, or why not. A name that leads nowhere (no such file, or no
// such folder on the way) is missing, the normal case for a picture the
// viewer does not supply; anything else has a reason worth saying.
struct Reading {
    bool missing = false;
    std::string why;  // empty: read
};

std::string WithReason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "of another kind";
}

// A missing name that is itself a link points at nothing: said, not missing.
Reading Missing(const std::filesystem::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return {false, "a link to a missing file"};
    return {true, "not found"};
}

// Opens the file once, without waiting for anything (a named pipe swapped in
// under the name opens at once and is then refused), looks at what was
// opened, and reads it from that descriptor whole.
Reading ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return Missing(path);
        return {false, WithReason("cannot be opened", error)};
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) return {false, WithReason("cannot be read", errno)};
    if (!S_ISREG(st.st_mode))
        return {false, std::string("not a regular file (") + KindOf(st.st_mode) + ")"};
    // Read to its end whatever its size said, in case it grows meanwhile.
    constexpr size_t kChunk = 64u << 10;
    for (;;) {
        if (bytes.size() > kLargestFile) return {false, "too large for a picture"};
        const size_t have = bytes.size();
        bytes.resize(have + kChunk);
        const ssize_t got = read(fd, bytes.data() + have, kChunk);
        if (got < 0) {
            bytes.resize(have);
            if (errno == EINTR) continue;
            return {false, WithReason("cannot be read", errno)};
        }
        bytes.resize(have + static_cast<size_t>(got));
        if (got == 0) return {};
    }
}

void ReportUnusable(const std::filesystem::path& path, const std::string& why, bool builtin) {
    if (!reportedFiles.insert(path.string()).second) return;
    std::fprintf(stderr, "quexal: %s: %s; %s\n", path.string().c_str(), why.c_str(),
                 builtin ? "using the built-in picture" : "the picture stays empty");
}

// Why the folder cannot supply pictures though it is there in some form (a
// link to nothing or round in a loop, a folder that cannot be searched), or
// empty: a folder to look in, or none at all, which is the normal case.
std::string FolderProblem(const std::filesystem::path& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            struct stat link {};
            if (lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                return "a link to a missing folder";
            return {};
        }
        return WithReason("cannot be opened", error);
    }
    if (!S_ISDIR(st.st_mode)) return {};
    if (access(folder.c_str(), X_OK) != 0) return WithReason("cannot be searched", errno);
    return {};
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
    // A folder that is there but cannot be looked into: one line for it, and
    // none for each of its files.
    if (const std::string why = FolderProblem(HostPath(folder)); !why.empty()) {
        std::fprintf(stderr, "quexal: %s: %s; using the built-in pictures\n", folder.c_str(),
                     why.c_str());
        for (const std::string_view name : BuiltinPictureNames())
            reportedFiles.insert((HostPath(folder) / name).string());
        return;
    }
    std::string supplied;
    std::vector<std::pair<std::filesystem::path, std::string>> unusable;
    for (const std::string_view name : BuiltinPictureNames()) {
        const auto path = HostPath(folder) / name;
        std::vector<uint8_t> bytes;
        Reading reading = ReadFile(path, bytes);
        if (reading.missing) continue;
        if (reading.why.empty())
            if (const char* why = TPCXImg().Decode(bytes)) reading.why = why;
        if (!reading.why.empty()) {
            unusable.emplace_back(path, reading.why);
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
    Points.assign(65536, 0);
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
    Reading reading = ReadFile(path, bytes);
    if (reading.why.empty()) {
        const char* why = Decode(bytes);
        if (!why) return;
        reading.why = why;
    }

    // The viewer's gfx folder overrides the built-in pictures file by file, so
    // a picture missing from it is the normal case and goes unsaid.
    const auto builtin = BuiltinPicture(path.filename().string());
    if (!reading.missing || builtin.empty()) ReportUnusable(path, reading.why, !builtin.empty());
    if (builtin.empty() || Decode(builtin) != nullptr) {
        Free();
        Header = TPCXHeader{};
    }
}

void TPCXImg::Free() {
    std::vector<uint8_t>().swap(Points);
    Taille = 0;
}

}  // namespace quexal
