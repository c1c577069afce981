#include "shell/console/terminal_painter.h"

#include <langinfo.h>
#include <unistd.h>

#include <ncurses.h>
#include <term.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/console/cp437.h"

namespace qv {

namespace {

std::string* tputs_target = nullptr;
int append_byte(int c) {
    tputs_target->push_back(static_cast<char>(c));
    return c;
}

const char* capability(const char* name) {
    char* s = tigetstr(const_cast<char*>(name));
    return s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

// For a terminal without UTF-8: lines, corners and shades drawn with ASCII.
char ascii_stand_in(uint8_t ch) {
    if (ch >= 176 && ch <= 178) return '#';
    if (ch == 179 || ch == 186) return '|';
    if (ch == 196 || ch == 205) return '-';
    if (ch >= 179 && ch <= 218) return '+';
    return '?';
}

// A blank on black shows the same whatever its foreground: it is what a cleared terminal
// shows (the default colours being light grey on black, colour pair 0).
bool blank_on_black(uint8_t ch, uint8_t attr) { return ch == ' ' && (attr & 0xF0) == 0; }

bool looks_same(uint8_t ch_a, uint8_t attr_a, uint8_t ch_b, uint8_t attr_b) {
    return (ch_a == ch_b && attr_a == attr_b) || (blank_on_black(ch_a, attr_a) && blank_on_black(ch_b, attr_b));
}

}  // namespace

bool terminal_painter::open(const char* term, FILE* out, FILE* in) {
    screen_ = newterm(term, out, in);
    if (!screen_) return false;
    set_term(screen_);
    fd_ = fileno(out);
    cap_ = {capability("cup"),   capability("sgr0"),  capability("setaf"), capability("setab"),
            capability("bold"),  capability("blink"), capability("rev"),   capability("clear"),
            capability("civis"), capability("cnorm"), capability("cuf")};
    if (!cap_.cup) {
        close();
        return false;
    }
    colors_ = has_colors() && cap_.setaf && cap_.setab && start_color() == OK;
    sixteen_ = colors_ && COLORS >= 16;
    back_color_erase_ = tigetflag(const_cast<char*>("bce")) > 0;
    safe_last_cell_ = !tigetflag(const_cast<char*>("am")) || tigetflag(const_cast<char*>("xenl")) > 0;
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset && std::strcmp(codeset, "UTF-8") == 0;
    rows_ = LINES;
    cols_ = COLS;
    wrefresh(stdscr);  // ncurses enters its screen mode and clears it, then leaves it to us
    forget_state();
    painted_valid_ = false;
    return true;
}

void terminal_painter::close() {
    if (!screen_) return;
    if (style_known_ || !out_.empty()) {
        put(cap_.sgr0);
        flush();
    }
    if (!isendwin()) endwin();
    delscreen(screen_);
    screen_ = nullptr;
}

void terminal_painter::put(const char* cap) {
    if (!cap) return;
    tputs_target = &out_;
    tputs(cap, 1, append_byte);
}

void terminal_painter::forget_state() {
    cur_row_ = cur_col_ = -1;
    style_known_ = false;
}

void terminal_painter::move_to(int row, int col) {
    if (row == cur_row_ && col == cur_col_) return;
    std::string cup = tiparm(cap_.cup, row, col);
    if (row == cur_row_ && col > cur_col_ && cap_.cuf) {
        // Forward on the same row: the relative move when it is shorter.
        std::string cuf = tiparm(cap_.cuf, col - cur_col_);
        if (cuf.size() < cup.size()) cup = cuf;
    }
    put(cup.c_str());
    cur_row_ = row;
    cur_col_ = col;
}

terminal_style terminal_painter::wanted(uint8_t attr) const {
    terminal_style want = style_of(attr, sixteen_);
    if (!colors_ && want.bg != 0) want.bg = -1;  // no colours: a background is shown reversed
    return want;
}

bool terminal_painter::style_is(uint8_t attr) const {
    terminal_style want = wanted(attr);
    return style_known_ && want.fg == style_.fg && want.bg == style_.bg && want.bold == style_.bold &&
           want.blink == style_.blink;
}

void terminal_painter::set_style(uint8_t attr) {
    terminal_style want = wanted(attr);
    if (style_is(attr)) return;
    bool reverse_now = style_known_ && style_.bg == -1;
    if (!style_known_ || (style_.bold && !want.bold) || (style_.blink && !want.blink) ||
        (reverse_now && want.bg >= 0)) {
        put(cap_.sgr0);
        style_ = {-2, -2, false, false};  // colours as the terminal's default: unknown here
    }
    if (want.bold && !style_.bold) put(cap_.bold);
    if (want.blink && !style_.blink) put(cap_.blink);
    if (colors_) {
        if (want.fg != style_.fg) put(tiparm(cap_.setaf, want.fg));
        if (want.bg != style_.bg) put(tiparm(cap_.setab, want.bg));
    } else if (want.bg == -1 && style_.bg != -1) {
        put(cap_.rev);
    }
    style_ = want;
    style_known_ = true;
}

void terminal_painter::put_char(uint8_t ch) {
    char32_t c = cp437_to_unicode(ch);
    if (c < 0x80)
        out_ += static_cast<char>(c);
    else if (utf8_)
        append_utf8(out_, c);
    else
        out_ += ascii_stand_in(ch);
    // Past the last column the terminal's cursor is in its pending-wrap state: unknown.
    if (++cur_col_ >= cols_) cur_row_ = cur_col_ = -1;
}

size_t terminal_painter::char_bytes(uint8_t ch) const {
    char32_t c = cp437_to_unicode(ch);
    if (c < 0x80 || !utf8_) return 1;
    return c < 0x800 ? 2 : 3;
}

size_t terminal_painter::move_bytes(int row, int col) const {
    size_t cost = std::strlen(tiparm(cap_.cup, row, col));
    if (row == cur_row_ && col > cur_col_ && cap_.cuf)
        cost = std::min(cost, std::strlen(tiparm(cap_.cuf, col - cur_col_)));
    return cost;
}

// The cursor is on row r before column c, and the cells between show what they should: sends
// them again when that takes fewer bytes than moving over them, so a word gap of one blank
// costs one byte. A cell is sent again only when it shows the same in the current style: its
// own style, or a blank on black under a black background.
bool terminal_painter::fill_gap(int r, int c) {
    if (cur_row_ != r || cur_col_ < 0 || cur_col_ >= c || !style_known_) return false;
    const bool black_ground = style_.bg == 0 && !style_.blink;
    size_t cost = 0;
    for (int g = cur_col_; g < c; ++g) {
        uint8_t ch = painted_ch_[r][g], attr = painted_attr_[r][g];
        if (style_is(attr))
            cost += char_bytes(ch);
        else if (blank_on_black(ch, attr) && black_ground)
            cost += 1;
        else
            return false;
    }
    if (cost > move_bytes(r, c)) return false;
    for (int g = cur_col_; g < c;) {
        uint8_t ch = painted_ch_[r][g], attr = painted_attr_[r][g];
        put_char(style_is(attr) ? ch : ' ');
        g = cur_col_;
    }
    return true;
}

void terminal_painter::paint(const text_screen& s) {
    if (!screen_ || !fits()) return;
    // Only the rows marked since the last paint of this screen can differ from it.
    uint32_t rows = painted_valid_ && painted_from_ == &s ? s.dirty_rows : all_rows_dirty;
    if (!painted_valid_) {
        put(cap_.sgr0);
        forget_state();
        // A terminal that erases in the current background is cleared in black, so its blanks
        // are blanks on black whatever its own default colours.
        if (colors_ && back_color_erase_) {
            put(tiparm(cap_.setab, 0));
            style_ = {-2, 0, false, false};
            style_known_ = true;
        }
        put(cap_.clear);
        // The cleared terminal: blanks on black (or in the default colours, taken for light
        // grey on black as colour pair 0 is).
        std::memset(painted_ch_, ' ', sizeof painted_ch_);
        std::memset(painted_attr_, 0x07, sizeof painted_attr_);
    }
    bool last_cell_is_corner = rows_ == screen_rows && cols_ == screen_cols && !safe_last_cell_;
    for (int r = 0; r < screen_rows; ++r) {
        if (!(rows & (1u << r))) continue;
        if (std::memcmp(painted_ch_[r], s.ch[r], screen_cols) == 0 &&
            std::memcmp(painted_attr_[r], s.attr[r], screen_cols) == 0)
            continue;
        for (int c = 0; c < screen_cols; ++c) {
            uint8_t ch = s.ch[r][c], attr = s.attr[r][c];
            if (looks_same(painted_ch_[r][c], painted_attr_[r][c], ch, attr)) continue;
            painted_ch_[r][c] = ch;
            painted_attr_[r][c] = attr;
            if (last_cell_is_corner && r == screen_rows - 1 && c == screen_cols - 1) continue;
            if (!fill_gap(r, c)) move_to(r, c);
            set_style(attr);
            put_char(ch);
        }
    }
    // Blinking is only turned off by a reset: done now, so the next echo needs colours only.
    if (style_known_ && style_.blink) {
        put(cap_.sgr0);
        style_ = {-2, -2, false, false};
    }
    painted_valid_ = true;
    painted_from_ = &s;
    s.dirty_rows = 0;
    if (cursor_hidden_) {
        put(cap_.cnorm);
        cursor_hidden_ = false;
    }
    move_to(s.cursor_y - 1, s.cursor_x - 1);
    flush();
}

void terminal_painter::invalidate() { painted_valid_ = false; }

void terminal_painter::show_notice(const char* text) {
    if (!screen_) return;
    put(cap_.sgr0);
    put(cap_.clear);
    forget_state();
    int len = static_cast<int>(std::strlen(text));
    move_to(rows_ / 2, cols_ > len ? (cols_ - len) / 2 : 0);
    out_ += text;
    cur_row_ = cur_col_ = -1;
    if (!cursor_hidden_) {
        put(cap_.civis);
        cursor_hidden_ = true;
    }
    flush();
    painted_valid_ = false;
}

void terminal_painter::resize(int rows, int cols) {
    if (!screen_ || rows <= 0 || cols <= 0) return;
    if (rows != LINES || cols != COLS) resizeterm(rows, cols);
    rows_ = rows;
    cols_ = cols;
    painted_valid_ = false;
}

void terminal_painter::leave() {
    if (!screen_ || isendwin()) return;
    put(cap_.sgr0);
    if (cursor_hidden_) put(cap_.cnorm);
    cursor_hidden_ = false;
    flush();
    def_prog_mode();
    endwin();
}

void terminal_painter::restore() {
    if (!screen_) return;
    reset_prog_mode();
    clearok(curscr, TRUE);
    wrefresh(stdscr);  // back into ncurses' screen mode
    forget_state();
    painted_valid_ = false;
}

void terminal_painter::flush() {
    size_t done = 0;
    while (done < out_.size()) {
        ssize_t n = write(fd_, out_.data() + done, out_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the terminal is gone; nothing more to show
        done += static_cast<size_t>(n);
    }
    out_.clear();
}

}  // namespace qv
