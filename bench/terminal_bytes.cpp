// Bytes the terminal driver sends: the whole main menu on a cleared 80 x 25 xterm, and the
// echo of one digit typed into the menu's selection cell. Byte counts are the counters.
// The start-up case runs the painter and, as its floor, a small ncurses program painting the
// same cells and colours with one refresh, each on its own pty, and counts what each sends.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "shell/console/cp437.h"
#include "shell/console/pc_colors.h"

#include "shell/console/console.h"
#include "shell/console/terminal_painter.h"
#include "shell/console/text_screen.h"
#include "shell/main_menu.h"

// Last: its macros (getch, ...) would clash with the console's names.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncurses.h>

namespace {

using namespace qv;

void draw_menu() {
    const char empty = static_cast<char>(176);
    menu(empty, empty, empty);
}

// What input_1 draws before it waits for the first digit.
void ask_first_digit() {
    textcolor(15);
    textbackground(0);
    gotoxy(56, 6);
    cprintf("%c", 176);
    gotoxy(56, 6);
}

// The digit 4 as input_1 echoes it.
void echo_digit() {
    textcolor(14);
    textbackground(1);
    gotoxy(56, 6);
    cprintf("4");
    textbackground(0);
}

// What input_2 draws before it waits for the second digit.
void ask_second_digit() {
    textcolor(15);
    textbackground(0);
    gotoxy(57, 6);
    cprintf("%c", 176);
    gotoxy(57, 6);
}

// The painter on an xterm-256color whose output goes to a file that is measured.
struct measured_terminal {
    FILE* out = std::tmpfile();
    FILE* in = std::fopen("/dev/null", "r");
    terminal_painter painter;

    measured_terminal() {
        std::setlocale(LC_ALL, "C.UTF-8");
        painter.open("xterm-256color", out, in);
        painter.resize(screen_rows, screen_cols);
    }
    ~measured_terminal() {
        painter.close();
        std::fclose(out);
        std::fclose(in);
    }
    long written() {
        std::fflush(out);
        return lseek(fileno(out), 0, SEEK_END);
    }
    // Bytes sent by one paint of the video buffer.
    long paint() {
        long before = written();
        painter.paint(video);
        return written() - before;
    }
};

void menu_on_cleared_screen(benchmark::State& state) {
    measured_terminal t;
    long bytes = 0;
    for (auto _ : state) {
        reset_video();
        clrscr();
        t.painter.invalidate();
        t.paint();
        draw_menu();
        ask_first_digit();
        bytes = t.paint();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(menu_on_cleared_screen);

void echo_one_digit(benchmark::State& state) {
    measured_terminal t;
    long echo = 0, with_next_cell = 0;
    for (auto _ : state) {
        reset_video();
        clrscr();
        draw_menu();
        ask_first_digit();
        t.painter.invalidate();
        t.paint();
        echo_digit();
        echo = t.paint();
        ask_second_digit();
        with_next_cell = echo + t.paint();
    }
    state.counters["bytes"] = static_cast<double>(echo);
    state.counters["bytes_with_next_cell"] = static_cast<double>(with_next_cell);
}
BENCHMARK(echo_one_digit);

// A full repaint (after a resize, Ctrl-Z, a shell): the terminal cleared, then the menu.
void menu_full_repaint(benchmark::State& state) {
    measured_terminal t;
    long bytes = 0;
    reset_video();
    clrscr();
    draw_menu();
    ask_first_digit();
    t.paint();
    for (auto _ : state) {
        t.painter.invalidate();
        bytes = t.paint();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(menu_full_repaint);

// The time of a paint after one key changed one cell: only its row is looked at.
void paint_after_one_cell(benchmark::State& state) {
    measured_terminal t;
    reset_video();
    clrscr();
    draw_menu();
    ask_first_digit();
    t.paint();
    bool digit = false;
    for (auto _ : state) {
        digit = !digit;
        digit ? echo_digit() : ask_first_digit();
        t.painter.paint(video);
    }
}
BENCHMARK(paint_after_one_cell);

// Everything `draw` sends to an 80 x 25 xterm-256color pty until it ends.
template <class Draw>
long pty_bytes(Draw draw) {
    winsize size{};
    size.ws_row = screen_rows;
    size.ws_col = screen_cols;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return -1;
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        std::setlocale(LC_ALL, "C.UTF-8");
        draw();
        std::fflush(stdout);
        _exit(0);  // no endwin: only the start-up and the paint are counted
    }
    long total = 0;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the child has gone
        total += n;
    }
    close(master);
    waitpid(child, nullptr, 0);
    return total;
}

// The main menu as the program shows it at start, in the video buffer.
void menu_screen() {
    reset_video();
    clrscr();
    draw_menu();
    ask_first_digit();
}

// The program's start: the painter opened on the terminal, then the menu painted once.
void painter_start() {
    terminal_painter painter;
    if (!painter.open(nullptr, stdout, stdin)) return;
    painter.paint(video);
}

// The floor: ncurses started, the same cells and colours added, one refresh. Light grey on
// black is colour pair 0, the terminal's own, as the painter takes it.
void ncurses_start() {
    initscr();
    start_color();
    const bool sixteen = COLORS >= 16;
    std::map<std::pair<int, int>, short> pairs;
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c) {
            terminal_style st = style_of(video.attr[r][c], sixteen);
            short pair = 0;
            if (st.fg != 7 || st.bg != 0) {
                auto [at, fresh] = pairs.try_emplace({st.fg, st.bg}, static_cast<short>(pairs.size() + 1));
                if (fresh) init_pair(at->second, static_cast<short>(st.fg), static_cast<short>(st.bg));
                pair = at->second;
            }
            attr_t attrs = (st.bold ? A_BOLD : 0) | (st.blink ? A_BLINK : 0);
            wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(video.ch[r][c])), 0};
            cchar_t cell;
            setcchar(&cell, text, attrs, pair, nullptr);
            mvadd_wch(r, c, &cell);
        }
    move(video.cursor_y - 1, video.cursor_x - 1);
    refresh();
}

void start_up_against_ncurses(benchmark::State& state) {
    long painter = 0, floor = 0;
    for (auto _ : state) {
        menu_screen();
        painter = pty_bytes(painter_start);
        floor = pty_bytes(ncurses_start);
    }
    state.counters["bytes"] = static_cast<double>(painter);
    state.counters["ncurses_bytes"] = static_cast<double>(floor);
    state.counters["ratio"] = floor > 0 ? static_cast<double>(painter) / static_cast<double>(floor) : 0;
}
BENCHMARK(start_up_against_ncurses)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
