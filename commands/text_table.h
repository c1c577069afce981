#pragma once
// Rows of texts as the lines of an aligned table for the terminal: columns as wide as their
// widest text (counted in characters, the texts being UTF-8), two blanks between them.
#include <string>
#include <vector>

namespace qv::cmd {

struct text_column {
    std::string name;
    bool right = false;  // numbers: aligned to the right
};

// Characters of a UTF-8 text.
size_t text_width(const std::string& text);

// The width of each column for the heading and `rows`.
std::vector<size_t> column_widths(const std::vector<text_column>& columns,
                                  const std::vector<std::vector<std::string>>& rows);

// One line (without its line end): the heading when `row` is null. Trailing blanks dropped.
std::string table_line(const std::vector<text_column>& columns, const std::vector<size_t>& widths,
                       const std::vector<std::string>* row);

// The width of a whole line of the table.
size_t table_width(const std::vector<size_t>& widths);

}  // namespace qv::cmd
