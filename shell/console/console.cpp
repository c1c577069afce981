/*
 * Keeps a text screen in memory and leaves the actual display and key reading to an installed
 * driver. Text goes through put_byte() into the shared video buffer at its cursor and in its
 * current attribute; getch() and console_refresh() have the driver present the result. A driver
 * has to be installed before getch() is called. Lines given to print_after_restore() wait until
 * console_shutdown() has had the driver restore the terminal, a path exit_on_signal() takes too.
 */
#include "shell/console/console.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv {

namespace {

const console_driver* driver = nullptr;
int pending_scan = 0;  // the second code of an extended key
bool scan_pending = false;
void (*signal_exit_hook)() = nullptr;
bool shut_down = false;
bool message_shown = false;

struct restore_line {
    std::string text;
    bool error;
    bool only_after_message;
};
std::vector<restore_line> after_restore;

// Moves the cursor one cell on, wrapping from column 80 and scrolling past the last row.
void advance() {
    if (++video.cursor_x <= screen_cols) return;
    video.cursor_x = 1;
    if (++video.cursor_y <= screen_rows) return;
    video.cursor_y = screen_rows;
    // Source and destination rows overlap, so memmove is needed; the freed bottom row is then
    // blanked in the current attribute.
    std::memmove(video.ch[0], video.ch[1], sizeof video.ch[0] * (screen_rows - 1));
    std::memmove(video.attr[0], video.attr[1], sizeof video.attr[0] * (screen_rows - 1));
    std::memset(video.ch[screen_rows - 1], ' ', screen_cols);
    std::memset(video.attr[screen_rows - 1], video.attribute, screen_cols);
    video.dirty_rows = all_rows_dirty;
}

void put_byte(unsigned char c) {
    switch (c) {
    case '\b':
        if (video.cursor_x > 1) --video.cursor_x;
        return;
    case '\r': video.cursor_x = 1; return;
    case '\n':
        if (video.cursor_y < screen_rows) ++video.cursor_y;
        return;
    case '\a': return;
    default:
        video.ch[video.cursor_y - 1][video.cursor_x - 1] = c;
        video.attr[video.cursor_y - 1][video.cursor_x - 1] = video.attribute;
        mark_row(video, video.cursor_y - 1);
        advance();
    }
}

}  // namespace

// Fills with the current attribute, so the background must be chosen before the call.
void clrscr() {
    std::memset(video.ch, ' ', sizeof video.ch);
    std::memset(video.attr, video.attribute, sizeof video.attr);
    video.dirty_rows = all_rows_dirty;
    video.cursor_x = 1;
    video.cursor_y = 1;
}

void gotoxy(int x, int y) {
    // put_byte() indexes the screen by the cursor without a check; ignoring positions off the
    // screen keeps those indexes valid.
    if (x < 1 || x > screen_cols || y < 1 || y > screen_rows) return;
    video.cursor_x = x;
    video.cursor_y = y;
}

// Replaces the colour in bits 0-3 and the blink bit 7, and keeps the background in bits 4-6: 0x1E
// with colour 4 becomes 0x14.
void textcolor(int color) { video.attribute = static_cast<uint8_t>((video.attribute & 0x70) | (color & 0x8F)); }

void textbackground(int color) {
    video.attribute = static_cast<uint8_t>((video.attribute & 0x8F) | ((color & 7) << 4));
}

int cprintf(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return n;
    // n leaves out the NUL, so 255 characters still fit. Longer text is formatted again on the
    // heap, with the argument list restarted because the first pass used it up.
    if (static_cast<size_t>(n) < sizeof small) {
        for (int i = 0; i < n; ++i) put_byte(static_cast<unsigned char>(small[i]));
        return n;
    }
    char* big = static_cast<char*>(std::malloc(n + 1));
    if (!big) return -1;
    va_start(args, format);
    std::vsnprintf(big, n + 1, format, args);
    va_end(args);
    for (int i = 0; i < n; ++i) put_byte(static_cast<unsigned char>(big[i]));
    std::free(big);
    return n;
}

void cputs_n(const char* text, int length) {
    for (int i = 0; i < length; ++i) put_byte(text[i] ? static_cast<unsigned char>(text[i]) : ' ');
}

int wherex() { return video.cursor_x; }
int wherey() { return video.cursor_y; }

// An extended key takes two calls: for an arrow read as 256 + 72, the first returns 0 and the
// second 72 | 0x80 as a signed char, -56. The second call neither presents the screen nor reads a
// key.
int getch() {
    if (scan_pending) {
        scan_pending = false;
        return pending_scan;
    }
    if (!driver) std::abort();
    driver->present(video);
    int key = driver->read_key();
    if (key >= key_scan) {
        // SHIFT+TAB's 15 is the one scan code screens act on; the others come with bit 7
        // set (negative), so that no field takes an arrow's 72 for an 'H'.
        int scan = key - key_scan;
        pending_scan = scan == 15 ? 15 : static_cast<signed char>(scan | 0x80);
        scan_pending = true;
        return 0;
    }
    return static_cast<signed char>(key);
}

void drop_extended_tail() { scan_pending = false; }

void flush_stdin() {
    // Keys are read straight from the terminal, never through stdin's buffer; keys typed
    // ahead of a question are kept so that a fast typist loses nothing.
}

void console_refresh() {
    if (driver && driver->present) driver->present(video);
}

void print_after_restore(const std::string& line, bool error, bool only_after_message) {
    // Said once, however often it happened in the run.
    for (const auto& l : after_restore)
        if (l.text == line && l.error == error) return;
    after_restore.push_back({line, error, only_after_message});
}

void plain_print(const char* text) {
    message_shown = true;
    for (const char* p = text; *p; ++p) put_byte(static_cast<unsigned char>(*p));
    if (driver && driver->plain_output) driver->plain_output(text);
}

void install_driver(const console_driver* d) {
    driver = d;
    scan_pending = false;
    shut_down = false;
    message_shown = false;
    after_restore.clear();
}

const console_driver* active_driver() { return driver; }

void console_suspend() {
    if (driver && driver->suspend) driver->suspend();
}

void console_resume() {
    if (driver && driver->resume) driver->resume();
}

void console_shutdown() {
    if (shut_down) return;
    // Set before the driver is called, so a repeated call, even from within the driver's shutdown,
    // does nothing.
    shut_down = true;
    if (driver && driver->shutdown) driver->shutdown();
    for (const auto& l : after_restore) {
        if (l.only_after_message && !message_shown) continue;
        std::fprintf(l.error ? stderr : stdout, "%s\n", l.text.c_str());
    }
    after_restore.clear();
    // exit_on_signal() ends through _Exit, which need not flush open streams, so they are flushed
    // here.
    std::fflush(nullptr);
}

void set_signal_exit_hook(void (*hook)()) { signal_exit_hook = hook; }

void exit_on_signal(int signo) {
    if (signal_exit_hook) signal_exit_hook();
    console_shutdown();
    std::signal(signo, SIG_DFL);
    // Skips destructors and atexit handlers; the status follows the shell convention, 143 for
    // SIGTERM (15).
    std::_Exit(128 + signo);
}

}  // namespace qv
