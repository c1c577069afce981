// The PRINTER CONFIGURATION screen: shows the configured port, takes 0, 1, 2 or ESC, and
// keeps the choice in PRINTER.CFG for the next start.
#include "utility/printer_config.h"

#include <cstdint>
#include <cstdio>

#include "shell/console/console.h"
#include "shell/console/keys.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/storage.h"

namespace qv {

namespace {

void draw_question() {
    header("PRINTER CONFIGURATION");
    esc_footer("                            ESC", "  Exit To Main Menu                              ");
    gotoxy(15, 4);
    textcolor(14);
    cprintf("CURRENT SELECTION: ");
    textcolor(2);
    if (printer_port == 0)
        cprintf("No printer device selected.");
    else
        cprintf("LPT%d:", printer_port);
    gotoxy(15, 6);
    cprintf("Enter the LPT: port your printer is connected to:");
    input_block(66, 6, 1);
}

void invalid_port_panel() {
    textcolor(0);
    textbackground(4);
    gotoxy(24, 12);
    cprintf("       INVALID PRINTER PORT      ");
    gotoxy(24, 14);
    cprintf("       Available Ports Are:      ");
    gotoxy(24, 16);
    cprintf(" 0 --> No Printer Connected      ");
    gotoxy(24, 17);
    cprintf(" 1 --> Printer Connected To LPT1 ");
    gotoxy(24, 18);
    cprintf(" 2 --> Printer Connected To LPT2 ");
    textbackground(0);
    presskey();
}

}  // namespace

int CONFIG_PRINTER() {
    static const char* const selected[] = {"NO PRINTER Has Been Selected", "LPT1:  Has Been Selected",
                                           "LPT2:  Has Been Selected"};
    for (;;) {
        draw_question();
        gotoxy(66, 6);
        int key = getch();
        textcolor(15);
        // Only a visible character is echoed; the keys that move the cursor are not.
        if (key >= 32 && key < 127) cprintf("%c", key);
        if (key == k_esc) {
            user_message("Printer Port Unchanged");
            return 0;
        }
        if (key >= '0' && key <= '2') {
            // Stored before it is confirmed: the message says the choice is kept.
            write_cfg(key - '0');
            printer_port = key - '0';
            user_message(selected[printer_port]);
            return 0;
        }
        invalid_port_panel();
    }
}

void write_cfg(int port) { store().write_port(port); }

}  // namespace qv
