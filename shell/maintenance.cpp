/*
 * Loops over the mode line calling the chosen function, and asks the delete question whose answer
 * confirm_delete acts on.
 */
#include "shell/maintenance.h"

#include "shell/console/console.h"

namespace qv {

void run_modes(void (*add)(), void (*remove)(), void (*edit)(), void (*view)()) {
    void (*const modes[])() = {add, remove, edit, view};
    for (int mode; (mode = Mode_Selection()) != 0;) {
        // Modes count from 1, so 3 picks modes[2], edit.
        modes[mode - 1]();
        textbackground(0);
    }
}

bool ask_delete(const delete_prompt& p) {
    red_prompt(p.column, 15, p.text);
    const bool yes = ask_yes_no();
    // Cleared first, because the DELETING text goes on the same row.
    blank_cells(p.blank_column, 15, p.blank_count);
    if (yes && p.deleting) red_prompt(p.deleting_column, 15, p.deleting);
    return yes;
}

}  // namespace qv
