// Bytes the terminal driver sends: the whole main menu on a cleared 80 x 25 xterm, and the
// echo of one digit typed into the menu's selection cell. Byte counts are the counters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "shell/console/console.h"
#include "shell/main_menu.h"
#include "shell/console/terminal_painter.h"
#include "shell/console/text_screen.h"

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

}  // namespace

BENCHMARK_MAIN();
