// The demo's four pen paths: where each one's source is, and the C++ table
// made from it.
#pragma once

#include <string>
#include <vector>

#include "path_source.h"

namespace pathgen {

struct TableFile {
    const char* source;  // under the art folder: "paths/on.txt"
    const char* output;  // under the source folder: "particles/trajon.cpp"
    const char* header;  // its include: "particles/trajon.h"
    const char* array;   // "TrajecOn"
    const char* count;   // "TrajecOnNbPoints"
};

const std::vector<TableFile>& AllTables();

// The table as a C++ source, eight entries a line in the column layout that
// clang-format gives such a list, so that it is left as written.
std::string TableCpp(const TableFile& file, const std::vector<Pixel>& entries);

}  // namespace pathgen
