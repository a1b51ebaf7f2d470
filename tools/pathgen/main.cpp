// quexal-pathgen: makes the demo's pen paths from the sources under art/paths/.
//
//   quexal-pathgen --art DIR --out SRCDIR     write the four C++ tables
//   quexal-pathgen --art DIR --check SRCDIR   compare with the committed ones
//   quexal-pathgen --art DIR --png DIR        plot each table, 3x, to look at
//
// A source whose strokes cannot meet their counts, ends, boxes or repeat
// limits is refused with the reasons, and its table is not written (--png
// still plots what it has, to help mend it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pen_path.h"
#include "picture/png_frame.h"
#include "platform/geometry.h"
#include "tables.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw pathgen::SourceError(path.string() + ": cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Each stroke in a colour of its own (cycling through six), its first entry
// white; the three words together as the word scene shows them, two pixels
// wide in its yellow-to-red ramp.
class Plot {
public:
    Plot() : vram_(quexal::kFrameBytes, 0), dac_(quexal::kDacBytes, 0) {
        const uint8_t colours[][3] = {{63, 63, 63}, {63, 20, 20}, {20, 63, 20}, {30, 40, 63},
                                      {63, 63, 20}, {63, 20, 63}, {20, 63, 63}};
        for (int c = 0; c < 7; ++c)
            for (int k = 0; k < 3; ++k) dac_[static_cast<size_t>((c + 1) * 3 + k)] = colours[c][k];
        for (int k = 0; k < 50; ++k) {
            SetDac(10 + k, 60, 60 - k, 10);
            SetDac(60 + k, 60, 10 + k, 10);
        }
    }
    void Strokes(const pathgen::TableSource& table, const std::vector<pathgen::Pixel>& entries) {
        int stroke = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i > 0 && (std::abs(entries[i].x - entries[i - 1].x) > 1 ||
                          std::abs(entries[i].y - entries[i - 1].y) > 1))
                ++stroke;
            Put(entries[i], static_cast<uint8_t>(2 + stroke % 6));
        }
        for (const auto& s : table.strokes)
            if (s.first < static_cast<int>(entries.size()))
                Put(entries[static_cast<size_t>(s.first)], 1);
    }
    void Word(const std::vector<pathgen::Pixel>& entries) {
        for (size_t p = 0; p < entries.size(); ++p)
            for (int l = 0; l < 2; ++l)
                Put({entries[p].x + l, entries[p].y}, static_cast<uint8_t>(10 + (p / 2) % 100));
    }
    std::string Write(const fs::path& path) const {
        return quexal::WriteFramePng(path.string(), vram_.data(), dac_.data(), 3);
    }

private:
    void SetDac(int i, uint8_t r, uint8_t g, uint8_t b) {
        dac_[static_cast<size_t>(i * 3)] = r;
        dac_[static_cast<size_t>(i * 3 + 1)] = g;
        dac_[static_cast<size_t>(i * 3 + 2)] = b;
    }
    void Put(pathgen::Pixel p, uint8_t c) {
        if (p.x >= 0 && p.x < quexal::kScreenWidth && p.y >= 0 && p.y < quexal::kScreenHeight)
            vram_[static_cast<size_t>(p.y * quexal::kScreenWidth + p.x)] = c;
    }
    std::vector<uint8_t> vram_, dac_;
};

// Plots the table to DIR/NAME.png (and its words into the phrase), and says
// how much of it repeats.
void LookAt(const fs::path& dir, const pathgen::TableFile& file, const pathgen::TableSource& table,
            const std::vector<pathgen::Pixel>& entries, Plot& phrase) {
    int repeats = 0;
    for (size_t e = 1; e < entries.size(); ++e) repeats += entries[e] == entries[e - 1];
    std::printf("%s: %zu entries, %d repeats (%.1f %%)\n", file.source, entries.size(), repeats,
                100.0 * repeats / static_cast<double>(entries.size()));
    fs::create_directories(dir);
    Plot plot;
    plot.Strokes(table, entries);
    const fs::path name = dir / fs::path(file.source).filename().replace_extension(".png");
    if (const std::string why = plot.Write(name); !why.empty())
        throw pathgen::SourceError(name.string() + ": " + why);
    if (std::string(file.array) != "Trajectoire") phrase.Word(entries);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quexal-pathgen --art DIR (--out SRCDIR | --check SRCDIR | --png DIR)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path art, out, check, png;
    for (int a = 1; a < argc; ++a) {
        fs::path* into = nullptr;
        if (!std::strcmp(argv[a], "--art")) into = &art;
        if (!std::strcmp(argv[a], "--out")) into = &out;
        if (!std::strcmp(argv[a], "--check")) into = &check;
        if (!std::strcmp(argv[a], "--png")) into = &png;
        if (!into || a + 1 >= argc) return Usage();
        *into = argv[++a];
    }
    if (art.empty() || out.empty() + check.empty() + png.empty() != 2) return Usage();

    // Each table stands alone: one refused source keeps only its own table
    // from being written.
    const auto& files = pathgen::AllTables();
    std::vector<std::string> sources(files.size());
    std::vector<bool> refused(files.size(), false);
    Plot phrase;
    for (size_t i = 0; i < files.size(); ++i) {
        const pathgen::TableFile& file = files[i];
        try {
            const pathgen::TableSource table =
                pathgen::ParseTableSource(ReadText(art / file.source), file.source);
            const pathgen::DrawnTable drawn = pathgen::DrawTable(table);
            for (const std::string& p : drawn.problems)
                std::fprintf(stderr, "quexal-pathgen: %s\n", p.c_str());
            refused[i] = !drawn.problems.empty();
            sources[i] = pathgen::TableCpp(file, drawn.entries);
            if (!png.empty()) LookAt(png, file, table, drawn.entries, phrase);
        } catch (const pathgen::SourceError& e) {
            std::fprintf(stderr, "quexal-pathgen: %s\n", e.what());
            refused[i] = true;
        }
        if (refused[i]) std::fprintf(stderr, "quexal-pathgen: art/%s refused\n", file.source);
    }
    if (!png.empty()) {
        if (const std::string why = phrase.Write(png / "phrase.png"); !why.empty()) {
            std::fprintf(stderr, "quexal-pathgen: %s\n", why.c_str());
            return 1;
        }
    }

    if (!check.empty()) {
        int drifted = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            if (refused[i]) continue;
            const fs::path path = check / files[i].output;
            std::ifstream in(path, std::ios::binary);
            const std::string now(std::istreambuf_iterator<char>(in), {});
            if (now != sources[i]) {
                std::fprintf(stderr, "%s: differs from what art/%s makes\n", path.string().c_str(),
                             files[i].source);
                ++drifted;
            }
        }
        if (drifted) {
            std::fprintf(stderr, "run the update-paths target to write them anew\n");
            return 1;
        }
    }
    if (!out.empty()) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (refused[i]) continue;
            if (!WriteText(out / files[i].output, sources[i])) {
                std::fprintf(stderr, "quexal-pathgen: cannot write %s\n",
                             (out / files[i].output).string().c_str());
                return 1;
            }
        }
    }
    const auto bad = std::count(refused.begin(), refused.end(), true);
    if (bad) return 1;
    if (!check.empty()) std::printf("%zu pen paths match their sources\n", files.size());
    return 0;
}
