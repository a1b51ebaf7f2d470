// The font sheet "alpha.pcx": 144 x 176 pixels, 16 x 16 cells of 9 x 11, the
// glyph of code c in cell (c % 16, c / 16), ink 254 on 0. The glyphs are
// drawn in art/font/alpha.txt, whose format that file's heading describes.
#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "picture.h"

namespace picgen {

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 11;
constexpr int kCells = 16;
constexpr uint8_t kInk = 254;
constexpr const char* kSource = "font/alpha.txt";

[[noreturn]] void Fail(int line, const std::string& why) {
    throw std::runtime_error(std::string(kSource) + ":" + std::to_string(line) + ": " + why);
}

bool Skipped(std::string_view line) { return line.empty() || line.starts_with("//"); }

// "char CODE [LABEL]": the code 0..255; a label of one character must be the
// character of that code, so a block cannot sit under the wrong code unseen.
int ParseHeader(std::string_view line, int lineNo) {
    constexpr std::string_view kWord = "char ";
    if (!line.starts_with(kWord)) Fail(lineNo, "expected \"char CODE LABEL\"");
    line.remove_prefix(kWord.size());
    const size_t end = line.find(' ');
    const std::string_view digits = line.substr(0, end);
    int code = -1;
    const auto [rest, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (digits.empty() || ec != std::errc{} || rest != digits.data() + digits.size() || code < 0 ||
        code > 255)
        Fail(lineNo, "character code must be a number 0..255");
    const std::string_view label = end == std::string_view::npos ? "" : line.substr(end + 1);
    if (label.size() == 1 && static_cast<unsigned char>(label[0]) != code)
        Fail(lineNo, "label '" + std::string(label) + "' is not the character of code " +
                         std::to_string(code));
    return code;
}

}  // namespace

Picture MakeAlpha(const ArtFolder& art) {
    Picture sheet(kCellWidth * kCells, kCellHeight * kCells, 0);
    sheet.palette[kInk] = {255, 255, 255};

    std::istringstream lines(art.Read(kSource));
    std::string line;
    int lineNo = 0;
    bool seen[256] = {};
    auto next = [&] {
        if (!std::getline(lines, line)) return false;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    };
    while (next()) {
        if (Skipped(line)) continue;
        const int code = ParseHeader(line, lineNo);
        if (seen[code]) Fail(lineNo, "code " + std::to_string(code) + " has a block already");
        seen[code] = true;
        const int x0 = kCellWidth * (code % kCells);
        const int y0 = kCellHeight * (code / kCells);
        for (int dy = 0; dy < kCellHeight; ++dy) {
            if (!next()) Fail(lineNo, "code " + std::to_string(code) + " ends before its 11 rows");
            if (line.size() != kCellWidth)
                Fail(lineNo, "row of " + std::to_string(line.size()) + " pixels, expected 9");
            for (int dx = 0; dx < kCellWidth; ++dx) {
                if (line[dx] == '#')
                    sheet.Set(x0 + dx, y0 + dy, kInk);
                else if (line[dx] != '.')
                    Fail(lineNo, std::string("pixel '") + line[dx] + "', expected '#' or '.'");
            }
        }
    }
    return sheet;
}

}  // namespace picgen
