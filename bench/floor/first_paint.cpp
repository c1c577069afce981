// The floor of the start-up benchmark: a plain ncurses program that paints a full 80 x 25
// screen of coloured text with one refresh, then waits for a key.
#include <clocale>

#include <ncurses.h>

int main() {
    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLUE);
    init_pair(2, COLOR_YELLOW, COLOR_BLUE);
    bkgd(COLOR_PAIR(1));
    for (int row = 0; row < LINES; ++row) {
        attrset(COLOR_PAIR(row % 2 ? 1 : 2));
        for (int column = 0; column < COLS; ++column) mvaddch(row, column, 'A' + (row + column) % 26);
    }
    refresh();
    getch();
    endwin();
    return 0;
}
