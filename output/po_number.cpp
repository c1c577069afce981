/*
 * Lets the user enter the number at which purchase orders start, and accepts it only above the
 * numbers already used. set_po() keeps asking until ESC or a number that passes both check_po(),
 * which looks in the printed list, and the search of stored POs. An accepted number goes into
 * current_po and is then written to the store; ESC leaves both alone.
 */
#include "output/po_number.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shell/console/console.h"
#include "shell/field.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/po_numbers.h"
#include "store/storage.h"

namespace qv {

namespace {

const field_spec start_field = {10, {{29, 6}}, 6, cls_digits, {0, 0}, ff_no_tab | ff_no_prev | ff_quiet};

}  // namespace

// Returns 0 when temp_po is above every listed number, 1 when it is found, 2 when a greater one
// comes first. With 100, 101 and 105 listed, 101 gives 1, 103 gives 2 and 106 gives 0. Telling 1
// from 2 relies on an ascending list; an empty one gives 0.
int check_po(float temp_po) {
    std::vector<float> printed;
    store().read_list(po_list::printed, printed);
    for (float entry : printed) {
        if (entry == temp_po) return 1;
        if (entry > temp_po) return 2;
    }
    return 0;
}

void set_po() {
    clrscr();
    field = 1;
    header("SET STARTING PURCHASE ORDER #");
    esc_footer("                             ESC", "  Exit To Main Menu                             ");
    textbackground(0);
    // A counter that is not one this screen could set is shown as nothing and refused.
    const bool damaged = !usable_counter(current_po);
    gotoxy(1, 6);
    textcolor(14);
    cprintf("Current Starting PO # ==> ");
    if (!damaged) cprintf("%.0f", current_po);
    gotoxy(1, 10);
    textcolor(2);
    cprintf("Enter New Starting PO # ==> ");
    input_block(29, 10, 6);
    if (damaged) {
        user_message("POSTART.DAT Is Damaged - Enter A New Starting PO #");
        input_block(29, 10, 6);
    }

    // Six digits and the terminating NUL; a float holds whole numbers of that size exactly.
    char digits[7] = {};
    bool accepted = false;
    while (field == 1) {
        if (take_field(start_field, digits) == fe_escape) {
            field = -1;
            break;
        }
        // Preset to leave the loop; a refusal below sets it back to 1 to ask again.
        field = -1;
        float temp_po = static_cast<float>(std::strtod(digits, nullptr));
        int verdict = check_po(temp_po);
        // The next generation hands out this number and the ones after it: a stored PO
        // at or above it would be overwritten.
        if (verdict == 0 && stored_po_at_or_above(temp_po)) verdict = 1;
        if (verdict == 0) {
            current_po = temp_po;
            accepted = true;
            break;
        }
        user_message(verdict == 1 ? "Purchase Order Number Exists" : "New PO # Can't Be Less Than Existing PO #s");
        input_block(29, 10, 6);
        field = 1;
    }

    if (accepted) {
        textcolor(15);
        textbackground(0);
        gotoxy(21, 15);
        cprintf("Starting Purchase Order Number Changed");
        gotoxy(21, 16);
        cprintf("New Starting Number Will Be %.0f", current_po);
        store().write_counter(current_po);
    } else {
        textcolor(0);
        textbackground(4);
        gotoxy(21, 15);
        cprintf("    Starting Purchase Order Number     ");
        gotoxy(21, 16);
        cprintf(" Was NOT Changed, and Remains : ");
        if (!damaged) cprintf("%.0f ", current_po);
        textcolor(15);
        textbackground(0);
    }
    presskey();
}

}  // namespace qv
