// Product maintenance: the products of INVITEMS.DAT, each one vendor's offer of an item,
// found by the vendor's item code alone.
#include "master/products.h"

#include <cstring>

#include "master/categories.h"
#include "master/product_fields.h"
#include "shell/console/console.h"
#include "shell/maintenance.h"
#include "shell/screen.h"
#include "store/globals.h"
#include "store/lookup.h"
#include "store/storage.h"
#include "store/text.h"

namespace qv {

namespace {

record_key product_code() { return key_of(&inventory::vend_code, prods[0].vend_code); }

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

// Blanked with one cell fewer than the question has: the message box takes the last cell.
const delete_prompt delete_question = {25,
                                       "  Delete Product?   (Y) or (N)  ",
                                       25,
                                       31,
                                       29,
                                       "   DELETING Product   ",
                                       "Product Deleted",
                                       "Product NOT Deleted"};

// The end of an add or edit pass that ended (stored or abandoned): the form starts again.
template <class Write>
void end_pass(Write write, const char* done, const char* abandoned) {
    if (field != 0 && field != -1) return;
    finish_pass(field == 0, write, done, abandoned);
    textbackground(1);
    prod_clear();
    if (field == 0) field = 2;
}

void add_prod() {
    field = 2;
    while (field > 0) {
        take_keys('Z', 'A');
        take_values(false);
        end_pass(
            [] {
                clear_tails(prods[0]);
                if (store().add(record_set::products, product_code(), &prods[0]) == outcome::done) return true;
                user_message("Vendor Product Code Exists");
                return false;
            },
            "Product Added", "Product NOT Added");
    }
}

void edit_prod() {
    field = 2;
    while (field > 0) {
        take_keys('E', 'E');
        if (field >= 1 && field <= 6) display_prod();
        take_values(true);
        // Loaded whole by its code, the product keeps its stored category and supplier.
        end_pass(
            [] {
                clear_tails(prods[0]);
                if (store().rewrite(record_set::products, product_code(), &prods[0], &prods[1]) == outcome::done)
                    return true;
                user_message("Item NOT Found");
                return false;
            },
            "Product Changed", "Product NOT Changed");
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
            confirm_delete(delete_question, [] {
                if (store().remove(record_set::products, product_code(), &prods[1]) == outcome::done) return true;
                user_message("Item NOT Found");
                return false;
            });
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
    run_modes(add_prod, delete_prod, edit_prod, view_prod);
}

}  // namespace qv
