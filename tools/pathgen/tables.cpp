#include "tables.h"

#include <algorithm>

namespace pathgen {

const std::vector<TableFile>& AllTables() {
    static const std::vector<TableFile> all = {
        {"paths/on.txt", "particles/trajon.cpp", "particles/trajon.h", "TrajecOn",
         "TrajecOnNbPoints"},
        {"paths/sen.txt", "particles/trajsen.cpp", "particles/trajsen.h", "Trajecsen",
         "TrajecsenNbPoints"},
        {"paths/fout.txt", "particles/trajfout.cpp", "particles/trajfout.h", "TrajecFout",
         "TrajecFoutNbPoints"},
        {"paths/trajectoire.txt", "scenes/bt_trajectoire.cpp", "scenes/bt.h", "Trajectoire",
         "TrajectoireNbPoints"},
    };
    return all;
}

std::string TableCpp(const TableFile& file, const std::vector<Pixel>& entries) {
    constexpr size_t kPerLine = 8;
    std::vector<std::string> cells;
    for (const Pixel& p : entries)
        cells.push_back(std::string("{")
                            .append(std::to_string(p.x))
                            .append(", ")
                            .append(std::to_string(p.y))
                            .append("},"));
    // Every column as wide as its widest cell and one space.
    std::vector<size_t> widths(kPerLine, 0);
    for (size_t i = 0; i < cells.size(); ++i)
        widths[i % kPerLine] = std::max(widths[i % kPerLine], cells[i].size());

    std::string s = std::string("// Made by quexal-pathgen from art/") + file.source +
                    ". Do not edit.\n#include \"" + file.header + "\"\n\nnamespace quexal {\n\n" +
                    "const TPoint " + file.array + "[" + file.count + "] = {\n";
    for (size_t i = 0; i < cells.size(); ++i) {
        const bool lineEnd = i % kPerLine == kPerLine - 1 || i + 1 == cells.size();
        if (i % kPerLine == 0) s += "   ";
        s += " " + cells[i];
        if (!lineEnd) s.append(widths[i % kPerLine] - cells[i].size(), ' ');
        if (lineEnd) s += "\n";
    }
    s += "};\n\n}  // namespace quexal\n";
    return s;
}

}  // namespace pathgen
