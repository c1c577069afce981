// The "ENTER ORDER ITEMS" screen: the pending items of ORDERITM.DAT, each a category, a
// vendor item code naming one product, and a quantity; added, deleted, edited and viewed
// by their position in the file.
#include "ordering/order_items.h"

#include <cstdlib>
#include <cstring>

#include "master/categories.h"
#include "ordering/order_screen.h"
#include "shell/console/console.h"
#include "shell/field.h"
#include "shell/maintenance.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/storage.h"

namespace qv {

namespace {

// The item being edited as stored: an empty code or quantity field keeps its values.
ordered stored_item;
// Three digits and four digits, each with room for the NUL. They outlive a call because the fields
// are taken one key at a time.
char number_text[4];
char quantity_text[5];

const field_spec number_field = {5, {{14, 3}}, 3, cls_digits, {0, 0}, ff_no_prev | ff_lookup};
const field_spec add_code_field = rule_field(rules::v_code, 7, {{20, 15}}, ff_lookup);
// ff_empty_exit lets ENTER or TAB leave the field empty, which in edit means keeping the stored
// code.
const field_spec edit_code_field = rule_field(rules::v_code, 7, {{20, 15}}, ff_lookup | ff_empty_exit);
const field_spec add_quantity_field = rule_field(rules::quant, 8, {{21, 4}}, ff_quiet);
const field_spec edit_quantity_field = rule_field(rules::quant, 8, {{21, 4}}, ff_quiet | ff_empty_exit);

// `field` is the state of the whole screen: 4 item number, 2 category, 1 item code, 3 quantity, 0
// complete, -1 left with ESC. The normal path 4, 2, 1, 3, 0 is not in numeric order, so the input
// loops test for one exact value. The category reaches select[0] only when the user moves on to
// the code.
void take_category(char i_mode) {
    int x = 0;
    while (field == 2) x = category_input_cat(x, i_mode, 10, 11);
    if (field == 1) std::strcpy(select[0].c_code, legal_codes[0].cat);
}

}  // namespace

// Handles one key of the item number and returns the index for the next one; returning 0 starts
// the number again, after the list or a refusal.
int item_numb(int x, int length, int yy) {
    switch (field_key(number_field, number_text, x)) {
    case fe_escape: field = -1; break;
    case fe_lookup:
        i_num_look(length, yy);
        input_block(14, 5, 3);
        textbackground(1);
        return 0;
    case fe_next:
        i_number = std::atoi(number_text);
        // With 5 pending items, 1 to 5 pass while 0 and 6 are refused. The upper limit is what
        // lets display_order count its way to the record.
        if (i_number < 1 || i_number > entered_items) {
            user_message("Entry Does NOT Exist");
            textbackground(1);
            return 0;
        }
        field = 2;
        break;
    default: break;
    }
    return x;
}

// Returns 1 when the code is already pending, so a nonzero result is the refusal. The search
// overwrites select[1] but leaves the typed item in select[0]. In edit the item's own code is
// found as well; leaving the field empty is the way to keep it.
int order_valid() {
    if (!find_record(select[1], &ordered::v_code, select[0].v_code)) return 0;
    user_message("Item Already Ordered");
    return 1;
}

// The three checks of a typed code, in order: the product exists, it is not pending yet,
// and a product that is not the preferred one (priority 1) is confirmed.
static int check_code(int x) {
    // validate_exist is given only a selector, so the trimmed code has to be in prods[0] before
    // the call.
    trim_trailing_blanks(select[0].v_code);
    std::strcpy(prods[0].vend_code, select[0].v_code);
    // Assumes success and goes on to the quantity; a failed check below moves `field` back. If the
    // code is both unknown and pending, the later check decides and the user returns to the
    // category, not the code.
    field = 3;
    if (!validate_exist(4)) {
        user_message("Item NOT Found");
        textbackground(1);
        x = 0;
        field = 1;
    }
    // Made after an unknown code too.
    if (order_valid()) {
        textbackground(1);
        x = 0;
        field = 2;
    }
    // x is 0 after a failed check, so no priority question follows a refused code. N sends the
    // user back to type another code.
    if (x > 0 && prods[0].priority != 1) {
        red_prompt(16, 15, "  Override Product Priority  (Y) or (N)  ");
        const bool yes = ask_yes_no();
        blank_cells(16, 15, 41);
        if (yes) {
            user_message("Priority Overridden");
        } else {
            x = 0;
            field = 1;
        }
        textbackground(1);
    }
    return x;
}

int item_vcode(int x, char i_mode, int length, int yy) {
    const bool edit = i_mode == 'E';
    // field_key changes x, so the index from before the key is kept to tell an empty field from a
    // filled one.
    const int typed = x;
    switch (field_key(edit ? edit_code_field : add_code_field, select[0].v_code, x)) {
    case fe_escape: field = -1; break;
    case fe_lookup:
        // Lists products of the category in select[0], which is why the category is taken first.
        // What was typed is dropped.
        v_item_look(length, yy);
        input_block(20, 7, 15);
        textbackground(1);
        return 0;
    case fe_prev:
        // In edit only from an empty field; typed characters stay.
        if (!edit || typed == 0) field = 2;
        break;
    case fe_next:
        if (typed > 0) return check_code(x);
        // An empty ENTER or TAB in edit keeps the stored code, unchecked.
        std::strcpy(select[0].v_code, stored_item.v_code);
        field = 3;
        break;
    default: break;
    }
    return x;
}

// In add, going back always returns to the code. In edit it does so only from an empty field,
// putting the stored quantity back; with characters typed, the key leaves `field` unchanged.
int item_quant(int x, char i_mode) {
    const bool edit = i_mode == 'E';
    const int typed = x;
    flush_stdin();
    switch (field_key(edit ? edit_quantity_field : add_quantity_field, quantity_text, x)) {
    case fe_escape: field = -1; break;
    case fe_prev:
        if (!edit) {
            field = 1;
        } else if (typed == 0) {
            select[0].quant = stored_item.quant;
            field = 1;
        }
        break;
    case fe_next:
        // In edit an empty field keeps the stored quantity, say 12, while typing 30 replaces it.
        // Four characters reach 9999 at most, which fits int16_t.
        select[0].quant = static_cast<int16_t>(edit && typed == 0 ? stored_item.quant : std::atoi(quantity_text));
        field = 0;
        break;
    default: break;
    }
    return x;
}

namespace {

// Going back from the quantity sets `field` to 1 and ends this function; the caller's loop calls
// it again, and take_category is passed over because `field` is not 2.
void take_code_and_quantity(char code_mode, char quantity_mode) {
    int x = 0;
    while (field == 1) x = item_vcode(x, code_mode, 10, 11);
    x = 0;
    while (field == 3) x = item_quant(x, quantity_mode);
}

void take_item_number() {
    int x = 0;
    while (field == 4) x = item_numb(x, 10, 11);
}

void add_item() {
    field = 2;
    for (;;) {
        select[0] = ordered{};
        while (field > 0) {
            textbackground(1);
            gotoxy(14, 5);
            cprintf("%d", entered_items + 1);
            take_category('Z');
            take_code_and_quantity('Z', 'A');
        }
        // Another clerk ordered the same item first: as if it had been there when typed.
        finish_pass(
            field == 0,
            [] {
                // An outcome other than done is reported as a duplicate, and the count grows only
                // once the store has taken the item.
                if (store().append(record_set::pending_items, &select[0]) != outcome::done) {
                    user_message("Item Already Ordered");
                    return false;
                }
                ++entered_items;
                return true;
            },
            "Item Placed For Order", "Item NOT Placed For Order");
        textbackground(1);
        clear_order();
        if (field < 0) return;
        field = 2;
    }
}

const delete_prompt delete_question = {
    22, "  Delete Ordered Item?  (Y) or (N)  ", 20, 40, 0, nullptr, "Ordered Item Deleted", "Ordered Item NOT Deleted"};

void delete_item() {
    field = 4;
    for (;;) {
        textbackground(1);
        textcolor(15);
        take_item_number();
        if (field < 0) return;
        display_order();
        confirm_delete(delete_question, [] {
            // display_order has just loaded the item into select[1], so the store gets both its
            // position and the record shown. Later items move up: after deleting item 2, the old
            // item 3 is number 2.
            store().remove(record_set::pending_items, position_key(i_number), &select[1]);
            --entered_items;
        });
        clear_order();
        field = 4;
    }
}

void edit_item() {
    field = 4;
    for (;;) {
        while (field > 0) {
            textbackground(1);
            textcolor(15);
            take_item_number();
            // True after an accepted number and also when the user comes back to the category. The
            // copy is needed because order_valid and the item list load other records into
            // select[1]. select[0] starts empty again, so earlier typing is dropped.
            if (field == 2) {
                display_order();
                stored_item = select[1];
                select[0] = ordered{};
            }
            take_category('E');
            take_code_and_quantity('E', 'E');
        }
        finish_pass(
            field == 0,
            [] { store().rewrite(record_set::pending_items, position_key(i_number), &select[0], &select[1]); },
            "Item Changed", "Item NOT Changed");
        textbackground(1);
        clear_order();
        if (field < 0) return;
        field = 4;
    }
}

void view_item() {
    field = 4;
    for (;;) {
        textbackground(1);
        textcolor(15);
        take_item_number();
        if (field < 0) return;
        display_order();
        textbackground(0);
        presskey();
        clear_order();
        // item_numb left `field` at 2; without this the number would not be asked for and the same
        // item would be shown again.
        field = 4;
    }
}

void draw_order_screen() {
    clrscr();
    header("ENTER ORDER ITEMS");
    footer_line();
    textcolor(14);
    gotoxy(1, 2);
    cprintf("Mode :");
    gotoxy(11, 2);
    cprintf("A = Add, D = Delete, E = Edit, V = View");
    gotoxy(1, 5);
    cprintf("Enter Item #");
    gotoxy(27, 5);
    cprintf("Press ~ For Lookup While On Category Or Item Code");
    look_window(10);
    textcolor(2);
    gotoxy(1, 4);
    // The posting data comes straight from po[0], so order_control has to succeed before this
    // screen is opened.
    cprintf("Ordered By: %s", po[0].originate);
    gotoxy(30, 4);
    cprintf("Order Date ==> %d/%d/%d", po[0].omon, po[0].oday, po[0].oyear);
    gotoxy(55, 4);
    cprintf("Ship By ==> %d/%d/%d", po[0].smon, po[0].sday, po[0].syear);
    gotoxy(1, 6);
    cprintf("Category Code : ");
    gotoxy(1, 7);
    cprintf("Vendor Item Code : ");
    gotoxy(1, 8);
    cprintf("Quantity To Order :");
    input_block(8, 2, 1);
    clear_order();
}

}  // namespace

void order() {
    draw_order_screen();
    run_modes(add_item, delete_item, edit_item, view_item);
}

}  // namespace qv
