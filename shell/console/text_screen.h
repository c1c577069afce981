#pragma once
// The 80 x 25 text-mode video buffer: one code-page-437 byte and one PC attribute byte per
// cell (foreground in bits 0-3, background in bits 4-6, blink in bit 7), the cursor and the
// current attribute. Pure data: the console writes it, drivers show it, tests read it.
#include <cstdint>
#include <string>

namespace qv {

constexpr int screen_cols = 80;
constexpr int screen_rows = 25;

struct text_screen {
    uint8_t ch[screen_rows][screen_cols];
    uint8_t attr[screen_rows][screen_cols];
    int cursor_x;       // 1-based column
    int cursor_y;       // 1-based row
    uint8_t attribute;  // attribute of the next output
    // One bit a row (bit r for row r, 0-based) set when a cell of it may have changed since
    // the terminal was last painted; every writer of ch/attr sets it, the painter clears it
    // (bookkeeping, hence mutable: the painter is handed the screen as const).
    mutable uint32_t dirty_rows;
};

constexpr uint32_t all_rows_dirty = (1u << screen_rows) - 1;
inline void mark_row(text_screen& s, int row0) { s.dirty_rows |= 1u << row0; }

extern text_screen video;

// Blank screen in light grey on black, cursor at the top left.
void reset_video();

// The cells of a row from column `column` (1-based), `length` of them, as CP437 bytes.
std::string video_text(int column, int row, int length = screen_cols);
inline uint8_t video_attr(int column, int row) { return video.attr[row - 1][column - 1]; }

// The attribute byte for a foreground (0-15, +128 blinking) and a background (0-7).
constexpr uint8_t make_attr(int fg, int bg) { return static_cast<uint8_t>((fg & 0x8F) | ((bg & 7) << 4)); }

}  // namespace qv
