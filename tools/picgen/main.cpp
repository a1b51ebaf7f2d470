// quexal-picgen: makes the demo's pictures from the sources under art/.
//
//   quexal-picgen --art DIR --out DIR [--embed FILE]   write every picture
//   quexal-picgen --art DIR --check DIR                 compare with a folder
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture.h"

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// A C++ source holding every picture as bytes, for the built-in copies.
std::string EmbedSource(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    std::string s =
        "// Made by quexal-picgen from the sources under art/. Do not edit.\n"
        "#include <algorithm>\n#include <cctype>\n\n#include \"graphics/builtin_pictures.h\"\n\n"
        "namespace quexal {\n\nnamespace {\n";
    for (size_t f = 0; f < files.size(); ++f) {
        // Appended piece by piece: GCC 12 warns of a false overlap (-Wrestrict)
        // on a one-character literal + std::string&& concatenation in optimised
        // builds.
        s += "const uint8_t kFile";
        s += std::to_string(f);
        s += "[] = {";
        const auto& bytes = files[f].second;
        for (size_t b = 0; b < bytes.size(); ++b) {
            s += b % 24 == 0 ? "\n    " : " ";
            s += std::to_string(bytes[b]);
            s += ',';
        }
        s += "\n};\n";
    }
    s += "struct Entry {\n    std::string_view name;\n    std::span<const uint8_t> bytes;\n};\n"
         "const Entry kEntries[] = {\n";
    for (size_t f = 0; f < files.size(); ++f) {
        s += "    {\"";
        s += files[f].first;
        s += "\", kFile";
        s += std::to_string(f);
        s += "},\n";
    }
    s += "};\nconst std::string_view kNames[] = {\n";
    for (const auto& file : files) {
        s += "    \"";
        s += file.first;
        s += "\",\n";
    }
    s += "};\n\nbool SameName(std::string_view a, std::string_view b) {\n"
         "    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {\n"
         "        return std::tolower(static_cast<unsigned char>(x)) ==\n"
         "               std::tolower(static_cast<unsigned char>(y));\n    });\n}\n"
         "}  // namespace\n\n"
         "std::span<const uint8_t> BuiltinPicture(std::string_view baseName) {\n"
         "    for (const Entry& e : kEntries)\n"
         "        if (SameName(e.name, baseName)) return e.bytes;\n"
         "    return {};\n}\n\n"
         "std::span<const std::string_view> BuiltinPictureNames() { return kNames; }\n\n"
         "}  // namespace quexal\n";
    return s;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: quexal-picgen --art DIR (--out DIR [--embed FILE] | --check DIR)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path art, out, embed, check;
    for (int a = 1; a < argc; ++a) {
        auto value = [&](fs::path& into) {
            if (a + 1 >= argc) return false;
            into = argv[++a];
            return true;
        };
        const char* arg = argv[a];
        bool ok = false;
        if (!std::strcmp(arg, "--art"))
            ok = value(art);
        else if (!std::strcmp(arg, "--out"))
            ok = value(out);
        else if (!std::strcmp(arg, "--embed"))
            ok = value(embed);
        else if (!std::strcmp(arg, "--check"))
            ok = value(check);
        if (!ok) return Usage();
    }
    if (art.empty() || out.empty() == check.empty()) return Usage();

    try {
        const picgen::ArtFolder folder(art);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        for (const auto& maker : picgen::AllPictures())
            files.emplace_back(maker.fileName, picgen::EncodePcx(maker.make(folder)));

        if (!check.empty()) {
            int drifted = 0;
            for (const auto& [name, bytes] : files) {
                if (ReadFile(check / name) != bytes) {
                    std::fprintf(stderr, "%s: differs from what its sources make\n",
                                 (check / name).string().c_str());
                    ++drifted;
                }
            }
            if (drifted) {
                std::fprintf(stderr, "run the update-gfx target to write them anew\n");
                return 1;
            }
            std::printf("%zu pictures match their sources\n", files.size());
            return 0;
        }

        fs::create_directories(out);
        for (const auto& [name, bytes] : files) {
            if (!WriteFile(out / name, bytes)) {
                std::fprintf(stderr, "quexal-picgen: cannot write %s\n",
                             (out / name).string().c_str());
                return 1;
            }
        }
        if (!embed.empty()) {
            const std::string source = EmbedSource(files);
            if (!WriteFile(embed, std::vector<uint8_t>(source.begin(), source.end()))) {
                std::fprintf(stderr, "quexal-picgen: cannot write %s\n", embed.string().c_str());
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quexal-picgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
