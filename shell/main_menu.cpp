/*
 * Draws the main menu, reads a choice of one or two digits and runs the screen behind it. Control
 * runs on the shared exitvalue: 3 asks for the first digit, 2 for the second, 1 waits for ENTER
 * after both, 0 runs the choice and a negative value ends the program loop. The input functions
 * set it and return the character for their cell. run_program opens the store before the first
 * menu and closes it before calling back_up.
 */
#include "shell/main_menu.h"

#include "master/categories.h"
#include "master/products.h"
#include "master/ship_to.h"
#include "master/vendors.h"
#include "ordering/entry_menu.h"
#include "output/po_number.h"
#include "output/po_print.h"
#include "output/po_view.h"
#include "shell/console/console.h"
#include "shell/console/keys.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/storage.h"
#include "utility/back_up.h"
#include "utility/printer_config.h"
#include "utility/reports.h"
#include "utility/shell_out.h"
#include "utility/sorts.h"

namespace qv {

namespace {

constexpr char empty_cell = static_cast<char>(176);

void put_char(int column, int row, int c) {
    gotoxy(column, row);
    cprintf("%c", c);
}

void draw_box() {
    textcolor(15);
    put_char(5, 5, 201);
    put_char(74, 5, 187);
    put_char(5, 20, 200);
    put_char(74, 20, 188);
    for (int row : {5, 7, 20}) {
        gotoxy(6, row);
        for (int c = 6; c <= 73; ++c) cprintf("%c", 205);
    }
    for (int row = 6; row <= 19; ++row) {
        put_char(5, row, 186);
        put_char(74, row, 186);
    }
    // The junctions come after the lines because they replace cells the loops have drawn.
    put_char(5, 7, 204);
    put_char(74, 7, 185);
    put_char(39, 7, 203);
    for (int row = 8; row <= 19; ++row) put_char(39, row, 186);
    put_char(39, 20, 202);
}

// Reads a digit for a selection cell: echoed yellow on blue at (column, 6).
bool echo_digit(int key, int column) {
    // Any other key leaves cell and colours alone, so the caller can still test it for ENTER,
    // BACKSPACE or ESC.
    if (key < '0' || key > '9') return false;
    textcolor(14);
    textbackground(1);
    put_char(column, 6, key);
    textbackground(0);
    return true;
}

void draw_empty_cell(int column) {
    textcolor(15);
    textbackground(0);
    put_char(column, 6, 176);
    // Writing the cell moved the cursor on; it goes back so that it waits where the digit will
    // appear.
    gotoxy(column, 6);
}

}  // namespace

void menu(char input1, char input2, char input3) {
    draw_box();
    textcolor(9);
    gotoxy(24, 2);
    cprintf("Quorvane Version 1.2");
    textcolor(2);
    gotoxy(17, 6);
    cprintf("Enter Selection Number and Press ENTER");
    gotoxy(5, 21);
    cprintf("Press BACKSPACE To Correct Typing Error");
    // 130 is 128 for blinking plus foreground 2.
    textcolor(130);
    gotoxy(57, 21);
    cprintf("Press ESC to Exit");
    textcolor(14);
    textbackground(1);
    gotoxy(56, 6);
    cprintf("%c%c%c", input1, input2, input3);
    textbackground(0);
    textcolor(15);
    static const char* const left[] = {" 1.  Order Inventory Items", " 2.  Print Purchase Orders",
                                       " 3.  View Purchase Orders",  " 4.  Vendor Maintenance",
                                       " 5.  Product Maintenance",   " 6.  Ship-To Maintenance"};
    static const char* const right[] = {" 7.  Category Maintenance",  " 8.  Management Report Menu",
                                        " 9.  Datafile Sort Menu",    "10.  Set Starting PO Number",
                                        "11.  Printer Configuration", "12.  Shell Out To DOS"};
    // The entries take every second row from 8, so the last pair, i = 5, lands on row 18, inside
    // the box that closes on row 20.
    for (int i = 0; i < 6; ++i) {
        gotoxy(8, 8 + 2 * i);
        cprintf("%s", left[i]);
        gotoxy(43, 8 + 2 * i);
        cprintf("%s", right[i]);
    }
}

char input_1() {
    draw_empty_cell(56);
    int key = getch();
    if (echo_digit(key, 56)) {
        exitvalue = 2;
        return static_cast<char>(key);
    }
    // Any key other than a digit or ESC leaves exitvalue at 3, and run_program calls again.
    if (key == k_esc) exitvalue = -1;
    return 0;
}

char input_2() {
    draw_empty_cell(57);
    int key = getch();
    if (echo_digit(key, 57)) {
        exitvalue = 1;
        return static_cast<char>(key);
    }
    // ENTER after one digit makes the second character 0, which is what the one-digit rows of
    // input_validate, such as {'3', 0}, match.
    if (key == k_enter)
        exitvalue = 0;
    else if (key == k_backspace) {
        exitvalue = 3;
        return empty_cell;
    } else if (key == k_esc)
        exitvalue = -1;
    return 0;
}

// Accepts no third digit: it waits for ENTER, BACKSPACE or ESC, and any other key leaves exitvalue
// at 1, so it is called again.
char input_3() {
    gotoxy(58, 6);
    int key = getch();
    if (key == k_enter)
        exitvalue = 0;
    else if (key == k_backspace) {
        exitvalue = 2;
        return empty_cell;
    } else if (key == k_esc)
        exitvalue = -1;
    textbackground(0);
    return 0;
}

void end_switch() {
    // The message takes the row of the menu's help texts. 73 cells reach the end of "Press ESC to
    // Exit", which fills columns 57 to 73; the next menu call writes both texts again.
    blank_cells(1, 21, 73);
    textcolor(12);
    gotoxy(19, 21);
    cprintf("INVALID ENTRY, ENTER A NUMBER FROM 1 TO 12");
    presskey();
    blank_cells(1, 21, 73);
    blank_cells(27, 23, 25);
}

void input_validate(const char* input) {
    using screen_fn = void (*)();
    // Both characters must match exactly, so choices 1 to 9 have two rows each, for "4" and for
    // "04", while 10 to 12 need one.
    static const struct {
        char first, second;
        screen_fn run;
    } choices[] = {
        {'1', 0, [] { entry_menu(); }},
        {'0', '1', [] { entry_menu(); }},
        {'2', 0, [] { print_po(); }},
        {'0', '2', [] { print_po(); }},
        {'3', 0, view_po},
        {'0', '3', view_po},
        {'4', 0, vendor},
        {'0', '4', vendor},
        {'5', 0, product},
        {'0', '5', product},
        {'6', 0, ship_address},
        {'0', '6', ship_address},
        {'7', 0, categories},
        {'0', '7', categories},
        {'8', 0, print_report},
        {'0', '8', print_report},
        {'9', 0, sort_menu},
        {'0', '9', sort_menu},
        {'1', '0', set_po},
        {'1', '1', [] { CONFIG_PRINTER(); }},
        {'1', '2', shell_out},
    };
    for (const auto& choice : choices) {
        if (choice.first == input[0] && choice.second == input[1]) {
            choice.run();
            // Set after the run, so whatever value the screen left in the shared exitvalue does
            // not steer the menu loop.
            exitvalue = 3;
            textbackground(0);
            clrscr();
            return;
        }
    }
    // No row matched, as for 0, 00 or 13.
    end_switch();
    exitvalue = 3;
}

void run_program() {
    store().open();
    clrscr();
    po[0].originate[0] = 0;
    char input[4] = {empty_cell, empty_cell, empty_cell, 0};
    // exitvalue is not set here, so it must not be negative on entry. Typing 1, 2 and ENTER takes
    // it through 3, 2, 1 and 0. The inner loops only run forward: after BACKSPACE control falls
    // through to the next pass, where menu redraws the cells and the loop for the earlier digit
    // takes over.
    while (exitvalue >= 0) {
        menu(input[0], input[1], input[2]);
        while (exitvalue == 3) input[0] = input_1();
        while (exitvalue == 2) input[1] = input_2();
        while (exitvalue == 1) input[2] = input_3();
        if (exitvalue == 0) {
            input_validate(input);
            exitvalue = 3;
            // The old digits must go, or the next menu call would print them in the selection
            // cells.
            input[0] = input[1] = input[2] = empty_cell;
        }
        input[2] = empty_cell;
    }
    store().close();
    back_up();
}

}  // namespace qv
