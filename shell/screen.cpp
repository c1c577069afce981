/*
 * Draws the common parts of the screens and reads the simple answers, writing through the console
 * at its cursor. Colours are shared state: look_window, clear_look_win and blank_cells draw in
 * whatever the caller left, while helpers such as red_prompt set their own and go back to a black
 * background. user_message, presskey and look_presskey all wait through wait_any_key.
 * Mode_Selection also writes the shared variable field.
 */
#include "shell/screen.h"

#include <cstring>

#include "shell/console/console.h"
#include "shell/console/keys.h"
#include "store/globals.h"

namespace qv {

void header(const char* title) {
    clrscr();
    textcolor(4);
    textbackground(7);
    gotoxy(1, 1);
    blank_cells(1, 1, 80);
    // A title of 20 characters starts at column 30.
    gotoxy((80 - static_cast<int>(std::strlen(title))) / 2, 1);
    cprintf("%s", title);
    textbackground(0);
}

void footer_line() {
    textcolor(130);
    gotoxy(10, 22);
    cprintf("ALL ENTRIES ARE REQUIRED BEFORE CONTINUING TO THE NEXT FIELD");
    textbackground(7);
    gotoxy(1, 24);
    textcolor(4);
    // The pieces add up to 4 + 12 + 16 + 16 + 9 + 23 = 80 characters, so the grey bar fills the
    // row; a changed text must keep that total.
    cprintf(" TAB");
    textcolor(8);
    cprintf("  Next Field");
    textcolor(4);
    cprintf("       SHIFT+TAB");
    textcolor(8);
    cprintf("  Previous Field");
    textcolor(4);
    cprintf("      ESC");
    textcolor(8);
    cprintf("  Exit To Main Menu    ");
    textcolor(15);
    textbackground(0);
}

void user_message(const char* message) {
    textbackground(0);
    blank_cells(1, 15, 80);
    textcolor(0);
    textbackground(4);
    // The lead-in takes five cells, so for 20 characters the box starts at column 25 and the
    // message itself at 30.
    gotoxy((80 - static_cast<int>(std::strlen(message))) / 2 - 5, 15);
    cprintf(" . . %s . . ", message);
    textbackground(0);
    presskey();
    textcolor(15);
    blank_cells(1, 15, 80);
}

// The prompt of presskey and look_presskey; returns the key.
static int wait_any_key() {
    textcolor(3);
    gotoxy(27, 23);
    cprintf("PRESS ANY KEY TO CONTINUE");
    textcolor(14);
    // Writes one blank in the new colour and steps back onto it, leaving the cursor at column 52,
    // just after the 25-character prompt.
    cprintf(" \b");
    drop_extended_tail();
    int key = getch();
    drop_extended_tail();
    blank_cells(27, 23, 25);
    return key;
}

void presskey() { wait_any_key(); }

int look_presskey() { return wait_any_key() == k_esc ? 1 : 0; }

void input_block(int column, int row, int length) {
    textcolor(15);
    textbackground(1);
    blank_cells(column, row, length);
    textbackground(0);
}

int Mode_Selection() {
    field = 1;
    input_block(8, 2, 1);
    textcolor(15);
    textbackground(1);
    int index = 0;
    int mode = 0;
    // index is 1 while a letter is shown, and field stays 1 until ENTER is pressed on it. Apart
    // from ESC, the loop ends only when both have happened, and a letter must be erased before
    // another is taken.
    while (index == 0 || field == 1) {
        gotoxy(8 + index, 2);
        int key = getch();
        if (key == k_esc) {
            textbackground(0);
            return 0;
        }
        if (key == k_enter) {
            if (index == 1) field = -1;
        } else if (key == k_backspace) {
            if (index == 1) {
                gotoxy(8, 2);
                cprintf(" \b");
                index = 0;
            }
        } else if (index == 0) {
            static const char letters[] = "ADEV";
            int upper = key >= 'a' && key <= 'z' ? key - 32 : key;
            // strchr also finds the closing NUL when asked for 0, so keys of 0 or below are kept
            // out first.
            const char* hit = upper > 0 ? std::strchr(letters, upper) : nullptr;
            if (hit) {
                gotoxy(8, 2);
                cprintf("%c", upper);
                index = 1;
                // 'E' is at offset 2 and gives mode 3, the numbering run_modes relies on.
                mode = static_cast<int>(hit - letters) + 1;
            }
        }
    }
    textbackground(0);
    return mode;
}

void look_window(int row) {
    gotoxy(1, row);
    for (int i = 0; i < 80; ++i) cprintf("%c", 176);
    // Overwrites columns 33 to 46 of the bar just drawn.
    gotoxy(33, row);
    cprintf("LOOK-UP WINDOW");
    // The lower bar is fixed at row 21, so the list rows have to fit between row and 21.
    gotoxy(1, 21);
    for (int i = 0; i < 80; ++i) cprintf("%c", 176);
}

void clear_look_win(int length, int row) {
    for (int r = row; r < row + length; ++r) blank_cells(1, r, 80);
}

void esc_footer(const char* esc_text, const char* help_text) {
    gotoxy(1, 24);
    textbackground(7);
    textcolor(4);
    cprintf("%s", esc_text);
    textcolor(8);
    cprintf("%s", help_text);
    textbackground(0);
}

bool ask_yes_no() {
    flush_stdin();
    // Other keys, ESC among them, are passed over, so the caller gets a definite answer.
    for (;;) {
        int key = getch();
        if (key == 'Y' || key == 'y') return true;
        if (key == 'N' || key == 'n') return false;
    }
}

void red_prompt(int column, int row, const char* text) {
    gotoxy(column, row);
    textcolor(0);
    textbackground(4);
    cprintf("%s", text);
    textcolor(15);
    textbackground(0);
}

void blank_cells(int column, int row, int count) {
    static const char spaces[81] = "                                                                                ";
    gotoxy(column, row);
    while (count > 0) {
        // A count of 200 goes out as 80, 80 and 40; zero or less writes nothing, though the cursor
        // has moved.
        int n = count > 80 ? 80 : count;
        cputs_n(spaces, n);
        count -= n;
    }
}

}  // namespace qv
