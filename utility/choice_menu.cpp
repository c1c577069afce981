/*
 * Paints a four-choice screen and, in a separate call, blocks for a key; acting on it is left to
 * the caller.
 */
#include "utility/choice_menu.h"

#include <cstring>

#include "shell/console/console.h"
#include "shell/screen.h"

namespace qv {

void draw_choice_menu(const char* title, const char* prompt, const char* const choices[4]) {
    clrscr();
    header(title);
    esc_footer("                                                      ESC", "  Exit To Main Menu    ");
    textcolor(9);
    gotoxy(28, 5);
    cprintf("%s", prompt);
    textcolor(14);
    for (int i = 0; i < 4; ++i) {
        gotoxy(28, 9 + i);
        cprintf("%s", choices[i]);
    }
}

int wait_for_choice(const char* accepted) {
    for (;;) {
        int key = getch();
        // strchr also matches the terminating NUL, so without the test a key of 0 would count as
        // accepted.
        if (key > 0 && std::strchr(accepted, key)) return key;
    }
}

}  // namespace qv
