#pragma once
// Shows the text screen through ncursesw: keeps a copy of what it last painted and sends
// only the cells that differ, then the cursor, in one refresh. Knows nothing of input.

#include <cstdio>

#include "shell/text_screen.h"

struct screen;  // ncurses' SCREEN

namespace qv {

class terminal_painter {
public:
    // Starts ncurses on `out` for terminal type `term` (nullptr: $TERM) and sets up colours.
    bool open(const char* term, FILE* out, FILE* in);
    // Ends ncurses for good; a later open starts afresh.
    void close();
    bool is_open() const { return screen_ != nullptr; }

    // The changed cells, the cursor, one refresh.
    void paint(const text_screen& s);
    // The next paint redraws every cell (after a resize, a notice or another program).
    void invalidate();
    // A short text centred on an otherwise blank terminal, with no cursor shown.
    void show_notice(const char* text);

    // The terminal is now rows x cols.
    void resize(int rows, int cols);
    bool fits() const;
    // Leaves curses mode for another program; restore() takes the terminal back.
    void leave();
    void restore();
    bool sixteen_colors() const { return sixteen_; }

private:
    void paint_cell(int row, int col, uint8_t ch, uint8_t attr);

    ::screen* screen_ = nullptr;
    bool colors_ = false;
    bool sixteen_ = false;
    bool painted_valid_ = false;
    bool cursor_shown_ = true;
    uint8_t painted_ch_[screen_rows][screen_cols];
    uint8_t painted_attr_[screen_rows][screen_cols];
};

}  // namespace qv
