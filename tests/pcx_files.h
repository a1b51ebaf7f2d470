// PCX files put together byte by byte, and a scratch current directory to
// lay them out under gfx/.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/mode13h.h"

namespace quexal {

struct PcxHeaderFields {
    uint16_t maxGauche = 0, maxHaut = 0;
    uint16_t octetsParLigne = 1;  // bytes per decoded row
    uint8_t plans = 1;
    uint16_t minGauche = 0, minHaut = 0;
};

// The 128 header bytes of a PCX file of width w and height h, row length w,
// then the given code bytes. Header words are little-endian.
inline std::vector<uint8_t> PcxFile(const PcxHeaderFields& f, const std::vector<uint8_t>& codes) {
    std::vector<uint8_t> out(128 + codes.size(), 0);
    std::copy(codes.begin(), codes.end(), out.begin() + 128);
    auto put16 = [&](size_t at, uint16_t v) {
        out[at] = static_cast<uint8_t>(v & 0xFF);
        out[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    put16(4, f.minGauche);
    put16(6, f.minHaut);
    put16(8, f.maxGauche);
    put16(10, f.maxHaut);
    out[65] = f.plans;
    put16(66, f.octetsParLigne);
    return out;
}

inline std::vector<uint8_t> PcxFile(uint16_t width, uint16_t height,
                                    const std::vector<uint8_t>& codes) {
    return PcxFile({static_cast<uint16_t>(width - 1), static_cast<uint16_t>(height - 1), width},
                   codes);
}

// Pixels as code bytes: each value on its own, escaped by a run of one where
// it would read as a run code.
inline std::vector<uint8_t> PcxCodes(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> codes;
    for (uint8_t v : pixels) {
        if (v >= 0xC0) codes.push_back(0xC1);
        codes.push_back(v);
    }
    return codes;
}

// The marker byte 12 and the 768 bytes of the colour table, as files end.
inline void AppendTable(std::vector<uint8_t>& file, const TPalette& table) {
    file.push_back(12);
    for (const TRGBCol& c : table) {
        file.push_back(c.RedVal);
        file.push_back(c.GreenVal);
        file.push_back(c.BlueVal);
    }
}

// A fresh empty directory made the current one for the life of the object;
// the previous current directory comes back and the directory goes away.
class ScratchDirectory {
public:
    ScratchDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quexal-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a scratch directory";
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~ScratchDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // Writes bytes to a path relative to the directory, making its folders.
    void Write(const std::filesystem::path& relative, const std::vector<uint8_t>& bytes) const {
        const auto full = path_ / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    void MakeFolder(const std::filesystem::path& relative) const {
        std::filesystem::create_directories(path_ / relative);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace quexal
