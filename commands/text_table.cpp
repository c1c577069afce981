/*
 * Measures the columns over the heading and rows, then pads each line to those widths, counting
 * characters the same way in both steps.
 */
#include "commands/text_table.h"

#include <algorithm>

namespace qv::cmd {

size_t text_width(const std::string& text) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: C3 A9 is one.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

std::vector<size_t> column_widths(const std::vector<text_column>& columns,
                                  const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const text_column& c : columns) widths.push_back(text_width(c.name));
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], text_width(row[i]));
    return widths;
}

std::string table_line(const std::vector<text_column>& columns, const std::vector<size_t>& widths,
                       const std::vector<std::string>* row) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string& text = row ? (*row)[i] : columns[i].name;
        // The min keeps the unsigned subtraction from wrapping when a text is wider than its
        // column: width 5 and text 8 give no padding.
        const size_t pad = widths[i] - std::min(widths[i], text_width(text));
        if (i) line += "  ";
        if (columns[i].right) line.append(pad, ' ');
        line += text;
        if (!columns[i].right) line.append(pad, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

size_t table_width(const std::vector<size_t>& widths) {
    size_t n = 0;
    for (size_t w : widths) n += w;
    // Widths 3, 5 and 4 give 12 + 2 * 2 = 16.
    return n + (widths.empty() ? 0 : 2 * (widths.size() - 1));
}

}  // namespace qv::cmd
