#pragma once
// The cells of one sheet of a workbook (.xlsx), read with libzip and expat as a stream of
// rows: shared and inline strings, numbers, booleans, dates and empty cells, each as the text
// a clerk sees in it. Reads are bounded: no cell, string table or part is taken past a limit.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cmd {

enum class cell_type { empty, text, number, boolean, date, error };

// One cell as read: a text as it is; a number as the shortest decimal with a point that reads
// back to the same value ("2134", "3.5"); a boolean as TRUE or FALSE; a date as MM/DD/YY
// (with HH:MM:SS when it has a time); an error as its code ("#N/A").
struct sheet_cell {
    cell_type type = cell_type::empty;
    std::string text;
};

// Receives each row that holds a cell: its number (1 = the first) and its cells from column A
// up to the last one filled; the vector is reused for the next row.
using sheet_row_sink = std::function<void(int row, std::vector<sheet_cell>& cells)>;

// The limits of one read: every part's inflated size, and the string table's bytes.
constexpr size_t workbook_part_limit = size_t{1} << 30;
constexpr size_t shared_strings_limit = size_t{256} << 20;
constexpr size_t cell_text_limit = 32767;  // a spreadsheet's own limit for one cell

// Reads the sheet named `sheet` (empty: the first) of the workbook open on `fd` (not taken
// over), or held in `bytes`. False with `why` (a clerk's words: "not a workbook", "no sheet
// named X (the sheets: A, B)") when it cannot be read; rows handed over before that stand.
bool read_workbook(int fd, const std::string& sheet, const sheet_row_sink& sink, std::string& why);
bool read_workbook(std::string_view bytes, const std::string& sheet, const sheet_row_sink& sink, std::string& why);

// A cell's name: "B3" for row 3, column 1 (columns from 0).
std::string cell_name(int row, size_t column);

// True when `bytes` begin as a zip archive does (what a workbook is).
bool looks_like_workbook(std::string_view bytes);

}  // namespace qv::cmd
