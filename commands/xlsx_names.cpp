// What the workbook reader names without reading one: cells, and the first bytes of a workbook.
#include "commands/xlsx_read.h"

namespace qv::cmd {

std::string cell_name(int row, size_t column) {
    std::string letters;
    for (size_t c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

bool looks_like_workbook(std::string_view bytes) { return bytes.substr(0, 4) == std::string_view("PK\3\4", 4); }

}  // namespace qv::cmd
