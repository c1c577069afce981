#include "utility/printed_list.h"

#include <cstdarg>
#include <ctime>

namespace qv {

namespace {

void write_line(printed_list& list, const std::string& text) {
    std::fputs(text.c_str(), list.out);
    std::fputc('\n', list.out);
    ++list.line;
}

void page_heading(printed_list& list) {
    ++list.page;
    list.line = 0;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    write_line(list, print_line("%-48s%02d/%02d/%04d      Page %3d", list.title.c_str(), local.tm_mon + 1,
                                local.tm_mday, local.tm_year + 1900, list.page));
    write_line(list, "");
    for (const auto& h : list.headings) write_line(list, h);
    write_line(list, std::string(78, '-'));
}

void next_page(printed_list& list) {
    std::fputc('\f', list.out);
    page_heading(list);
}

}  // namespace

std::string print_line(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    std::string s = buf;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void list_start(printed_list& list) { page_heading(list); }

void list_entry(printed_list& list, const std::vector<std::string>& lines) {
    int first_row = 2 + static_cast<int>(list.headings.size()) + 1;
    bool spaced = lines.size() > 1 && list.line > first_row;
    if (list.line + static_cast<int>(lines.size()) + (spaced ? 1 : 0) > list_page_lines) {
        next_page(list);
        spaced = false;
    }
    if (spaced) write_line(list, "");
    for (const auto& l : lines) write_line(list, l);
    ++list.entries;
}

void list_end(printed_list& list) {
    if (list.line + 2 > list_page_lines) next_page(list);
    write_line(list, "");
    write_line(list, print_line("TOTAL %s: %d", list.counted.c_str(), list.entries));
    std::fputc('\f', list.out);
}

}  // namespace qv
