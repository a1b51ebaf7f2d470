// quexal-picgen: makes the demo's pictures from the sources under art/.
//
//   quexal-picgen --art DIR [--out DIR] [--embed FILE] [--icons DIR] [--window-icon FILE]
//       write every picture, the C++ source of the built-in copies, the
//       program's icons (quexal-SIZE.png) and the window's icon as C++
//   quexal-picgen --art DIR --check DIR [--icons DIR]
//       compare with the committed pictures (and icons, pixel for pixel)
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "icon.h"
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
                 "usage: quexal-picgen --art DIR ([--out DIR] [--embed FILE] [--icons DIR]\n"
                 "           [--window-icon FILE] | --check DIR [--icons DIR])\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path art, out, embed, check, icons, windowIcon;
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
        else if (!std::strcmp(arg, "--icons"))
            ok = value(icons);
        else if (!std::strcmp(arg, "--window-icon"))
            ok = value(windowIcon);
        if (!ok) return Usage();
    }
    const bool writes = !out.empty() || !embed.empty() || !windowIcon.empty();
    if (art.empty() || (check.empty() ? !writes && icons.empty() : writes)) return Usage();

    try {
        const picgen::ArtFolder folder(art);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        std::vector<picgen::Icon> iconSet;
        for (const auto& maker : picgen::AllPictures()) {
            const picgen::Picture picture = maker.make(folder);
            files.emplace_back(maker.fileName, picgen::EncodePcx(picture));
            if (std::strcmp(maker.fileName, "biohaz.pcx") == 0)
                for (const int size : picgen::kIconSizes)
                    iconSet.push_back(picgen::MakeIcon(picture, size));
        }

        if (!check.empty()) {
            int drifted = 0;
            for (const auto& [name, bytes] : files) {
                if (ReadFile(check / name) != bytes) {
                    std::fprintf(stderr, "%s: differs from what its sources make\n",
                                 (check / name).string().c_str());
                    ++drifted;
                }
            }
            for (const picgen::Icon& icon : iconSet) {
                if (icons.empty()) break;
                const fs::path path = icons / picgen::IconFileName(icon.size);
                const picgen::Icon committed = picgen::ReadIconPng(path);
                if (committed.size != icon.size || committed.rgba != icon.rgba) {
                    std::fprintf(stderr, "%s: differs from what its sources make\n",
                                 path.string().c_str());
                    ++drifted;
                }
            }
            if (drifted) {
                std::fprintf(stderr, "run the update-gfx target to write them anew\n");
                return 1;
            }
            std::printf("%zu pictures match their sources\n", files.size());
            if (!icons.empty()) std::printf("%zu icons match their sources\n", iconSet.size());
            return 0;
        }

        if (!out.empty()) fs::create_directories(out);
        for (const auto& [name, bytes] : files) {
            if (out.empty()) break;
            if (!WriteFile(out / name, bytes)) {
                std::fprintf(stderr, "quexal-picgen: cannot write %s\n",
                             (out / name).string().c_str());
                return 1;
            }
        }
        if (!icons.empty()) fs::create_directories(icons);
        for (const picgen::Icon& icon : iconSet) {
            if (icons.empty()) break;
            const fs::path path = icons / picgen::IconFileName(icon.size);
            const std::string reason = picgen::WriteIconPng(path, icon);
            if (!reason.empty()) {
                std::fprintf(stderr, "quexal-picgen: %s %s\n", path.string().c_str(),
                             reason.c_str());
                return 1;
            }
        }
        for (const picgen::Icon& icon : iconSet) {
            if (windowIcon.empty() || icon.size != picgen::kWindowIconSize) continue;
            const std::string source = picgen::WindowIconSource(icon);
            if (!WriteFile(windowIcon, std::vector<uint8_t>(source.begin(), source.end()))) {
                std::fprintf(stderr, "quexal-picgen: cannot write %s\n",
                             windowIcon.string().c_str());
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
