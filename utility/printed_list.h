#pragma once
// A list printed on the printer: pages of at most list_page_lines lines, each opened by the
// title line (title, date, page number), a blank line, the column headings and a rule, and
// ended by a form feed. An entry of several lines stays on one page and is set apart from
// the one before by a blank line.
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

constexpr int list_page_lines = 60;

struct printed_list {
    FILE* out;
    std::string title;
    std::vector<std::string> headings;
    std::string counted;  // what the closing count names: "VENDORS", ...
    int page = 0;
    int line = 0;  // lines written on the current page
    int entries = 0;
    std::vector<char> block = {};  // the bytes not yet handed to `out`
    size_t used = 0;
    std::time_t dated = -1;        // when title_start was made
    std::string title_start = {};  // the title line's date and "Page "
};

// Writes the first page's heading.
void list_start(printed_list& list);
void list_entry(printed_list& list, const std::vector<std::string>& lines);
// An entry of `count` lines, each ended by '\n', in `text`.
void list_entry(printed_list& list, std::string_view text, int count);
// Room for the next entry of `count` lines, at most `room` bytes, placed as list_entry places
// it: the caller writes the lines there and passes the end of them to list_entry_written.
char* list_entry_room(printed_list& list, int count, size_t room);
void list_entry_written(printed_list& list, const char* end, int count);
// The closing count ("TOTAL VENDORS: 3") and the last form feed.
void list_end(printed_list& list);

// printf into a string, trailing blanks dropped.
std::string print_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qv
