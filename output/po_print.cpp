#include "output/po_print.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "devices/po_form.h"
#include "devices/printer_device.h"
#include "output/po_view.h"
#include "shell/console/console.h"
#include "shell/console/keys.h"
#include "shell/field.h"
#include "shell/screen.h"
#include "store/fatal.h"
#include "store/globals.h"
#include "store/storage.h"

namespace qv {

namespace {

const field_spec range_start = {12, {{50, 6}}, 6, cls_digits, {0, 0}, ff_no_tab | ff_no_prev | ff_quiet | ff_lookup};
const field_spec range_end = {13, {{50, 6}}, 6, cls_digits, {0, 0}, ff_no_tab | ff_no_prev | ff_quiet | ff_lookup};

void show_printing() {
    gotoxy(24, 15);
    textcolor(3);
    textbackground(0);
    cprintf("Printing Purchase Order #");
}

void show_trying(double number) {
    gotoxy(50, 15);
    textcolor(15);
    cprintf("%.0f", number);
}

// The end of a run that did not print: what failed, then the closing message.
void not_printed(const char* failure) {
    clrscr();
    cprintf("%s  -->  LPT%d", failure, printer_port);
    user_message("The Purchase Orders Were NOT Printed");
}

// Opens the printer for a run; a printer that cannot be opened (or started) is reported.
bool start_printing() {
    printer_initialize();
    if (PRINTER_STATUS == 1) return true;
    not_printed("Error Opening");
    return false;
}

// Closes the printer at the end of a run: true when every byte reached it.
bool finish_printing() {
    const bool ok = close_printer(fs);
    fs = nullptr;
    PRINTER_STATUS = 0;
    if (!ok) not_printed("Error Closing");
    return ok;
}

// NEWPURCH.IDX, every whole number of it. A fresh installation has never generated a PO:
// no file is nothing to print, not an error.
std::vector<float> new_numbers() {
    std::vector<float> numbers;
    // A list that cannot be read (a directory in its place) cannot be emptied afterwards.
    if (!store().read_list(po_list::unprinted, numbers)) fatal_open("NEWPURCH.IDX", 5);
    return numbers;
}

// Choice 1. The POs count as printed only once the printer has taken all of them: then, in
// one commit, PORDERS.IDX gains their numbers and NEWPURCH.IDX is emptied, and only then is
// the run confirmed. A failed printer records nothing; the POs stay new.
void print_new_orders() {
    show_printing();
    if (!start_printing()) return;
    const std::vector<float> numbers = new_numbers();
    for (float start : numbers) {
        // A printer that failed takes nothing more; the run ends with the failure.
        if (std::ferror(fs)) break;
        show_trying(start);
        po_print_process(start, 0);
    }
    if (!finish_printing()) return;
    store().commit_printing(numbers);
    user_message("The Purchase Orders Have Been Printed");
}

// One number field of the range; false on ESC (after the message). `accept` checks the
// number and shows the refusal.
template <class Accept>
bool take_range_number(const field_spec& spec, float& value, Accept&& accept) {
    char digits[7] = {};
    for (;;) {
        input_block(50, spec.row, 6);
        field_event event = take_field(spec, digits);
        if (event == fe_escape) {
            user_message("No Purchase Orders Will Be Printed");
            return false;
        }
        if (event == fe_lookup) {
            po_look(4, 17);
            continue;
        }
        value = static_cast<float>(std::strtod(digits, nullptr));
        if (accept(value)) return true;
    }
}

void reprint_range() {
    textcolor(14);
    gotoxy(24, 12);
    cprintf("Starting Purchase Order #");
    gotoxy(26, 13);
    cprintf("Ending Purchase Order #");
    look_window(16);
    input_block(50, 12, 6);
    input_block(50, 13, 6);
    valid_po_look();
    field = 2;
    float start = 0, end = 0;
    bool taken = take_range_number(range_start, start, [](float n) {
        if (n >= min_po && n <= max_po) return true;
        user_message("Purchase Order Does NOT Exist");
        return false;
    });
    if (!taken) return;
    field = 1;
    taken = take_range_number(range_end, end, [&start](float n) {
        if (n < start) {
            user_message("Ending PO Must Be Greater Than Starting PO");
            return false;
        }
        if (n > max_po) {
            user_message("Purchase Order Does NOT Exist");
            return false;
        }
        return true;
    });
    if (!taken) return;
    field = 0;

    show_printing();
    if (!start_printing()) return;
    for (int inc = 0; static_cast<double>(start) + inc <= end && !std::ferror(fs); ++inc) {
        show_trying(static_cast<double>(start) + inc);
        po_print_process(start, inc);
    }
    if (finish_printing()) user_message("The Purchase Orders Have Been Printed");
}

}  // namespace

void printer_error() {
    clrscr();
    textcolor(14);
    gotoxy(21, 7);
    cprintf(".  .  .  .  PRINTER ERROR  .  .  .  .");
    gotoxy(21, 12);
    cprintf("You Must First Select A Valid LPT Port");
    gotoxy(25, 13);
    cprintf("Please Reconfigure Your Printer");
    presskey();
}

int print_po() {
    textcolor(15);
    clrscr();
    header("PRINT PURCHASE ORDERS");
    esc_footer("                                                      ESC", "  Exit To Main Menu    ");
    gotoxy(27, 5);
    textcolor(9);
    cprintf("Make A Printing Selection");
    textcolor(14);
    gotoxy(19, 9);
    cprintf("1.  Print All New, Unprinted Purchase Orders");
    gotoxy(19, 10);
    cprintf("2.  Reprint Range Of Existing Purchase Orders");
    int key;
    do {
        key = getch();
    } while (key != '1' && key != '2' && key != k_esc);
    if (key == k_esc) {
        user_message("No Purchase Orders Selected For Printing");
        return 0;
    }
    if (printer_port == 0) {
        printer_error();
        return 0;
    }
    if (key == '1')
        print_new_orders();
    else
        reprint_range();
    return 0;
}

void printer_initialize() {
    if (PRINTER_STATUS == 1) return;
    fs = open_printer(printer_port);
    PRINTER_STATUS = fs ? 1 : 0;
}

void po_print_process(float start, int inc) {
    static po_document doc;
    if (store().read_po(static_cast<float>(static_cast<double>(start) + inc), doc) != po_read::found) return;
    po[0] = doc.posting;
    vends[0] = doc.vendor;
    shipad[0] = doc.ship;
    if (!doc.lines.empty()) unit[0] = doc.lines.back();
    print_po_on(fs, doc);
}

}  // namespace qv
