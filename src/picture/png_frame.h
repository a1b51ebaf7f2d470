// Writes one frame as an indexed PNG with the DAC as its palette. Each file is
// written as an OutputFile: under a hidden temporary name, renamed once whole
// (over a file of that name, or with Existing::kKeep failing with EEXIST if
// there is one), and nothing left under its name when a write fails. Each function returns an
// empty string, or the reason (the system's, where it has one) without the
// file's name.
#pragma once

#include <cstdint>
#include <string>

#include "picture/output_file.h"
#include "platform/dac_colour.h"

namespace quexal {

// vram: 64000 indices; dac: 768 components 0..63, widened to 0..255 as
// (c * 255 + 31) / 63. scale N >= 1 makes the picture 320N x 240N: every pixel
// N wide and 1.2 N tall (nearest neighbour), the shape a VGA monitor gave.
// scale 0 writes the bare 320 x 200.
std::string WriteFramePng(const std::string& path, const uint8_t* vram, const uint8_t* dac,
                          int scale);

// The bare 320 x 200 frame, indexed, the DAC widened as above for its
// palette, with a pHYs chunk giving the VGA's pixel shape, 5 wide to 6 tall
// (6 pixels a unit across, 5 down, unit unknown): a viewer that honours it
// shows the picture at 4:3. WriteFramePng writes this at scale 0.
std::string WriteVgaFramePng(const std::string& path, const uint8_t* vram, const uint8_t* dac,
                             Existing existing = Existing::kReplace);

// A truecolour picture of width x height pixels, row after row, each packed
// 0xAABBGGRR (red in the low byte); the alpha byte is not written.
std::string WriteRgbPng(const std::string& path, const uint32_t* pixels, int width, int height,
                        Existing existing = Existing::kReplace);

}  // namespace quexal
