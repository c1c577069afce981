// Category maintenance: the two-letter codes of CATEGOR.DAT with their descriptions, and the
// category code field and list that the product and ordered-item screens reuse.
#include "master/categories.h"

#include "shell/console/console.h"
#include "shell/field.h"
#include "shell/look_list.h"
#include "shell/maintenance.h"
#include "shell/messages.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/storage.h"
#include "store/text.h"

namespace qv {

namespace {

// The code is the first field of the screen, so it has no previous field to return to, and it
// accepts the look-up key. The row and cells here are repeated as plain numbers in categories()
// and cat_look, so a move must change all three.
const field_spec code_spec = rule_field(rules::cat, 6, {{17, 2}}, ff_no_prev | ff_lookup | ff_lookup_full);
const field_spec desc_spec = rule_field(rules::cat_desc, 7, {{24, 19}}, ff_none);
// Edit takes the description with ff_empty_exit, so the field can be left with nothing typed;
// edit_cat tells that case by an index of 0.
const field_spec desc_edit_spec = rule_field(rules::cat_desc, 7, {{24, 19}}, ff_empty_exit);

// Built from element [0] at the time of the call, so the code must still be there when a record is
// added, rewritten or removed.
record_key category_code() { return key_of(&cat_code::cat, legal_codes[0].cat); }

// The second 25 and the 31 blank the question again: its text, with two spaces at each end, is 31
// characters long.
const delete_prompt delete_question = {25,
                                       "  Delete Category? (Y) or (N)  ",
                                       25,
                                       31,
                                       29,
                                       "  DELETING Category  ",
                                       "Category Deleted",
                                       "Category NOT Deleted"};

// Each record starts from two empty fields and the code.
void take_code(char i_mode) {
    textbackground(1);
    clear_field(code_spec);
    clear_field(desc_spec);
    gotoxy(17, 6);
    int x = 0;
    while (field == 2) x = category_input_cat(x, i_mode, 12, 9);
}

void show_description() { show_field(desc_spec, legal_codes[0].cat_desc); }

// `field` steers the pass: 2 takes the code, 1 the description, 0 saves and -1 abandons. Stepping
// back from the description gives 2, which skips the save and starts again with both fields blank.
// After a save the loop asks for another code.
void add_cat() {
    field = 2;
    while (field > 0) {
        take_code('A');
        if (field == 1) {
            switch (take_field(desc_spec, legal_codes[0].cat_desc)) {
            case fe_next: field = 0; break;
            case fe_prev: field = 2; break;
            default: field = -1; break;
            }
        }
        if (field == 0 || field == -1) {
            finish_pass(
                field == 0,
                [] {
                    clear_tails(legal_codes[0]);
                    if (store().add(record_set::categories, category_code(), &legal_codes[0]) == outcome::done)
                        return true;
                    // The code was free when typed, but another clerk may have added it since, so
                    // the store's answer decides.
                    already_exist("Category");
                    return false;
                },
                "Category Added", "Category NOT Added");
            if (field == 0) field = 2;
        }
    }
}

void delete_cat() {
    field = 2;
    while (field > 0) {
        take_code('D');
        if (field == -1) return;
        // Relies on the code check having left the stored description in element [0]; nothing is
        // typed into it in this mode.
        show_description();
        if (check_cats()) {
            user_message("This Category Contains Products");
            user_message("Delete Products Under This Category First");
        } else {
            // Element [1] is handed over as the scratch record, which keeps the code and
            // description in [0] apart from it.
            confirm_delete(delete_question, [] {
                if (store().remove(record_set::categories, category_code(), &legal_codes[1]) == outcome::done)
                    return true;
                not_exist("Category");
                return false;
            });
        }
        field = 2;
    }
}

void edit_cat() {
    field = 2;
    while (field > 0) {
        take_code('E');
        if (field == 1) {
            show_description();
            int index = 0;
            switch (take_field(desc_edit_spec, legal_codes[0].cat_desc, &index)) {
            // Typing one character or more gives an index above 0 and leads to the rewrite; an
            // index of 0 goes back to the code with nothing to save.
            case fe_next: field = index > 0 ? 0 : 2; break;
            case fe_prev: field = 2; break;
            default: field = -1; break;
            }
        }
        finish_pass(
            field == 0,
            [] {
                clear_tails(legal_codes[0]);
                if (store().rewrite(record_set::categories, category_code(), &legal_codes[0], &legal_codes[1]) ==
                    outcome::done)
                    return true;
                not_exist("Category");
                return false;
            },
            "Category Changed", "Category NOT Changed");
        if (field == 0) field = 2;
    }
}

void view_cat() {
    field = 2;
    while (field > 0) {
        take_code('V');
        if (field == -1) return;
        show_description();
        // The black background is for the key prompt only; take_code sets 1 again on the next
        // pass.
        textbackground(0);
        presskey();
        field = 2;
    }
}

}  // namespace

void categories() {
    header("MAINTAIN PRODUCT CATEGORIES");
    textcolor(14);
    gotoxy(1, 2);
    cprintf("MODE :");
    gotoxy(11, 2);
    cprintf("A = Add, D = Delete, E = Edit, V = View");
    gotoxy(21, 6);
    cprintf("Press ~ For A List Of Valid Categories");
    look_window(8);
    textcolor(2);
    gotoxy(1, 6);
    cprintf("Category Code :");
    gotoxy(1, 7);
    cprintf("Category Description :");
    input_block(8, 2, 1);
    input_block(17, 6, 2);
    input_block(24, 7, 19);
    footer_line();
    // The handlers go in the order of the mode line: Add, Delete, Edit, View.
    run_modes(add_cat, delete_cat, edit_cat, view_cat);
}

// Handles a single key and returns the index for the next one, so callers loop while `field` stays
// 2. The code goes into legal_codes[0], from which the product screen copies it once `field` is 1.
int category_input_cat(int x, char i_mode, int length, int ystart) {
    switch (field_key(code_spec, legal_codes[0].cat, x)) {
    case fe_escape: field = -1; break;
    case fe_lookup: cat_look(length, ystart); return 0;
    case fe_next: {
        bool found = validate_exist(11) == 1;
        // Only 'A' needs an unused code. Every other letter needs an existing one, including the
        // 'Z' that the product screen passes when adding or viewing.
        if (found && i_mode == 'A') {
            already_exist("Category");
        } else if (!found && i_mode != 'A') {
            not_exist("Category");
        } else {
            field = 1;
            break;
        }
        legal_codes[0].cat[0] = 0;
        // Zeroed before blank_rest so that the whole field is blanked and entry restarts at its
        // first cell.
        x = 0;
        field = 2;
        blank_rest(code_spec, x);
        break;
    }
    default: break;
    }
    return x;
}

int cat_look(int length, int y) {
    // An entry takes at most 2 + 2 + 19 = 23 cells, which fits the 27 between columns 1 and 28 and
    // ends at 78 in the last column.
    static const int columns[] = {1, 28, 56};
    look_pager pager = look_start(length, y, columns, 3);
    // Records are read into element [1] so the entry in [0] is left alone. Returning true ends the
    // scan, which happens when look_advance returns false.
    bool stopped = scan_records(legal_codes[1], [&] {
        look_cursor(pager);
        cprintf("%s  %s", legal_codes[1].cat, legal_codes[1].cat_desc);
        return !look_advance(pager);
    });
    if (!stopped) input_block(17, 6, 2);
    return 0;
}

}  // namespace qv
