/*
 * Shows a text_screen on a terminal through ncurses, redrawing just the cells that differ from a
 * copy of what was last painted. open creates the screen that the other methods draw on, and close
 * ends it. Whatever disturbs the picture clears painted_valid_, so the next paint draws all cells
 * again. leave and restore work as a pair around a time when the terminal is used for something
 * else.
 */
#include "shell/terminal_painter.h"

#include <ncurses.h>

#include <cstring>
#include <cwchar>

#include "shell/cp437.h"
#include "shell/pc_colors.h"

namespace qv {

bool terminal_painter::open(const char* term, FILE* out, FILE* in) {
    screen_ = newterm(term, out, in);
    if (!screen_) return false;
    set_term(screen_);
    colors_ = has_colors();
    if (colors_) {
        start_color();
        // 16 foregrounds by 8 backgrounds need 128 pairs; with less, 8 foregrounds and 64 pairs
        // are used, and style_of is told so through sixteen_.
        sixteen_ = COLORS >= 16 && COLOR_PAIRS >= 128;
        int fgs = sixteen_ ? 16 : 8;
        for (int fg = 0; fg < fgs; ++fg)
            for (int bg = 0; bg < 8; ++bg) {
                int pair = pair_of(fg, bg);
                // ncurses reserves pair 0 for the default colours, so init_pair is not called for
                // it.
                if (pair != 0 && pair < COLOR_PAIRS) init_pair(static_cast<short>(pair), fg, bg);
            }
    }
    painted_valid_ = false;
    cursor_shown_ = true;
    return true;
}

void terminal_painter::close() {
    if (!screen_) return;
    // After leave the terminal has already been handed back, so endwin is not repeated.
    if (!isendwin()) endwin();
    delscreen(screen_);
    screen_ = nullptr;
}

void terminal_painter::paint_cell(int row, int col, uint8_t ch, uint8_t attr) {
    terminal_style st = style_of(attr, sixteen_);
    attr_t attrs = (st.bold ? A_BOLD : 0) | (st.blink ? A_BLINK : 0);
    short pair = 0;
    // Without colours, a background other than black is shown as reverse video.
    if (colors_)
        pair = static_cast<short>(pair_of(st.fg, st.bg));
    else if (st.bg != 0)
        attrs |= A_REVERSE;
    wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), 0};
    // A glyph two columns wide would push the rest of the row out of place.
    if (text[0] >= 128 && wcwidth(text[0]) != 1) text[0] = L'?';  // a locale without the glyph
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cell);
}

void terminal_painter::paint(const text_screen& s) {
    if (!screen_ || !fits()) return;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) {
            uint8_t ch = s.ch[r][c], attr = s.attr[r][c];
            if (painted_valid_ && painted_ch_[r][c] == ch && painted_attr_[r][c] == attr) continue;
            paint_cell(r, c, ch, attr);
            painted_ch_[r][c] = ch;
            painted_attr_[r][c] = attr;
        }
    painted_valid_ = true;
    if (!cursor_shown_) {
        curs_set(1);
        cursor_shown_ = true;
    }
    // Done after the cells, since drawing them moves the cursor too; wrefresh leaves the
    // terminal's cursor here. ncurses counts from 0, the screen from 1.
    wmove(stdscr, s.cursor_y - 1, s.cursor_x - 1);
    wrefresh(stdscr);
}

void terminal_painter::invalidate() {
    painted_valid_ = false;
    // Makes the next refresh clear and redraw the whole terminal, even where ncurses believes
    // nothing has changed.
    if (screen_) clearok(curscr, TRUE);
}

void terminal_painter::show_notice(const char* text) {
    if (!screen_) return;
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    int len = static_cast<int>(std::strlen(text));
    // A text of 20 characters on 80 columns starts at column 30; one as wide as the terminal or
    // wider starts at 0.
    int col = COLS > len ? (COLS - len) / 2 : 0;
    mvwaddstr(stdscr, LINES / 2, col, text);
    curs_set(0);
    cursor_shown_ = false;
    wrefresh(stdscr);
    painted_valid_ = false;
}

void terminal_painter::resize(int rows, int cols) {
    if (!screen_ || rows <= 0 || cols <= 0) return;
    resizeterm(rows, cols);
    invalidate();
}

bool terminal_painter::fits() const { return LINES >= screen_rows && COLS >= screen_cols; }

void terminal_painter::leave() {
    if (screen_ && !isendwin()) {
        // Saves the terminal modes that restore brings back with reset_prog_mode, so it must come
        // before endwin changes them.
        def_prog_mode();
        endwin();
    }
}

void terminal_painter::restore() {
    if (!screen_) return;
    reset_prog_mode();
    // Nothing is drawn yet; the picture returns with the next paint.
    invalidate();
}

}  // namespace qv
