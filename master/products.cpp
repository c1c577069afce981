// Product maintenance: the products of INVITEMS.DAT, each one vendor's offer of an item,
// found by the vendor's item code alone.
#include "master/products.h"

#include <cstring>

#include "master/categories.h"
#include "master/product_fields.h"
#include "master/text_members.h"
#include "shell/console/console.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/protocols.h"

namespace qv {

namespace {

bool same_code() { return same_key(prods[1].vend_code, prods[0].vend_code); }

// The category, supplier and code fields of one pass, each while `field` holds its value.
// A SHIFT+TAB to an earlier field ends the pass.
void take_keys(char cat_mode, char code_mode) {
    if (field == 2) {
        input_block(17, 6, 2);
        gotoxy(17, 6);
        int x = 0;
        while (field == 2) x = category_input_cat(x, cat_mode, 6, 15);
    }
    if (field == 1) std::memcpy(prods[0].category, legal_codes[0].cat, sizeof prods[0].category);
    for (int x = 0; field == 1;) x = prod_supply(x);
    for (int x = 0; field == 7;) x = prod_vcode(x, code_mode);
}

// The value fields of one pass, in their order.
void take_values(bool edit) {
    for (int number : {6, 5, 4, 3, 15, 14})
        if (field == number) take_value(edit);
}

void add_prod() {
    field = 2;
    while (field > 0) {
        take_keys('Z', 'A');
        take_values(false);
        if (field == 0) {
            clear_tails(prods[0]);
            append_record(invitems_file, prods[0]);
            user_message("Product Added");
            textbackground(1);
            prod_clear();
            field = 2;
        } else if (field == -1) {
            user_message("Product NOT Added");
            textbackground(1);
            prod_clear();
        }
    }
}

void edit_prod() {
    field = 2;
    while (field > 0) {
        take_keys('E', 'E');
        if (field >= 1 && field <= 6) display_prod();
        take_values(true);
        if (field == 0) {
            // Loaded whole by its code, the product keeps its stored category and supplier.
            clear_tails(prods[0]);
            rewrite_records(invitems_file, prods[1], prods[0], same_code);
            user_message("Product Changed");
            textbackground(1);
            prod_clear();
            field = 2;
        } else if (field == -1) {
            user_message("Product NOT Changed");
            textbackground(1);
            prod_clear();
        }
    }
}

void delete_prod() {
    field = 2;
    while (field > 0) {
        textbackground(1);
        prod_clear();
        take_keys('D', 'D');
        if (field == -1) return;
        if (field != 6) continue;
        display_prod();
        if (check_prod()) {
            user_message("An Order Is Pending For This Product");
            user_message("Finish PO Processing, Or Delete From Order");
        } else {
            red_prompt(25, 15, "  Delete Product?   (Y) or (N)  ");
            const bool yes = ask_yes_no();
            blank_cells(25, 15, 31);
            if (yes) {
                red_prompt(29, 15, "   DELETING Product   ");
                delete_records(invitems_file, prods[1], same_code);
                user_message("Product Deleted");
            } else {
                user_message("Product NOT Deleted");
            }
        }
        field = 2;
    }
}

void view_prod() {
    field = 2;
    while (field > 0) {
        prod_clear();
        textbackground(1);
        take_keys('Z', 'V');
        if (field != 6) continue;
        display_prod();
        textbackground(0);
        presskey();
        field = 2;
    }
}

}  // namespace

void product() {
    header("PRODUCT MAINTENANCE");
    textcolor(14);
    gotoxy(1, 2);
    cprintf("MODE :");
    gotoxy(11, 2);
    cprintf("A = Add, D = Delete, E = Edit, V = View");
    gotoxy(22, 9);
    cprintf("Enter 1 - 9, 1 Indicates Vendor With Highest Priority");
    gotoxy(21, 6);
    cprintf("Press ~ For A List Of Valid Categories");
    gotoxy(60, 7);
    cprintf("Press ~ For Listing");
    gotoxy(37, 8);
    cprintf("Press ~ For Listing Of Valid Codes");
    look_window(14);
    textcolor(2);
    gotoxy(1, 6);
    cprintf("Category Code :");
    gotoxy(1, 7);
    cprintf("Vendor Supplying This Product :");
    gotoxy(1, 8);
    cprintf("Vendor Item Code :");
    gotoxy(1, 9);
    cprintf("Vendor Priority :");
    gotoxy(1, 11);
    cprintf("Product Description :");
    gotoxy(1, 12);
    cprintf("Unit Of Measure :");
    gotoxy(1, 13);
    cprintf("Unit Price :");
    gotoxy(26, 13);
    cprintf("Reorder Point :");
    gotoxy(52, 13);
    cprintf("Reorder Quantity :");
    input_block(8, 2, 1);
    prod_clear();
    footer_line();
    for (;;) {
        switch (Mode_Selection()) {
        case 0: return;
        case 1: add_prod(); break;
        case 2: delete_prod(); break;
        case 3: edit_prod(); break;
        case 4: view_prod(); break;
        }
        textbackground(0);
    }
}

}  // namespace qv
