#pragma once
// Shows the text screen on a terminal. ncurses sets the terminal up, gives the terminfo
// strings and restores the terminal; the painting itself is done here: a copy of what was
// last painted is kept, and only the cells that differ are sent, with the fewest cursor
// moves and colour changes, in one write. So an echoed key costs about ten bytes.

#include <cstdio>
#include <string>

#include "shell/console/pc_colors.h"
#include "shell/console/text_screen.h"

struct screen;  // ncurses' SCREEN

namespace qv {

class terminal_painter {
  public:
    // Starts ncurses on `out` for terminal type `term` (nullptr: $TERM) and reads the
    // terminal's strings; false when the terminal cannot position the cursor.
    bool open(const char* term, FILE* out, FILE* in);
    // Ends ncurses for good: the terminal as it was before open.
    void close();
    bool is_open() const { return screen_ != nullptr; }

    // The changed cells, then the cursor, in one write. Only the rows `s` marks dirty are
    // looked at when `s` was the screen painted last; their marks are cleared.
    void paint(const text_screen& s);
    // The next paint clears the terminal and sends every cell.
    void invalidate();
    // A short text centred on an otherwise blank terminal, with the cursor hidden.
    void show_notice(const char* text);

    // The terminal is now rows x cols.
    void resize(int rows, int cols);
    bool fits() const { return rows_ >= screen_rows && cols_ >= screen_cols; }
    // Leaves the terminal to another program; restore() takes it back.
    void leave();
    void restore();
    bool sixteen_colors() const { return sixteen_; }

  private:
    void put(const char* cap);
    void move_to(int row, int col);
    terminal_style wanted(uint8_t attr) const;
    bool style_is(uint8_t attr) const;  // the terminal's style now is the one `attr` wants
    void set_style(uint8_t attr);
    size_t char_bytes(uint8_t ch) const;
    size_t move_bytes(int row, int col) const;
    bool fill_gap(int r, int c);
    void put_char(uint8_t ch);
    void forget_state();
    void flush();

    ::screen* screen_ = nullptr;
    int fd_ = -1;
    int rows_ = 0, cols_ = 0;
    bool colors_ = false, sixteen_ = false, utf8_ = true;
    bool safe_last_cell_ = false;
    bool back_color_erase_ =
        false;  // clearing fills with the current background  // writing the bottom-right cell does not scroll
    struct {
        const char *cup, *sgr0, *setaf, *setab, *bold, *blink, *rev, *clear, *civis, *cnorm, *cuf;
    } cap_{};

    std::string out_;
    // What the terminal shows now, as far as known.
    int cur_row_ = -1, cur_col_ = -1;  // -1: unknown
    bool style_known_ = false;
    terminal_style style_{};
    bool cursor_hidden_ = false;
    bool painted_valid_ = false;
    const text_screen* painted_from_ = nullptr;
    uint8_t painted_ch_[screen_rows][screen_cols];
    uint8_t painted_attr_[screen_rows][screen_cols];
};

}  // namespace qv
