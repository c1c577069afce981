#include "utility/printed_list.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <ctime>

namespace qv {

namespace {

// The bytes handed to the stream at a time: large blocks go past its buffer to the device.
constexpr size_t list_block = 1 << 20;

void hand_over(printed_list& list) {
    if (list.used > 0) std::fwrite(list.block.data(), 1, list.used, list.out);
    list.used = 0;
}

// Makes room for `size` more bytes in the block.
char* room_for(printed_list& list, size_t size) {
    if (list.used + size > list.block.size()) {
        hand_over(list);
        if (size > list.block.size()) list.block.resize(std::max(size, list_block));
    }
    return list.block.data() + list.used;
}

void write_text(printed_list& list, std::string_view text) {
    if (text.empty()) return;
    std::memcpy(room_for(list, text.size()), text.data(), text.size());
    list.used += text.size();
}

void write_line(printed_list& list, std::string_view text) {
    char* at = room_for(list, text.size() + 1);
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\n';
    list.used += text.size() + 1;
    ++list.line;
}

// The title line up to the page number: the date is looked up again only when the clock has
// moved on since the last page.
const std::string& title_start(printed_list& list) {
    const std::time_t now = std::time(nullptr);
    if (now != list.dated || list.title_start.empty()) {
        std::tm local{};
        localtime_r(&now, &local);
        char text[256];
        std::snprintf(text, sizeof text, "%-48s%02d/%02d/%04d      Page ", list.title.c_str(), local.tm_mon + 1,
                      local.tm_mday, local.tm_year + 1900);
        list.title_start = text;
        list.dated = now;
    }
    return list.title_start;
}

void page_heading(printed_list& list) {
    ++list.page;
    list.line = 0;
    char number[16];
    const char* end = std::to_chars(number, number + sizeof number, list.page).ptr;
    const size_t length = static_cast<size_t>(end - number);
    write_text(list, title_start(list));
    if (length < 3) write_text(list, std::string_view("   ", 3 - length));
    write_text(list, std::string_view(number, length));
    write_text(list, "\n");
    ++list.line;
    write_line(list, "");
    for (const auto& h : list.headings) write_line(list, h);
    write_line(list, std::string(78, '-'));
}

void next_page(printed_list& list) {
    write_text(list, "\f");
    page_heading(list);
}

// Where a new entry of `count` lines goes: on this page, or the next; set apart or not.
// Returns whether a blank line goes before it.
bool entry_placed(printed_list& list, int count) {
    int first_row = 2 + static_cast<int>(list.headings.size()) + 1;
    bool spaced = count > 1 && list.line > first_row;
    if (list.line + count + (spaced ? 1 : 0) > list_page_lines) {
        next_page(list);
        spaced = false;
    }
    return spaced;
}

void place_entry(printed_list& list, int count) {
    if (entry_placed(list, count)) write_line(list, "");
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
    place_entry(list, static_cast<int>(lines.size()));
    for (const auto& l : lines) write_line(list, l);
    ++list.entries;
}

void list_entry(printed_list& list, std::string_view text, int count) {
    place_entry(list, count);
    write_text(list, text);
    list.line += count;
    ++list.entries;
}

char* list_entry_room(printed_list& list, int count, size_t room) {
    const bool spaced = entry_placed(list, count);
    char* at = room_for(list, room + 1);
    if (spaced) {
        *at++ = '\n';
        ++list.line;
    }
    return at;
}

void list_entry_written(printed_list& list, const char* end, int count) {
    list.used = static_cast<size_t>(end - list.block.data());
    list.line += count;
    ++list.entries;
}

void list_end(printed_list& list) {
    if (list.line + 2 > list_page_lines) next_page(list);
    write_line(list, "");
    write_line(list, print_line("TOTAL %s: %d", list.counted.c_str(), list.entries));
    write_text(list, "\f");
    hand_over(list);
}

}  // namespace qv
