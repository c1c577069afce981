// Bytes the terminal driver sends: the whole main menu on a cleared 80 x 25 xterm, and the
// echo of one digit typed into the menu's selection cell. Byte counts are the counters.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

#include "shell/console.h"
#include "shell/terminal_painter.h"
#include "shell/text_screen.h"

namespace {

using namespace qv;

// A screen of the main menu's size and make: the double box with its dividers, the texts.
void draw_menu() {
    textcolor(15);
    textbackground(0);
    auto row = [](int x, int y, int left, int fill, int right) {
        gotoxy(x, y);
        cprintf("%c", left);
        for (int i = 0; i < 68; ++i) cprintf("%c", fill);
        cprintf("%c", right);
    };
    row(5, 5, 201, 205, 187);
    row(5, 7, 204, 205, 185);
    row(5, 20, 200, 205, 188);
    for (int y = 6; y < 20; ++y) {
        gotoxy(5, y);
        cprintf("%c", 186);
        gotoxy(74, y);
        cprintf("%c", 186);
        if (y > 7) {
            gotoxy(39, y);
            cprintf("%c", 186);
        }
    }
    gotoxy(39, 7);
    cprintf("%c", 203);
    gotoxy(39, 20);
    cprintf("%c", 202);
    textcolor(9);
    gotoxy(24, 2);
    cprintf("Quorvane Version 1.2");
    textcolor(2);
    gotoxy(17, 6);
    cprintf("Enter Selection Number and Press ENTER");
    gotoxy(5, 21);
    cprintf("Press BACKSPACE To Correct Typing Error");
    textcolor(130);
    gotoxy(57, 21);
    cprintf("Press ESC to Exit");
    textcolor(14);
    textbackground(1);
    gotoxy(56, 6);
    cprintf("%c%c%c", 176, 176, 176);
    textbackground(0);
    textcolor(15);
    static const char* items[12] = {
        " 1.  Order Inventory Items", " 2.  Print Purchase Orders", " 3.  View Purchase Orders",
        " 4.  Vendor Maintenance",     " 5.  Product Maintenance",   " 6.  Ship-To Maintenance",
        " 7.  Category Maintenance",   " 8.  Management Report Menu", " 9.  Datafile Sort Menu",
        "10.  Set Starting PO Number", "11.  Printer Configuration", "12.  Shell Out To DOS"};
    for (int i = 0; i < 12; ++i) {
        gotoxy(i < 6 ? 8 : 43, 8 + 2 * (i % 6));
        cprintf("%s", items[i]);
    }
}

// The first cell asked for: a white shade cell with the cursor on it.
void ask_first_digit() {
    textcolor(15);
    textbackground(0);
    gotoxy(56, 6);
    cprintf("%c", 176);
    gotoxy(56, 6);
}

void echo_digit() {
    textcolor(14);
    textbackground(1);
    gotoxy(56, 6);
    cprintf("4");
    textbackground(0);
}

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
